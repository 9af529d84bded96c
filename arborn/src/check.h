// Broken preconditions stop the process in every build type, naming the source file.
#pragma once

namespace arborn {
[[noreturn]] void assertionFailed(const char* expression, const char* file, int line,
                                  const char* function);
}

#define ARBORN_ASSERT(expression)        \
    ((expression) ? static_cast<void>(0) \
                  : ::arborn::assertionFailed(#expression, __FILE__, __LINE__, __func__))
