#include "transfer/TlsEnd.h"

namespace framix::transfer {

// The system's TLS gives no hold on its connections: a body ended only by the connection's end
// counts as cut off over TLS.
CURLcode watchTlsEnd(CURL*, void*, void*)
{
    return CURLE_OK;
}

std::shared_ptr<bool> tlsEndFlag(const curl_tlssessioninfo*)
{
    return nullptr;
}

}  // namespace framix::transfer
