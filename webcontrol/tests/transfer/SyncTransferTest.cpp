// Storage transfers of the script: a real WebDAV server, a loopback echo server and the local
// stand-in for "localhost".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "TransferFixture.h"

namespace {

using Parameters = QList<QPair<QString, QString>>;

QString escaped(const QString& replyText)
{
    return QString(replyText).replace(QLatin1Char('"'), QStringLiteral("&osi_quote;"));
}

QString error99(const QString& replyText)
{
    return QStringLiteral("error:{\"error\": \"network error 99\",\"remote_message\":\"") +
           escaped(replyText) + QStringLiteral("\"}");
}

const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");

class SyncTransfer : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        root = storageRoot();
        ASSERT_FALSE(root.isEmpty());
    }

    void startDav()
    {
        dav = startWebdav();
        ASSERT_TRUE(dav);
        ASSERT_TRUE(QDir().mkpath(webdavRoot() + QStringLiteral("/userdata/k1/docs")));
        host = QStringLiteral("http://127.0.0.1:%1").arg(dav->port());
    }

    void startEcho()
    {
        echo = startServer({QStringLiteral("http")});
        ASSERT_TRUE(echo);
        host = QStringLiteral("http://127.0.0.1:%1").arg(echo->port());
    }

    void sync(const QString& method, const Parameters& parameters, const QString& tail = QString())
    {
        QStringList pairs;
        for (const auto& parameter : parameters)
            pairs << parameter.first + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(parameter.second));
        ajax(method, QStringLiteral("/sync"), pairs.join(QLatin1Char('&')) + tail);
    }

    Parameters file(const QString& path, const QString& name, const QString& service = QString())
    {
        return {{QStringLiteral("service_host"), service.isEmpty() ? host : service},
                {QStringLiteral("service_key"), QStringLiteral("k1")},
                {QStringLiteral("resource_path"), path},
                {QStringLiteral("resource_name"), name}};
    }

    QString local(const QString& path) const { return root + QLatin1Char('/') + path; }
    QString remote(const QString& path) const
    {
        return webdavRoot() + QStringLiteral("/userdata/") + path;
    }

    QString root;
    QString host;
    std::unique_ptr<ServerProcess> dav;
    std::unique_ptr<ServerProcess> echo;
};

TEST_F(SyncTransfer, DownloadGoesToThePartialFileAndReplacesTheOldOneAtTheEnd)
{
    startDav();
    const QByteArray body(300000, 'r');
    ASSERT_TRUE(writeFile(remote(QStringLiteral("k1/docs/notes.txt")), body));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/notes.txt")), "old"));
    bool partialSeen = false;
    bool oldKept = true;
    QObject::connect(fmx, &Framix::ajaxProgress, fmx, [&] {
        partialSeen |= QFileInfo::exists(local(QStringLiteral("k1/docs/notes.txt.partial")));
        oldKept &= fileContents(local(QStringLiteral("k1/docs/notes.txt"))) == "old";
    });
    sync(QStringLiteral("GET"), file(QStringLiteral("docs"), QStringLiteral("notes.txt")));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    EXPECT_TRUE(partialSeen);
    EXPECT_TRUE(oldKept);
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/notes.txt"))), body);
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/docs/notes.txt.partial"))));
}

TEST_F(SyncTransfer, FailedDownloadLeavesTheOldFileAndNoPartialOne)
{
    startDav();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/notes.txt")), "old"));
    sync(QStringLiteral("GET"), file(QStringLiteral("docs"), QStringLiteral("notes.txt")));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 203\",")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/notes.txt"))), "old");
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/docs/notes.txt.partial"))));
}

TEST_F(SyncTransfer, UploadSendsTheLocalFileAndReportsSentBytes)
{
    startDav();
    QByteArray body;
    for (int i = 0; i < 20000; ++i)
        body += QByteArray::number(i % 10) + "abcdefghi";
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/up.bin")), body));
    QSignalSpy progress(fmx, SIGNAL(ajaxProgress(qlonglong, qlonglong)));
    sync(QStringLiteral("PUT"), file(QStringLiteral("docs"), QStringLiteral("up.bin")));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    EXPECT_EQ(fileContents(remote(QStringLiteral("k1/docs/up.bin"))), body);
    bool allSent = false;
    for (const QList<QVariant>& arguments : progress)
        allSent |= arguments.at(0).toLongLong() == body.size() &&
                   arguments.at(1).toLongLong() == body.size();
    EXPECT_TRUE(allSent);
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/up.bin"))), body);
}

TEST_F(SyncTransfer, RemoteRemovalDeletesTheLocalFileAtOnce)
{
    startDav();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("k1/gone.txt")), "remote"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/gone.txt")), "local"));
    sync(QStringLiteral("DELETE"), file(QString(), QStringLiteral("gone.txt")));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/gone.txt"))));
    EXPECT_EQ(waitForLog(1),
              QStringList{QStringLiteral("success:{\"success\":\"removal complete\"}")});
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("k1/gone.txt"))));
}

TEST_F(SyncTransfer, RemoteListingComesFromTheServer)
{
    startDav();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("k1/docs/a.txt")), "12345"));
    js(QStringLiteral("fmx.ajaxOption('header', 'Depth: 1')"));
    sync(QStringLiteral("PROPFIND"), file(QStringLiteral("docs"), QString()));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:<?xml")));
    EXPECT_TRUE(entries[0].contains(QStringLiteral("/userdata/k1/docs/a.txt")))
        << entries[0].toStdString();
}

TEST_F(SyncTransfer, RemoteListingIsAlwaysSentAsXml)
{
    startEcho();
    js(QStringLiteral("fmx.ajaxOption('header', 'Content-Type: application/json')"));
    js(QStringLiteral("fmx.ajaxOption('header', 'X-Test: on')"));
    sync(QStringLiteral("PROPFIND"), file(QStringLiteral("docs"), QString()),
         QStringLiteral("\n<propfind xmlns=\"DAV:\"/>"));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:PROPFIND|text/xml|on|")))
        << entries[0].toStdString();
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral("<propfind xmlns=\"DAV:\"/>")));
    EXPECT_EQ(echo->lines(), QStringList{QStringLiteral("request PROPFIND /userdata/k1/docs")});
}

TEST_F(SyncTransfer, PostSendsTheFileAndIgnoresTheResponseBody)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/up.txt")), "posted"));
    sync(QStringLiteral("POST"), file(QString(), QStringLiteral("up.txt")));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    EXPECT_EQ(echo->lines(), QStringList{QStringLiteral("request POST /userdata/k1/up.txt")});
}

TEST_F(SyncTransfer, RefusedRequestsSendAndTouchNothing)
{
    startEcho();
    const struct
    {
        const char* method;
        Parameters parameters;
        const char* reply;
    } cases[] = {
        {"GET",
         {{"service_host", host}, {"service_key", "a/../b"}, {"resource_name", "x"}},
         "{\"error\":\"service_key bad format\"}"},
        {"DELETE",
         {{"service_host", "localhost"}, {"service_key", "."}},
         "{\"error\":\"service_key bad format\"}"},
        {"DELETE",
         {{"service_host", "localhost"}, {"service_key", "k1"}, {"resource_path", "../.."}},
         "{\"error\":\"resource_path bad format\"}"},
        {"GET",
         {{"service_key", "k1"}, {"resource_name", "x..y"}},
         "{\"error\":\"resource_name bad format\"}"},
        {"GET", {{"service_host", host}}, "{\"error\":\"service_key bad format\"}"},
        {"GET", {{"service_key", "k1"}}, "{\"error\":\"service_host bad format\"}"},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        sync(QString::fromLatin1(c.method), c.parameters);
        drain();
        EXPECT_EQ(log(), QStringList{error99(QString::fromLatin1(c.reply))}) << c.reply;
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(echo->lines().isEmpty());
}

TEST_F(SyncTransfer, MissingNamesAndFilesAreRefusedBeforeSending)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/keep.txt")), "keep"));
    const struct
    {
        const char* method;
        const char* name;
        const char* reply;
    } cases[] = {
        {"GET", "", "{\"error\":\"resource_name not set, required for GET\"}"},
        {"POST", "", "{\"error\":\"resource_name not set, required for POST\"}"},
        {"PUT", "", "{\"error\":\"resource_name not set, required for PUT\"}"},
        {"DELETE", "", "{\"error\":\"resource_name not set, required for DELETE\"}"},
        {"PUT", "absent.txt", "{\"error\":\"error during open resource for reading\"}"},
        {"POST", "absent.txt", "{\"error\":\"error during open resource for reading\"}"},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        sync(QString::fromLatin1(c.method),
             file(QStringLiteral("docs"), QString::fromLatin1(c.name)));
        drain();
        EXPECT_EQ(log(), QStringList{error99(QString::fromLatin1(c.reply))}) << c.reply;
    }
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/keep.txt"))), "keep");
    EXPECT_TRUE(echo->lines().isEmpty());
}

TEST_F(SyncTransfer, FoldersThatCannotBeMadeStopTheTransfer)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("blocked")), "a file, not a folder"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs")), "a file, not a folder"));
    sync(QStringLiteral("GET"), {{QStringLiteral("service_host"), host},
                                 {QStringLiteral("service_key"), QStringLiteral("blocked")},
                                 {QStringLiteral("resource_name"), QStringLiteral("a.txt")}});
    sync(QStringLiteral("GET"), file(QStringLiteral("docs/sub"), QStringLiteral("a.txt")));
    drain();
    const QString refused = error99(QStringLiteral("{\"error\":\"cannot create path\"}"));
    EXPECT_EQ(log(), (QStringList{refused, refused}));
    EXPECT_EQ(fileContents(local(QStringLiteral("blocked"))), "a file, not a folder");
    EXPECT_TRUE(echo->lines().isEmpty());
}

TEST_F(SyncTransfer, OtherMethodsOnlyCreateTheFolders)
{
    startEcho();
    sync(QStringLiteral("MKCOL"), file(QStringLiteral("a/b"), QStringLiteral("x.txt")));
    QTest::qWait(300);
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("k1/a/b"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/a/b/x.txt"))));
    EXPECT_TRUE(echo->lines().isEmpty());
}

TEST_F(SyncTransfer, CapitalisedLocalhostIsARemoteService)
{
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/a.txt")), "a"));
    sync(QStringLiteral("DELETE"),
         file(QString(), QStringLiteral("a.txt"), QStringLiteral("Localhost")));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/a.txt"))));
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("k1"))).isDir());
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error ")));
    EXPECT_TRUE(entries[0].contains(QStringLiteral("\"remote_message\":\"") +
                                    escaped(QStringLiteral("{\"success\":\"removal complete\"}"))))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

TEST_F(SyncTransfer, WriteFailureDropsThePartialFile)
{
    startEcho();
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("k1"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), local(QStringLiteral("k1/text.partial"))));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("text")));
    const QStringList entries = waitForLog(3);
    // Even a body that fits any write buffer: the failure must show, never a short file. The
    // reply's own end follows with what arrived after the failure (nothing here).
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 99\",")));
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral(
        "\"remote_message\":\"{&osi_quote;error&osi_quote;:&osi_quote;error writing local "
        "file&osi_quote;}\"}")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], QStringLiteral("success:"));
    EXPECT_FALSE(QFileInfo(local(QStringLiteral("k1/text.partial"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/text"))));
}

TEST_F(SyncTransfer, RenameFailureKeepsThePartialFile)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/notes.txt/inside.txt")), "x"));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("notes.txt")));
    const QStringList entries = waitForLog(1);
    drain();
    EXPECT_EQ(log(),
              QStringList{
                  error99(QStringLiteral("{\"message\":\"failed to rename partial on localhost\"}"))
                      .replace(QStringLiteral("network error 99\","),
                               QStringLiteral("network error 99\",\"message\":\"Unknown "
                                              "error\","))});
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/notes.txt.partial"))), "GET|||");
}

TEST_F(SyncTransfer, NewTransferStopsTheRunningDownload)
{
    startEcho();
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("slow")));
    QTest::qWait(300);
    ASSERT_TRUE(QFileInfo::exists(local(QStringLiteral("k1/slow.partial"))));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("text")));
    const QStringList entries = waitForLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 5\",")));
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], transferComplete);
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/slow.partial"))));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/slow"))));
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "hello caf\xc3\xa9");
}

TEST_F(SyncTransfer, LocalListingAndRemoval)
{
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/a.txt")), "12345"));
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("k1/docs/img"))));
    sync(QStringLiteral("PROPFIND"),
         file(QStringLiteral("docs"), QStringLiteral("ignored.txt"), QStringLiteral("localhost")));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    QStringList hrefs;
    auto matches =
        QRegularExpression(QStringLiteral("<d:href>([^<]*)</d:href>")).globalMatch(entries[0]);
    while (matches.hasNext())
        hrefs << matches.next().captured(1);
    EXPECT_EQ(hrefs, (QStringList{QStringLiteral("/k1/docs/"), QStringLiteral("/k1/docs/a.txt"),
                                  QStringLiteral("/k1/docs/img/")}));
    EXPECT_TRUE(entries[0].contains(QStringLiteral("<d:getcontentlength>5</d:getcontentlength>")));
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral("</d:multistatus>")));

    js(QStringLiteral("log = []"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k2/keep.txt")), "other key"));
    sync(QStringLiteral("DELETE"),
         file(QString(), QStringLiteral("a.txt"), QStringLiteral("localhost")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:")});
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1"))));
    EXPECT_EQ(fileContents(local(QStringLiteral("k2/keep.txt"))), "other key");
}

TEST_F(SyncTransfer, AbsoluteResourcePathStaysBelowTheKeyFolder)
{
    sync(QStringLiteral("PROPFIND"),
         file(QStringLiteral("/tmp/abs"), QString(), QStringLiteral("localhost")));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("k1/tmp/abs"))).isDir());
    EXPECT_TRUE(entries[0].contains(QStringLiteral("<d:href>/k1/tmp/abs/</d:href>")))
        << entries[0].toStdString();
}

}  // namespace
