// Storage downloads against a server that answers in every framing and fails in every way: the
// file arrives whole or not at all, the page sees what it would see from the network library, and
// a reader that does not keep up holds the server back instead of filling memory.
#include <cstring>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTest>

#include "StorageEdgeFixture.h"
#include "transfer/TransferManager.h"

namespace {

const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");

// What the edge server sends for N bytes: eight-digit counters, so that a lost or repeated piece
// shows anywhere.
QByteArray payload(int size)
{
    QByteArray bytes;
    bytes.reserve(size + 8);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QByteArray::number(i).rightJustified(8, '0');
    bytes.truncate(size);
    return bytes;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct DownloadCase
{
    const char* kind;   // the edge server's route
    int size;           // of the file that must arrive; -1 when none may
    const char* error;  // the start of the error entry, when the download fails
};

const DownloadCase downloadCases[] = {
    {"dl-length-3000017", 3000017, nullptr},
    {"dl-chunked-3000017", 3000017, nullptr},
    {"dl-close-3000017", 3000017, nullptr},
    {"dl-length-0", 0, nullptr},
    {"dl-close-0", 0, nullptr},
    // The redirect's own body must not end up in the file.
    {"dl-moved-100000", 100000, nullptr},
    {"dl-cut-2000000", -1, "error:{\"error\": \"network error 2\","},
    {"dl-error", -1, "error:{\"error\": \"network error 401\","},
};

class DownloadEdges : public StorageEdgeFixture
{
protected:
    // The page's entries after downloading `kind` as `name`, and that the file is what it must be.
    QStringList download(const DownloadCase& c, const QString& host, const QString& name)
    {
        js(QStringLiteral("log = []"));
        sync(QStringLiteral("GET"),
             QStringLiteral("http://%1:%2/%3").arg(host).arg(edges->port()).arg(c.kind), name);
        const QStringList entries = settledLog(c.error ? 2 : 1);
        if (c.size >= 0) {
            EXPECT_EQ(entries, QStringList{transferComplete});
            const QByteArray arrived = contents(localPath(name));
            EXPECT_TRUE(arrived == payload(c.size)) << arrived.size() << " bytes arrived";
        } else {
            EXPECT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
            EXPECT_TRUE(entries.value(0).startsWith(QLatin1String(c.error)))
                << entries.value(0).toStdString();
            EXPECT_EQ(entries.value(1), QStringLiteral("success:"));
            EXPECT_FALSE(QFileInfo::exists(localPath(name)));
        }
        EXPECT_FALSE(QFileInfo::exists(localPath(name) + QStringLiteral(".partial")));
        return entries;
    }
};

TEST_F(DownloadEdges, EveryFramingArrivesWholeAndFailuresLeaveNothing)
{
    for (const DownloadCase& c : downloadCases) {
        SCOPED_TRACE(c.kind);
        download(c, QStringLiteral("127.0.0.1"), QString::fromLatin1(c.kind) + ".bin");
    }
}

// The same downloads through a SOCKS proxy go through the network library: the page must not
// tell the two apart.
TEST_F(DownloadEdges, ThePageSeesWhatTheNetworkLibraryWouldShow)
{
    auto proxy = startServer({QStringLiteral("socks5")});
    ASSERT_TRUE(proxy);
    for (const DownloadCase& c : downloadCases) {
        SCOPED_TRACE(c.kind);
        QStringList seen[2];
        for (int proxied = 0; proxied < 2; ++proxied) {
            useSocksProxy(proxied ? proxy->port() : 0);
            const QString host =
                proxied ? QStringLiteral("far.example") : QStringLiteral("127.0.0.1");
            seen[proxied] = download(c, host, QStringLiteral("%1-%2.bin").arg(c.kind).arg(proxied))
                                .replaceInStrings(host, QStringLiteral("HOST"))
                                .replaceInStrings(QStringLiteral("-%1.bin").arg(proxied),
                                                  QStringLiteral("-N.bin"));
        }
        useSocksProxy(0);
        EXPECT_EQ(seen[0], seen[1]);
    }
    EXPECT_FALSE(proxy->lines().filter(QStringLiteral("far.example")).isEmpty());
}

// Guards the network library's reading through a SOCKS proxy, which stops for good once a reply's
// read buffer is full: a request of a few megabytes never finished.
TEST_F(DownloadEdges, SeveralMegabytesThroughASocksProxyArrive)
{
    auto proxy = startServer({QStringLiteral("socks5")});
    ASSERT_TRUE(proxy);
    useSocksProxy(proxy->port());
    const int size = 5 * 1024 * 1024;
    ajax(QStringLiteral("GET"),
         QStringLiteral("http://far.example:%1/stream?bytes=%2").arg(edges->port()).arg(size));
    const QStringList plain = settledLog(1);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].size(), int(std::strlen("success:")) + size);

    const DownloadCase stored = {"dl-chunked-5000000", 5000000, nullptr};
    download(stored, QStringLiteral("far.example"), QStringLiteral("through-socks.bin"));
    useSocksProxy(0);
    EXPECT_FALSE(proxy->lines().filter(QStringLiteral("far.example")).isEmpty());
}

// Guards a reply that read the server as fast as it sent, whatever was left unread: a slow disk
// would then hold the whole file in memory.
TEST_F(DownloadEdges, AReplyNobodyReadsHoldsNoMoreThanItsReadBuffer)
{
    ASSERT_TRUE(makeCertificates());
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    // More than the system's socket buffers on loopback take (tens of megabytes).
    const struct
    {
        ServerProcess* server;
        const char* scheme;
        int size;
    } cases[] = {{edges.get(), "http", 256 * 1024 * 1024}, {tls.get(), "https", 160 * 1024 * 1024}};
    const qint64 readBuffer = 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        framix::transfer::TransferManager manager;
        QNetworkRequest request(QUrl(url(*c.server, QStringLiteral("/stream?bytes=%1").arg(c.size),
                                         QLatin1String(c.scheme))));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        ASSERT_TRUE(reply->inherits("framix::transfer::CurlReply"))
            << reply->metaObject()->className();
        reply->ignoreSslErrors();
        reply->setReadBufferSize(readBuffer);
        QTest::qWait(2000);
        EXPECT_LE(reply->bytesAvailable(), readBuffer);
        EXPECT_FALSE(reply->isFinished());
        EXPECT_TRUE(c.server->lines().filter(QStringLiteral("stream stopped")).isEmpty())
            << c.server->lines().join(QLatin1Char('\n')).toStdString();

        qint64 total = 0;
        bool intact = true;
        QDeadlineTimer deadline(40000);
        while (!reply->isFinished() && !deadline.hasExpired()) {
            const QByteArray piece = reply->readAll();
            intact = intact && piece == QByteArray(piece.size(), 'x');
            total += piece.size();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        total += reply->readAll().size();
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(total, c.size);
        EXPECT_TRUE(intact);
    }
}

}  // namespace
