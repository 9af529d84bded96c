/*
 * Turns the outcome of a transfer into a QNetworkReply error code and a text. An HTTP answer goes
 * through networkErrorForStatus and statusErrorText; a transfer libcurl gave up on goes through
 * curlFailure, which asks isTlsFailure first and leaves refusals by a proxy to proxyFailure.
 * certificateErrors separately translates a verification number into QSslError values. All of them
 * depend on their arguments alone and share no state.
 */
#include "transfer/NetworkErrors.h"

#include <cerrno>

namespace framix::transfer {

QNetworkReply::NetworkError networkErrorForStatus(int status)
{
    switch (status) {
        case 400:
        case 418:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            // Statuses without a case of their own fall into ranges: 502 gives UnknownServerError,
            // 422 gives UnknownContentError, and anything below 400 gives ProtocolFailure. The
            // test for 500 needs no equality, as 500 has its own case above.
            if (status > 500)
                return QNetworkReply::UnknownServerError;
            if (status >= 400)
                return QNetworkReply::UnknownContentError;
            return QNetworkReply::ProtocolFailure;
    }
}

QString statusErrorText(const QUrl& url, int status, const QByteArray& reason)
{
    // Without credentials to offer, the network library gives up on a challenge with this text.
    if (status == 401)
        return QStringLiteral("Host requires authentication");
    if (status == 407)
        return QStringLiteral("Proxy requires authentication");
    // Both values go into one arg() call, which fills the placeholders in a single pass. With
    // chained calls, a "%2F" left in the URL would itself be taken for placeholder 2 and receive
    // the reason.
    return QStringLiteral("Error transferring %1 - server replied: %2")
        .arg(url.toString(), QString::fromLatin1(reason));
}

namespace {

// The answer to CONNECT is looked at before the SOCKS code. A connectStatus of 0 (no answer) or
// 200 (tunnel opened) passes all three tests and leaves the decision to proxyError.
NetworkFailure proxyFailure(const CurlResult& result)
{
    // The HTTP proxy refused the tunnel.
    if (result.connectStatus == 407)
        return {QNetworkReply::ProxyAuthenticationRequiredError,
                QStringLiteral("Proxy requires authentication")};
    if (result.connectStatus == 404)
        return {QNetworkReply::HostNotFoundError,
                QStringLiteral("Host %1 not found").arg(result.host)};
    // Must follow the tests for 407 and 404, which this range includes. A 403 ends here and gives
    // "Proxy denied connection (status 403)".
    if (result.connectStatus >= 300)
        return {QNetworkReply::ProxyConnectionRefusedError,
                QStringLiteral("Proxy denied connection (status %1)").arg(result.connectStatus)};
    // The SOCKS proxy's own answers.
    switch (result.proxyError) {
        // Failed negotiation, rejected credentials and a user name or password too long for the
        // SOCKS exchange all come out as the same error a 407 from an HTTP proxy gives.
        case CURLPX_NO_AUTH:
        case CURLPX_RECV_AUTH:
        case CURLPX_SEND_AUTH:
        case CURLPX_USER_REJECTED:
        case CURLPX_LONG_USER:
        case CURLPX_LONG_PASSWD:
            return {QNetworkReply::ProxyAuthenticationRequiredError,
                    QStringLiteral("Proxy requires authentication")};
        case CURLPX_REPLY_CONNECTION_REFUSED:
            return {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")};
        // An unreachable host and a name that did not resolve are told to the page alike, naming
        // the server asked for and not the proxy.
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_RESOLVE_HOST:
            return {QNetworkReply::HostNotFoundError,
                    QStringLiteral("Host %1 not found").arg(result.host)};
        case CURLPX_CLOSED:
            return {QNetworkReply::ProxyConnectionClosedError,
                    QStringLiteral("Proxy connection closed prematurely")};
        // Also reached when proxyError is 0, so curl's own text is then the only explanation the
        // page gets.
        default:
            return {QNetworkReply::UnknownProxyError, result.detail};
    }
}

}  // namespace

// Codes not listed here go on to the switch in curlFailure, where one without a case becomes
// ProtocolFailure. Adding a code here changes its error to SslHandshakeFailedError.
bool isTlsFailure(CURLcode code)
{
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return true;
        default:
            return false;
    }
}

NetworkFailure curlFailure(const CurlResult& result)
{
    const bool proxy = !result.proxyHost.isEmpty();
    // TLS results are settled before the switch, so they give the same error with or without a
    // proxy.
    if (isTlsFailure(result.code))
        return {QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed")};
    switch (result.code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {QNetworkReply::HostNotFoundError,
                    QStringLiteral("Host %1 not found").arg(result.host)};
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {QNetworkReply::ProxyNotFoundError,
                    QStringLiteral("Proxy %1 not found").arg(result.proxyHost)};
        case CURLE_COULDNT_CONNECT:
            // curl uses one code for every failed connect, and only the system's errno tells a
            // timeout from a refusal. With a proxy the connection attempted is the one to the
            // proxy, hence the separate proxy codes.
            if (result.osError == ETIMEDOUT)
                return {proxy ? QNetworkReply::ProxyTimeoutError : QNetworkReply::TimeoutError,
                        QStringLiteral("Connection timed out")};
            if (proxy)
                return {QNetworkReply::ProxyConnectionRefusedError,
                        QStringLiteral("Proxy connection refused")};
            return {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")};
        case CURLE_PROXY:
            return proxyFailure(result);
        // This is curl's own time limit running out, unlike the ETIMEDOUT above, which the
        // operating system reports; code and text do not depend on the proxy here.
        case CURLE_OPERATION_TIMEDOUT:
            return {QNetworkReply::TimeoutError, QStringLiteral("Operation timed out")};
        // curl returns this when one of the transfer's callbacks asks it to stop, so it is
        // reported as a cancellation and not as a network fault.
        case CURLE_ABORTED_BY_CALLBACK:
            return {QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")};
        case CURLE_READ_ERROR:
            return {QNetworkReply::UnknownNetworkError,
                    QStringLiteral("Error reading from the file being sent")};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return {QNetworkReply::ProtocolUnknownError, QStringLiteral("Protocol is unknown")};
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            // curl can report a refused CONNECT as a receive error. With connectStatus 407 the
            // page must hear of the proxy's demand for authentication; with 0 or 200 the
            // connection really was closed.
            if (result.connectStatus >= 300)
                return proxyFailure(result);
            return {QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
        case CURLE_OUT_OF_MEMORY:
        case CURLE_WRITE_ERROR:
            return {QNetworkReply::UnknownNetworkError, result.detail};
        // Unlisted results keep curl's text unchanged, so the text is empty whenever detail is.
        default:
            return {QNetworkReply::ProtocolFailure, result.detail};
    }
}

// Gives at most one error per call, because the verification result is a single number. Callers
// can take an empty list to mean that verification reported nothing wrong.
QList<QSslError::SslError> certificateErrors(long verifyResult)
{
    // The OpenSSL codes, by number: the network library reports the same conditions by name.
    switch (verifyResult) {
        case 0:
            return {};
        case 2:
            return {QSslError::UnableToGetIssuerCertificate};
        case 4:
            return {QSslError::UnableToDecryptCertificateSignature};
        case 6:
            return {QSslError::UnableToDecodeIssuerPublicKey};
        case 7:
            return {QSslError::CertificateSignatureFailed};
        case 9:
            return {QSslError::CertificateNotYetValid};
        case 10:
            return {QSslError::CertificateExpired};
        case 13:
            return {QSslError::InvalidNotBeforeField};
        case 14:
            return {QSslError::InvalidNotAfterField};
        case 18:
            // 18 is a certificate that is itself self-signed, 19 a chain that ends in a
            // self-signed one; they stay apart because QSslError has a name for each.
            return {QSslError::SelfSignedCertificate};
        case 19:
            return {QSslError::SelfSignedCertificateInChain};
        case 20:
            return {QSslError::UnableToGetLocalIssuerCertificate};
        case 21:
            return {QSslError::UnableToVerifyFirstCertificate};
        case 23:
            return {QSslError::CertificateRevoked};
        case 24:
            return {QSslError::InvalidCaCertificate};
        case 25:
            return {QSslError::PathLengthExceeded};
        case 26:
            return {QSslError::InvalidPurpose};
        case 27:
            return {QSslError::CertificateUntrusted};
        case 28:
            return {QSslError::CertificateRejected};
        case 29:
            return {QSslError::SubjectIssuerMismatch};
        case 30:
            return {QSslError::AuthorityIssuerSerialNumberMismatch};
        case 62:
            return {QSslError::HostNameMismatch};
        // An unknown number must not yield an empty list, which would read as success: 3, for
        // instance, gives UnspecifiedError.
        default:
            return {QSslError::UnspecifiedError};
    }
}

}  // namespace framix::transfer
