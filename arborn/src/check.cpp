/*
 * Prints the failed expression and its place to stderr, flushes it, since abort need not, and
 * aborts.
 */
#include "check.h"

#include <cstdio>
#include <cstdlib>

namespace arborn {

void assertionFailed(const char* expression, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

}  // namespace arborn
