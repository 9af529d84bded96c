#include "transfer/CurlLibrary.h"

namespace framix::transfer {

const CurlLibrary& CurlLibrary::system()
{
    // By the major number of its interface: the bare name comes only with the development files.
    static const CurlLibrary library(QStringLiteral("curl"), 4);
    return library;
}

}  // namespace framix::transfer
