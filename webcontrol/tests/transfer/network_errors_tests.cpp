// The errors the page sees for an upload the control carries itself: those of the network library.
#include <gtest/gtest.h>

#include "transfer/NetworkErrors.h"

namespace {

using namespace framix::transfer;

TEST(NetworkErrorsTest, StatusesAndSocketFailuresMapAsTheNetworkLibraryMapsThem)
{
    const struct
    {
        int status;
        QNetworkReply::NetworkError code;
    } statuses[] = {{400, QNetworkReply::ProtocolInvalidOperationError},
                    {401, QNetworkReply::AuthenticationRequiredError},
                    {403, QNetworkReply::ContentAccessDenied},
                    {404, QNetworkReply::ContentNotFoundError},
                    {405, QNetworkReply::ContentOperationNotPermittedError},
                    {407, QNetworkReply::ProxyAuthenticationRequiredError},
                    {409, QNetworkReply::ContentConflictError},
                    {410, QNetworkReply::ContentGoneError},
                    {413, QNetworkReply::UnknownContentError},
                    {418, QNetworkReply::ProtocolInvalidOperationError},
                    {500, QNetworkReply::InternalServerError},
                    {501, QNetworkReply::OperationNotImplementedError},
                    {502, QNetworkReply::UnknownServerError},
                    {503, QNetworkReply::ServiceUnavailableError},
                    {507, QNetworkReply::UnknownServerError}};
    for (const auto& s : statuses)
        EXPECT_EQ(networkErrorForStatus(s.status), s.code) << s.status;
    const QUrl url(QStringLiteral("http://h/a%20b"));
    EXPECT_EQ(statusErrorText(url, 409, "Conflict"),
              QStringLiteral("Error transferring http://h/a b - server replied: Conflict"));
    EXPECT_EQ(statusErrorText(url, 401, "Unauthorized"),
              QStringLiteral("Host requires authentication"));

    EXPECT_EQ(socketFailure(QAbstractSocket::ConnectionRefusedError, "h", "x").code,
              QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(socketFailure(QAbstractSocket::HostNotFoundError, "far.example", "x").text,
              QStringLiteral("Host far.example not found"));
    EXPECT_EQ(socketFailure(QAbstractSocket::SslHandshakeFailedError, "h", "x").code,
              QNetworkReply::SslHandshakeFailedError);
    const NetworkFailure other =
        socketFailure(QAbstractSocket::NetworkError, "h", QStringLiteral("Network unreachable"));
    EXPECT_EQ(other.code, QNetworkReply::UnknownNetworkError);
    EXPECT_EQ(other.text, QStringLiteral("Network unreachable"));
}

}  // namespace
