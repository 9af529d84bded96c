#include "core/StandardError.h"

#include <cstdio>

namespace framix::core {

void writeStandardError(const QByteArray& line)
{
    // Whole, zero bytes included: a line naming a file must not lose its end.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace framix::core
