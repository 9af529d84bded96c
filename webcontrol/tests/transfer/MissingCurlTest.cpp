// Without libcurl the control still runs: the manager opens it only for its first http or https
// transfer, and when it cannot be opened every such transfer ends with an error of its own.
#include <gtest/gtest.h>

#include <memory>

#include <QBuffer>
#include <QNetworkReply>
#include <QSignalSpy>

#include "transfer/CurlLibrary.h"
#include "transfer/TransferManager.h"

namespace {

using framix::transfer::CurlLibrary;
using framix::transfer::TransferManager;

// Kept at file scope because missingCurl takes no arguments through which a test could pass a
// counter.
int openings = 0;

const CurlLibrary& missingCurl()
{
    ++openings;
    // Built on the first call only and kept until the process ends, so the returned reference
    // stays valid and later calls get the same failed library.
    static const CurlLibrary library(QStringLiteral("framix-no-such-curl"), 4);
    return library;
}

TEST(MissingCurlTest, TransfersFailWithUnknownNetworkErrorAndTheLoadFailure)
{
    // The counter outlives a test, so a repeated run in the same process would otherwise start
    // from the old count.
    openings = 0;
    TransferManager manager(&missingCurl);
    EXPECT_EQ(openings, 0);

    // Schemes the network library carries itself need no libcurl.
    std::unique_ptr<QNetworkReply> data(
        manager.get(QNetworkRequest(QUrl(QStringLiteral("data:text/plain,ok")))));
    QSignalSpy dataDone(data.get(), &QNetworkReply::finished);
    ASSERT_TRUE(dataDone.wait(5000));
    EXPECT_EQ(data->readAll(), QByteArray("ok"));
    EXPECT_EQ(openings, 0);

    // Never contacted: the transfers end before any connection.
    const struct
    {
        QNetworkAccessManager::Operation operation;
        const char* url;
    } cases[] = {{QNetworkAccessManager::GetOperation, "http://127.0.0.1:9/get"},
                 {QNetworkAccessManager::HeadOperation, "https://127.0.0.1:9/head"},
                 {QNetworkAccessManager::PostOperation, "http://127.0.0.1:9/post"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Declared before the reply and so destroyed after it: post() reads from the device
        // itself, which has to stay open and alive until the transfer is over.
        QBuffer body;
        body.setData("sent");
        body.open(QIODevice::ReadOnly);
        const QNetworkRequest request{QUrl(QLatin1String(c.url))};
        std::unique_ptr<QNetworkReply> reply(
            c.operation == QNetworkAccessManager::PostOperation   ? manager.post(request, &body)
            : c.operation == QNetworkAccessManager::HeadOperation ? manager.head(request)
                                                                  : manager.get(request));
        // The spies attach after the request has started, so they catch the signals only if the
        // failure is reported later from the event loop, not from within get, head or post.
        QSignalSpy errors(reply.get(), &QNetworkReply::errorOccurred);
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(done.wait(5000));
        EXPECT_EQ(done.count(), 1);
        // Fatal on a mismatch, because the next check takes the first emission and its first
        // argument, which an empty list does not have.
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.first().first().value<QNetworkReply::NetworkError>(),
                  QNetworkReply::UnknownNetworkError);
        EXPECT_EQ(reply->error(), QNetworkReply::UnknownNetworkError);
        EXPECT_TRUE(reply->errorString().startsWith(QLatin1String("Cannot load libcurl: ")))
            << reply->errorString().toStdString();
        EXPECT_TRUE(reply->errorString().contains(QLatin1String("framix-no-such-curl")))
            << reply->errorString().toStdString();
        EXPECT_TRUE(reply->readAll().isEmpty());
    }
    EXPECT_GE(openings, 1);
}

}  // namespace
