#include "core/StandardError.h"

#include <cstdio>

namespace framix::core {

void writeStandardError(const QByteArray& line)
{
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

}  // namespace framix::core
