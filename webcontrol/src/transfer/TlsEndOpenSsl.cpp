#include <openssl/ssl.h>

#include "transfer/TlsEnd.h"

namespace framix::transfer {

namespace {

using Flag = std::shared_ptr<bool>;

void freeFlag(void*, void* flag, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<Flag*>(flag);
}

int flagIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeFlag);
    return index;
}

void noticeAlert(const SSL* ssl, int where, int alert)
{
    // The alert must be the server's: curl sends its own when it closes the connection.
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (alert & 0xff) != SSL_AD_CLOSE_NOTIFY)
        return;
    if (auto* flag = static_cast<Flag*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), flagIndex())))
        **flag = true;
}

}  // namespace

CURLcode watchTlsEnd(CURL*, void* tlsContext, void*)
{
    // Each connection has a context of its own, and the flag goes with it.
    auto* context = static_cast<SSL_CTX*>(tlsContext);
    SSL_CTX_set_ex_data(context, flagIndex(), new Flag(std::make_shared<bool>(false)));
    SSL_CTX_set_info_callback(context, &noticeAlert);
    return CURLE_OK;
}

std::shared_ptr<bool> tlsEndFlag(const curl_tlssessioninfo* session)
{
    if (!session || session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
        return nullptr;
    auto* ssl = static_cast<SSL*>(session->internals);
    auto* flag = static_cast<Flag*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), flagIndex()));
    return flag ? *flag : nullptr;
}

}  // namespace framix::transfer
