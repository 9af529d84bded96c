// The errors the page sees for a failed HTTP status: those of the network library.
#include <gtest/gtest.h>

#include "transfer/NetworkErrors.h"

namespace {

using namespace framix::transfer;

TEST(NetworkErrorsTest, StatusesMapAsTheNetworkLibraryMapsThem)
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
}

}  // namespace
