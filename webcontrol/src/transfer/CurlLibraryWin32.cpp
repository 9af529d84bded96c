#include "transfer/CurlLibrary.h"

namespace framix::transfer {

const CurlLibrary& CurlLibrary::system()
{
    // The name the Windows package gives the DLL it ships beside the application.
    static const CurlLibrary library(QStringLiteral("libcurl"));
    return library;
}

}  // namespace framix::transfer
