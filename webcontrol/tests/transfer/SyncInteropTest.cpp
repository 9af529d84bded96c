// What a user meets with servers and proxies nobody on this project wrote: large uploads into
// folders the server lacks, uploads the server refuses before it has read them, redirects and TLS,
// on every WebDAV server, straight and through every proxy.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include "SyncServerFixture.h"

namespace {

const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");
const QString removalComplete = QStringLiteral("success:{\"success\":\"removal complete\"}");

// Bytes in which no two 8-byte pieces are alike, so a lost, doubled or moved block shows.
QByteArray numbered(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i + 8 <= size; i += 8)
        qToLittleEndian<qint64>(i, bytes.data() + i);
    return bytes;
}

QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// The error entry of an answer the server gave: the page hears its status, not that the
// connection went.
const QRegularExpression serverRefusal(
    QStringLiteral("^error:\\{\"error\": \"network error \\d+\",\"message\":\"[^\"]*server "
                   "replied"));

class SyncInterop : public SyncServerFixture
{
protected:
    // Uploads `bytes` as `name` into `path`, which the server lacks, then downloads it again over
    // the removed local copy.
    void roundTrip(const QString& path, const QString& name, const QByteArray& bytes)
    {
        const QString file = path + QLatin1Char('/') + name;
        ASSERT_TRUE(writeFile(local(file), bytes));
        // A failed upload leaves nothing to fetch; one still running would be stopped by the next.
        ASSERT_EQ(run(QStringLiteral("PUT"), path, name), QStringList{transferComplete});
        EXPECT_EQ(sha1(fileContents(remote(file))), sha1(bytes));

        ASSERT_TRUE(QFile::remove(local(file)));
        EXPECT_EQ(run(QStringLiteral("GET"), path, name), QStringList{transferComplete});
        EXPECT_EQ(sha1(fileContents(local(file))), sha1(bytes));
    }
};

class SyncInteropTls : public SyncInterop
{
protected:
    bool secure() const override { return true; }
};

// A server that lacks the folders answers the upload before reading its body (rclone at once,
// then closing); the control makes the folders and sends the file again.
TEST_P(SyncInterop, LargeUploadMakesEveryMissingFolder)
{
    roundTrip(QStringLiteral("new folder/caf\u00e9 #1/100%"), QStringLiteral("big?.bin"),
              numbered(20 * 1024 * 1024));
}

TEST_P(SyncInterop, UploadRefusedBeforeItsBodyIsReadTellsThePageWhy)
{
    ASSERT_TRUE(writeFile(remote(QStringLiteral("blocked")), "a file"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("blocked/z.bin")), numbered(1024 * 1024)));
    const QStringList entries = run(QStringLiteral("PUT"), QStringLiteral("blocked"),
                                    QStringLiteral("z.bin"), QString(), 2);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(serverRefusal.match(entries[0]).hasMatch()) << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(fileContents(remote(QStringLiteral("blocked"))), "a file");
}

// A redirecting server in front of the WebDAV server: a request the redirect lets through reaches
// it, on the same route; one it stops changes nothing there.
TEST_P(SyncInterop, RedirectsLeadToTheServerOrNowhere)
{
    auto front = startServer({QStringLiteral("http")});
    ASSERT_TRUE(front);
    const QString davPort = QString::number(dav->port());
    const QByteArray body = numbered(300 * 1024);
    const QByteArray old = "old";
    const struct
    {
        const char* method;
        const char* status;
        bool followed;
    } cases[] = {
        {"PUT", "307", true},    {"PUT", "308", true},     {"PUT", "301", false},
        {"GET", "301", true},    {"GET", "302", true},     {"GET", "307", true},
        {"DELETE", "307", true}, {"DELETE", "301", false},
    };
    for (const auto& c : cases) {
        const QString method = QLatin1String(c.method);
        SCOPED_TRACE(method.toStdString() + ' ' + c.status);
        ASSERT_TRUE(writeFile(local(QStringLiteral("docs/r.bin")), method == "PUT" ? body : old));
        ASSERT_TRUE(writeFile(remote(QStringLiteral("docs/r.bin")), method == "PUT" ? old : body));
        const QString service = serviceUrl(front->port(), false) + QStringLiteral("/r") +
                                QLatin1String(c.status) + QLatin1Char('-') + davPort;
        const QStringList entries = run(method, QStringLiteral("docs"), QStringLiteral("r.bin"),
                                        service, c.followed ? 1 : 2);
        // A transfer still running would be stopped by the next case.
        ASSERT_FALSE(entries.isEmpty()) << "no answer in ten seconds";
        if (!c.followed) {
            ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error ")))
                << entries[0].toStdString();
            EXPECT_EQ(entries[1], QStringLiteral("success:"));
            EXPECT_EQ(fileContents(remote(QStringLiteral("docs/r.bin"))),
                      method == "PUT" ? old : body);
        } else if (method == "DELETE") {
            EXPECT_EQ(entries.value(0).left(removalComplete.size()), removalComplete)
                << entries.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("docs/r.bin"))));
        } else {
            EXPECT_EQ(entries, QStringList{transferComplete});
            EXPECT_EQ(sha1(fileContents(remote(QStringLiteral("docs/r.bin")))), sha1(body));
            EXPECT_EQ(sha1(fileContents(local(QStringLiteral("docs/r.bin")))), sha1(body));
        }
    }
    EXPECT_FALSE(front->lines().filter(QStringLiteral("redirect ")).isEmpty());
}

// Over TLS the same: an upload large enough to be answered early, into folders the server lacks,
// listed, fetched back and removed.
TEST_P(SyncInteropTls, TransfersOverTls)
{
    const QByteArray bytes = numbered(2 * 1024 * 1024);
    ASSERT_NO_FATAL_FAILURE(
        roundTrip(QStringLiteral("tls/deeper"), QStringLiteral("a b#.bin"), bytes));

    const QStringList listed =
        run(QStringLiteral("PROPFIND"), QStringLiteral("tls/deeper"), QString());
    ASSERT_EQ(listed.size(), 1);
    const QString entry = QStringLiteral("a b#.bin|%1|").arg(bytes.size());
    const QStringList lines = pageListing(listed[0]).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(entry)))
                  .size(),
              1)
        << listed[0].toStdString();

    EXPECT_EQ(
        run(QStringLiteral("DELETE"), QStringLiteral("tls/deeper"), QStringLiteral("a b#.bin")),
        QStringList{removalComplete});
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("tls/deeper/a b#.bin"))));
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncInterop,
                         ::testing::Combine(::testing::Range(0, webdavCount),
                                            ::testing::Range(0, routeCount)),
                         SyncServerFixture::caseName);

// lighttpd's TLS module is not installed with it.
INSTANTIATE_TEST_SUITE_P(Servers, SyncInteropTls,
                         ::testing::Combine(::testing::Range(1, webdavCount),
                                            ::testing::Range(0, routeCount)),
                         SyncServerFixture::caseName);

}  // namespace
