#include "transfer/NetworkErrors.h"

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
    return QStringLiteral("Error transferring %1 - server replied: %2")
        .arg(url.toString(), QString::fromLatin1(reason));
}

NetworkFailure socketFailure(QAbstractSocket::SocketError error, const QString& host,
                             const QString& detail)
{
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")};
        case QAbstractSocket::RemoteHostClosedError:
            return {QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
        case QAbstractSocket::HostNotFoundError:
            return {QNetworkReply::HostNotFoundError,
                    QStringLiteral("Host %1 not found").arg(host)};
        case QAbstractSocket::SocketTimeoutError:
            return {QNetworkReply::TimeoutError, QStringLiteral("Connection timed out")};
        case QAbstractSocket::SslHandshakeFailedError:
            return {QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed")};
        default:
            return {QNetworkReply::UnknownNetworkError, detail};
    }
}

}  // namespace framix::transfer
