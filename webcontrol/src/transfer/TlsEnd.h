// Whether a TLS connection ended with the server's closing alert. A body that only the end of
// the connection ends is complete only then: without the alert, the end may be anybody's cut.
// libcurl takes both ends alike, so the control watches the connection itself, where the TLS
// library in use lets it.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace framix::transfer {

// Set as CURLOPT_SSL_CTX_FUNCTION: prepares each new connection to be watched.
CURLcode watchTlsEnd(CURL* easy, void* tlsContext, void*);

// For the connection of `session` (CURLINFO_TLS_SSL_PTR), a flag that turns true once the server's
// closing alert has come; null where the TLS library cannot tell.
std::shared_ptr<bool> tlsEndFlag(const curl_tlssessioninfo* session);

}  // namespace framix::transfer
