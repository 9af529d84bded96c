// Storage transfers of the script: a real WebDAV server, a loopback echo server and the local
// stand-in for "localhost".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <csignal>

#include "TransferFixture.h"

namespace {

using Parameters = QList<QPair<QString, QString>>;

// A reply is logged inside a quoted JSON value, where its own quotes are replaced: {"a":1} becomes
// {&osi_quote;a&osi_quote;:1}. The copy is needed because replace() edits the string it is called
// on.
QString escaped(const QString& replyText)
{
    return QString(replyText).replace(QLatin1Char('"'), QStringLiteral("&osi_quote;"));
}

// Builds the whole entry expected when a request is refused locally: the reply text, escaped, sits
// in remote_message.
QString error99(const QString& replyText)
{
    return QStringLiteral("error:{\"error\": \"network error 99\",\"remote_message\":\"") +
           escaped(replyText) + QStringLiteral("\"}");
}

const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");

// Each test starts the servers it needs, and startDav and startEcho both point host at the server
// they started, so the later call decides where file() sends a transfer. file() builds the
// parameters, sync() hands them to the page, and local() and remote() give the two places where
// the result is checked.
class SyncTransfer : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        root = storageRoot();
        // With an empty root, local("k1/a.txt") would be /k1/a.txt, and the tests would write at
        // the top of the file system.
        ASSERT_FALSE(root.isEmpty());
    }

    // ASSERT macros can only be used in functions that return void, so the server is handed over
    // through dav and host.
    void startDav()
    {
        dav = startWebdav();
        ASSERT_TRUE(dav);
        ASSERT_TRUE(QDir().mkpath(webdavRoot() + QStringLiteral("/userdata/k1/docs")));
        host = QStringLiteral("http://127.0.0.1:%1").arg(dav->port());
    }

    // Called after startDav, this takes over host; the WebDAV server keeps running and is then
    // reached by its own port.
    void startEcho()
    {
        echo = startServer({QStringLiteral("http")});
        ASSERT_TRUE(echo);
        host = QStringLiteral("http://127.0.0.1:%1").arg(echo->port());
    }

    // The tail is joined to the form line as it is, so a caller that sends a body has to begin it
    // with the line break.
    void sync(const QString& method, const Parameters& parameters, const QString& tail = QString())
    {
        ajax(method, QStringLiteral("/sync"), formLine(parameters) + tail);
    }

    // An empty service stands for the server started last. host is read at the time of the call,
    // so the server has to be started before the parameters are built.
    Parameters file(const QString& path, const QString& name, const QString& service = QString())
    {
        return {{QStringLiteral("service_host"), service.isEmpty() ? host : service},
                {QStringLiteral("service_key"), QStringLiteral("k1")},
                {QStringLiteral("resource_path"), path},
                {QStringLiteral("resource_name"), name}};
    }

    // Unlike file(), which fixes the key to k1, these paths include the key, so a test can also
    // look into the folder of another key.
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

// The old file has to stay readable under its name for the whole download, and the new content
// appears there only once it is complete.
TEST_F(SyncTransfer, DownloadGoesToThePartialFileAndReplacesTheOldOneAtTheEnd)
{
    startDav();
    // A body of this size gives the progress handler a chance to look at the disk while the
    // transfer is still running.
    const QByteArray body(300000, 'r');
    ASSERT_TRUE(writeFile(remote(QStringLiteral("k1/docs/notes.txt")), body));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/notes.txt")), "old"));
    // One sighting of the partial file is enough, so it is gathered with "or"; the old content
    // must be there at each look, so it is gathered with "and" and a single miss clears it.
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

// The file is missing on the server, so the download fails there and not in a local check.
TEST_F(SyncTransfer, FailedDownloadLeavesTheOldFileAndNoPartialOne)
{
    startDav();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/notes.txt")), "old"));
    sync(QStringLiteral("GET"), file(QStringLiteral("docs"), QStringLiteral("notes.txt")));
    // A failed reply leaves two entries, the error and then an empty success for its end. Waiting
    // for one only would leave the second unseen.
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
    // Each round adds one digit and nine letters, so the body has 20000 * 10 = 200000 bytes.
    for (int i = 0; i < 20000; ++i)
        body += QByteArray::number(i % 10) + "abcdefghi";
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/up.bin")), body));
    QSignalSpy progress(fmx, SIGNAL(ajaxProgress(qlonglong, qlonglong)));
    sync(QStringLiteral("PUT"), file(QStringLiteral("docs"), QStringLiteral("up.bin")));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    EXPECT_EQ(fileContents(remote(QStringLiteral("k1/docs/up.bin"))), body);
    // The signal that counts reports 200000 of 200000 bytes. It may stand anywhere in the
    // sequence, so signals with other figures after it do no harm.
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
    // This is checked before waitForLog, so it holds only if the local file goes during the call
    // itself and not when the server's answer arrives.
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/gone.txt"))));
    EXPECT_EQ(waitForLog(1),
              QStringList{QStringLiteral("success:{\"success\":\"removal complete\"}")});
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("k1/gone.txt"))));
}

TEST_F(SyncTransfer, RemoteListingComesFromTheServer)
{
    startDav();
    ASSERT_TRUE(writeFile(remote(QStringLiteral("k1/docs/a.txt")), "12345"));
    // Depth 1 asks a WebDAV server for the folder and its direct members, which is what brings
    // a.txt into the answer.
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
    // The two headers are treated differently: the page's content type gives way to text/xml,
    // while X-Test reaches the server. The echo reply shows both, as method|content
    // type|X-Test|body.
    js(QStringLiteral("fmx.ajaxOption('header', 'Content-Type: application/json')"));
    js(QStringLiteral("fmx.ajaxOption('header', 'X-Test: on')"));
    sync(QStringLiteral("PROPFIND"), file(QStringLiteral("docs"), QString()),
         QStringLiteral("\r\n<propfind xmlns=\"DAV:\"/>"));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    // The body begins with its first character after the form line's line break.
    EXPECT_EQ(entries[0],
              QStringLiteral("success:PROPFIND|text/xml|on|<propfind xmlns=\"DAV:\"/>"));
    // The empty resource_name adds nothing to the path, not even a slash after docs.
    EXPECT_EQ(echo->lines(), QStringList{QStringLiteral("request PROPFIND /userdata/k1/docs")});
}

TEST_F(SyncTransfer, PostSendsTheFileAndIgnoresTheResponseBody)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/up.txt")), "posted"));
    sync(QStringLiteral("POST"), file(QString(), QStringLiteral("up.txt")));
    // The page gets the fixed completion text, not what the server answered.
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    // An empty resource_path leaves no double slash between the key and the name.
    EXPECT_EQ(echo->lines(), QStringList{QStringLiteral("request POST /userdata/k1/up.txt")});
}

// Covers steps out of the key folder as well as missing parameters. Each has to be refused before
// a folder is made or a request is sent.
TEST_F(SyncTransfer, RefusedRequestsSendAndTouchNothing)
{
    startEcho();
    // The reply names the parameter at fault. The order of the checks shows in the cases without a
    // service_host: with the name x..y the reply is about resource_name, and only with nothing
    // else wrong is it about service_host. x..y also shows that two dots are refused inside a
    // name, not just as a path step of their own.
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
        // drain() instead of a wait for one entry, so that a second entry after the refusal would
        // also show in the comparison.
        drain();
        EXPECT_EQ(log(), QStringList{error99(QString::fromLatin1(c.reply))}) << c.reply;
    }
    // Not even the storage root has been created, so the checks come before the folders are made.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(echo->lines().isEmpty());
}

TEST_F(SyncTransfer, MissingNamesAndFilesAreRefusedBeforeSending)
{
    // The echo server runs only to prove the refusals: a request that was sent after all would
    // appear in its lines.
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
    // The refused DELETE named the docs folder, so a file in it has to survive.
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/keep.txt"))), "keep");
    EXPECT_TRUE(echo->lines().isEmpty());
}

// A plain file stands in the way at two depths: once as the key folder itself and once as a folder
// in the resource path.
TEST_F(SyncTransfer, FoldersThatCannotBeMadeStopTheTransfer)
{
    startEcho();
    ASSERT_TRUE(writeFile(local(QStringLiteral("blocked")), "a file, not a folder"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs")), "a file, not a folder"));
    // The parameters are spelled out because file() would put k1 as the key.
    sync(QStringLiteral("GET"), {{QStringLiteral("service_host"), host},
                                 {QStringLiteral("service_key"), QStringLiteral("blocked")},
                                 {QStringLiteral("resource_name"), QStringLiteral("a.txt")}});
    sync(QStringLiteral("GET"), file(QStringLiteral("docs/sub"), QStringLiteral("a.txt")));
    drain();
    const QString refused = error99(QStringLiteral("{\"error\":\"cannot create path\"}"));
    // Both requests end before sending, so the second finds no running transfer to stop and each
    // leaves just its own refusal.
    EXPECT_EQ(log(), (QStringList{refused, refused}));
    EXPECT_EQ(fileContents(local(QStringLiteral("blocked"))), "a file, not a folder");
    EXPECT_TRUE(echo->lines().isEmpty());
}

// With a method that is not a transfer, the folders of the path are still made, but nothing is
// sent and nothing is reported.
TEST_F(SyncTransfer, OtherMethodsOnlyCreateTheFolders)
{
    startEcho();
    sync(QStringLiteral("MKCOL"), file(QStringLiteral("a/b"), QStringLiteral("x.txt")));
    // There is no log entry to wait for, so a fixed pause gives a stray request or reply time to
    // appear.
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
    // Both results meet in one entry: the request failed, while remote_message carries the success
    // text of the removal.
    EXPECT_TRUE(entries[0].contains(QStringLiteral("\"remote_message\":\"") +
                                    escaped(QStringLiteral("{\"success\":\"removal complete\"}"))))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

TEST_F(SyncTransfer, WriteFailureDropsThePartialFile)
{
    startEcho();
    // A file size limit makes the write fail (with the signal it raises ignored) without any
    // special file: a link planted at the partial name is replaced, never written through.
    const sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    // Only the soft limit is lowered. The hard limit stays, so a process without special rights
    // can raise the soft one again afterwards.
    rlimit limit = previousLimit;
    // The served text has 11 bytes, so a limit of 4 stops the write partway through.
    limit.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("text")));
    const QStringList entries = waitForLog(3);
    // The limit holds for the whole process, so it is lifted before the first assertion: a failed
    // ASSERT leaves the test at once, and later tests would run under it. The signal handler is
    // restored after the limit, so the signal stays ignored for as long as it can be raised.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    signal(SIGXFSZ, previousHandler);
    // Even a body that fits any write buffer: the failure must show, never a short file. The
    // reply's own end follows with what arrived after the failure (nothing here).
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    // The start and the end of the entry are compared separately, which leaves the message between
    // them open.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 99\",")));
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral(
        "\"remote_message\":\"{&osi_quote;error&osi_quote;:&osi_quote;error writing local "
        "file&osi_quote;}\"}")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], QStringLiteral("success:"));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/text.partial"))));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/text"))));
}

// Each download meets one link: "text" at its partial name, pointing outside the storage, and
// "zero" at its final name, pointing to a file of another key.
TEST_F(SyncTransfer, LinksAtThePartialAndFinalNamesAreReplacedNotFollowed)
{
    startEcho();
    const QString outside = work.path() + QStringLiteral("/outside.txt");
    ASSERT_TRUE(writeFile(outside, "keep me"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k2/target.txt")), "other key"));
    // QFile::link does not create folders, so the key folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("k1"))));
    ASSERT_TRUE(QFile::link(outside, local(QStringLiteral("k1/text.partial"))));
    ASSERT_TRUE(
        QFile::link(local(QStringLiteral("k2/target.txt")), local(QStringLiteral("k1/zero"))));
    for (const char* name : {"text", "zero"}) {
        js(QStringLiteral("log = []"));
        sync(QStringLiteral("GET"), file(QString(), QString::fromLatin1(name)));
        EXPECT_EQ(waitForLog(1), QStringList{transferComplete}) << name;
        // Comparing contents would not be enough, since reading follows a link and would find the
        // right bytes in the wrong file.
        EXPECT_FALSE(QFileInfo(local(QStringLiteral("k1/") + QLatin1String(name))).isSymLink());
    }
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "hello caf\xc3\xa9");
    // The length is given because the content has a zero byte in the middle; without it the array
    // would end after "ab".
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/zero"))), QByteArray("ab\0cd", 5));
    // Both link targets keep their content, which shows that the writes went to new files and not
    // through the links.
    EXPECT_EQ(fileContents(outside), "keep me");
    EXPECT_EQ(fileContents(local(QStringLiteral("k2/target.txt"))), "other key");
}

TEST_F(SyncTransfer, RenameFailureKeepsThePartialFile)
{
    startEcho();
    // This makes notes.txt a folder with a file in it, which a rename cannot replace, so the
    // download succeeds and only its last step fails.
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/notes.txt/inside.txt")), "x"));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("notes.txt")));
    const QStringList entries = waitForLog(1);
    drain();
    // error99 has no message field, so replace() puts one between the error number and
    // remote_message. Comparing the log after drain() also shows that no empty success follows
    // here, unlike after a failed reply.
    EXPECT_EQ(log(),
              QStringList{
                  error99(QStringLiteral("{\"message\":\"failed to rename partial on localhost\"}"))
                      .replace(QStringLiteral("network error 99\","),
                               QStringLiteral("network error 99\",\"message\":\"Unknown "
                                              "error\","))});
    // The download itself was complete, so its bytes stay under the partial name. They are the
    // echo reply to a GET without content type, X-Test or body, hence the three bare bars.
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/notes.txt.partial"))), "GET|||");
}

// Only one transfer runs at a time: a new one cancels the one before it, which still reports its
// end to the page.
TEST_F(SyncTransfer, NewTransferStopsTheRunningDownload)
{
    startEcho();
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("slow")));
    QTest::qWait(300);
    // Makes sure the first download is under way; otherwise the second would have nothing to stop
    // and the test would prove little.
    ASSERT_TRUE(QFileInfo::exists(local(QStringLiteral("k1/slow.partial"))));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("text")));
    // The stopped download accounts for the first two entries, its error and an empty success, and
    // both come before the result of the new one.
    const QStringList entries = waitForLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 5\",")));
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], transferComplete);
    // Stopping removes the partial file, and the incomplete content does not end up under the
    // final name.
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/slow.partial"))));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/slow"))));
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "hello caf\xc3\xa9");
}

TEST_F(SyncTransfer, LocalListingAndRemoval)
{
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/a.txt")), "12345"));
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("k1/docs/img"))));
    // The name is passed to show that it plays no part: the listing covers the folder docs.
    sync(QStringLiteral("PROPFIND"),
         file(QStringLiteral("docs"), QStringLiteral("ignored.txt"), QStringLiteral("localhost")));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    // The folder comes first, then its members, folders with a slash at the end. The paths begin
    // at the key, without the /userdata that remote ones have.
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
    // The name plays no part in a local removal either: the path is empty, so the whole folder of
    // the key goes, although a.txt lies in docs and not directly in k1.
    sync(QStringLiteral("DELETE"),
         file(QString(), QStringLiteral("a.txt"), QStringLiteral("localhost")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:")});
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1"))));
    EXPECT_EQ(fileContents(local(QStringLiteral("k2/keep.txt"))), "other key");
}

// The leading slash must not lead to /tmp/abs on the machine itself; the path is joined below the
// key and becomes k1/tmp/abs.
TEST_F(SyncTransfer, AbsoluteResourcePathStaysBelowTheKeyFolder)
{
    sync(QStringLiteral("PROPFIND"),
         file(QStringLiteral("/tmp/abs"), QString(), QStringLiteral("localhost")));
    const QStringList entries = waitForLog(1);
    ASSERT_EQ(entries.size(), 1);
    // The test did not make this folder: listing a missing one creates it.
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("k1/tmp/abs"))).isDir());
    EXPECT_TRUE(entries[0].contains(QStringLiteral("<d:href>/k1/tmp/abs/</d:href>")))
        << entries[0].toStdString();
}

// Whatever the redirect, the local file ends up either as the full target or as it was before, and
// no partial file is left.
TEST_F(SyncTransfer, RedirectedDownloadsEndInTheTargetOrNotAtAll)
{
    startEcho();
    const QString echoHost = host;
    // The five usual redirect codes are followed for a download. A redirect without a usable
    // target, the status 300 and an endless loop end in an error; only for 300 is the number
    // compared.
    const struct
    {
        const char* prefix;  // of the service URL, see servers.py
        bool complete;
        const char* failure;  // the start of the error text otherwise
    } cases[] = {
        {"/r301", true, ""},
        {"/r302", true, ""},
        {"/r303", true, ""},
        {"/r307", true, ""},
        {"/r308", true, ""},
        {"/r301-none", false, "error:{\"error\": \"network error "},
        {"/r300", false,
         "error:{\"error\": \"network error 299\",\"message\":\"Error transferring "},
        {"/loop", false, "error:{\"error\": \"network error "},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        // Written anew in each round, because a completed download has replaced it and the failing
        // rounds need old content to keep.
        ASSERT_TRUE(writeFile(local(QStringLiteral("k1/text")), "old"));
        sync(QStringLiteral("GET"),
             file(QString(), QStringLiteral("text"), echoHost + QLatin1String(c.prefix)));
        const QStringList entries = waitForLog(c.complete ? 1 : 2);
        if (c.complete) {
            EXPECT_EQ(entries, QStringList{transferComplete}) << c.prefix;
            EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "hello caf\xc3\xa9")
                << c.prefix;
        } else {
            ASSERT_EQ(entries.size(), 2)
                << c.prefix << entries.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(entries[0].startsWith(QLatin1String(c.failure)))
                << c.prefix << ' ' << entries[0].toStdString();
            EXPECT_EQ(entries[1], QStringLiteral("success:")) << c.prefix;
            EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "old") << c.prefix;
        }
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/text.partial")))) << c.prefix;
    }
}

// A redirected upload is followed only for 307 and 308, which by the HTTP standard keep the method
// and the body.
TEST_F(SyncTransfer, RedirectedUploadsGoOnlyWhereTheBodyGoesAlong)
{
    startDav();
    // The port is kept as text because startEcho then takes over host: uploads start at the echo
    // server, and its redirects lead to the WebDAV server.
    const QString davPort = QString::number(dav->port());
    startEcho();
    QByteArray body;
    // The running numbers make each part of the body different, so a piece lost, repeated or sent
    // twice after the redirect shows. The digits come to 138890 bytes and the commas to 30000, so
    // the body has 168890.
    for (int i = 0; i < 30000; ++i)
        body += QByteArray::number(i) + ',';
    ASSERT_TRUE(writeFile(local(QStringLiteral("k1/docs/up.bin")), body));
    const struct
    {
        QString prefix;
        bool stored;
    } cases[] = {
        {QStringLiteral("/r307-") + davPort, true},
        {QStringLiteral("/r308-") + davPort, true},
        // These would turn the upload into a download of the target.
        {QStringLiteral("/r301-") + davPort, false},
        {QStringLiteral("/r302-") + davPort, false},
        {QStringLiteral("/r303-") + davPort, false},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        // Clears what an earlier round stored, or a refused upload would seem to have arrived. The
        // result is not checked, as in the first round there is nothing to remove.
        QFile::remove(remote(QStringLiteral("k1/docs/up.bin")));
        sync(QStringLiteral("PUT"),
             file(QStringLiteral("docs"), QStringLiteral("up.bin"), host + c.prefix));
        const QStringList entries = waitForLog(c.stored ? 1 : 2);
        if (c.stored) {
            EXPECT_EQ(entries, QStringList{transferComplete}) << c.prefix.toStdString();
            EXPECT_EQ(fileContents(remote(QStringLiteral("k1/docs/up.bin"))), body)
                << c.prefix.toStdString();
        } else {
            ASSERT_EQ(entries.size(), 2) << c.prefix.toStdString();
            // mid(2, 3) takes the status out of the prefix: "/r301-" gives 301. The message names
            // status and full target, so the page can tell a refused redirect from other failures.
            EXPECT_TRUE(
                entries[0].contains(QStringLiteral("replied with status ") + c.prefix.mid(2, 3) +
                                    QStringLiteral(", redirect to http://127.0.0.1:") + davPort +
                                    QStringLiteral("/userdata/k1/docs/up.bin not followed")))
                << entries[0].toStdString();
            EXPECT_EQ(entries[1], QStringLiteral("success:"));
            EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("k1/docs/up.bin"))));
        }
        // The source file has to stay whole whether or not the upload went through.
        EXPECT_EQ(fileContents(local(QStringLiteral("k1/docs/up.bin"))), body);
    }
}

// Covers both directions: a redirect from https down to http ends the transfer, one from http up
// to https is followed.
TEST_F(SyncTransfer, RedirectFromHttpsToHttpIsRefused)
{
    ASSERT_TRUE(makeCertificates());
    startEcho();
    auto secure = startServer({QStringLiteral("https"), work.path() + QStringLiteral("/server.pem"),
                               work.path() + QStringLiteral("/server.key")});
    ASSERT_TRUE(secure);
    const QString secureHost = QStringLiteral("https://127.0.0.1:%1").arg(secure->port());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("ssl")));
    // The transfers look for the authority in ssl/ below the working directory. Without it the
    // connection itself would fail, and the redirect would not be reached.
    ASSERT_TRUE(QFile::copy(work.path() + QStringLiteral("/ca.pem"), QStringLiteral("ssl/ca.pem")));
    sync(QStringLiteral("GET"),
         file(QString(), QStringLiteral("text"),
              secureHost + QStringLiteral("/r302-") + QString::number(echo->port())));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 299\",")))
        << entries[0].toStdString();
    // The status proves that the secure connection worked and that it was the redirect that was
    // turned down.
    EXPECT_TRUE(entries[0].contains(QStringLiteral("replied with status 302")))
        << entries[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("k1/text"))));
    // Checked before the second half, in which the echo server itself receives the first request.
    EXPECT_TRUE(echo->lines().isEmpty());

    // Upwards is fine.
    js(QStringLiteral("log = []"));
    // The "s" before the port asks the echo server for an https target.
    sync(QStringLiteral("GET"),
         file(QString(), QStringLiteral("text"),
              host + QStringLiteral("/r301-s") + QString::number(secure->port())));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/text"))), "hello caf\xc3\xa9");
}

// The page can call the slots that handle a reply. Such calls must neither end a transfer early
// nor take data from it, whether they come before, during or after one.
TEST_F(SyncTransfer, PageCallsOfTheTransferSlotsChangeNothing)
{
    startEcho();
    // Idle: nothing to finish, nothing to read.
    js(QStringLiteral("fmx.remoteSyncFinished(); fmx.remoteSyncReadyRead();"));
    drain();
    EXPECT_TRUE(log().isEmpty());

    // Mid-transfer, from inside the page's own progress handler, where the running reply is
    // the sender of the slot that emitted it.
    js(
        QStringLiteral("calls = 0; fmx.ajaxProgress.connect(function() { ++calls; "
                       "fmx.remoteSyncFinished(); fmx.remoteSyncReadyRead(); });"));
    sync(QStringLiteral("GET"), file(QString(), QStringLiteral("big")));
    // A short pause lets the download start, so that the calls below have a chance of meeting it
    // while it runs.
    QTest::qWait(20);
    js(QStringLiteral("fmx.remoteSyncFinished(); fmx.remoteSyncReadyRead();"));
    EXPECT_EQ(waitForLog(1), QStringList{transferComplete});
    drain();
    // Compared again after drain(), since a completion reported twice would show only now.
    EXPECT_EQ(log(), QStringList{transferComplete});
    // Proves that the handler ran; otherwise the calls from inside it would not have been tested.
    EXPECT_GT(js(QStringLiteral("calls")).toInt(), 0);
    EXPECT_EQ(fileContents(local(QStringLiteral("k1/big"))), QByteArray(300000, 'x'));

    // After the end, and then into the next transfer: its text stays its own.
    js(QStringLiteral("fmx.remoteSyncFinished(); fmx.remoteSyncReadyRead(); log = [];"));
    // Path and name are both empty, so this lists the key folder itself. The handler is still
    // connected, so its calls accompany this transfer as well. A bare line feed ends the form line
    // just as a carriage return with line feed does.
    sync(QStringLiteral("PROPFIND"), file(QString(), QString()), QStringLiteral("\n<a/>"));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:PROPFIND|text/xml||<a/>")});
}

// Links are placed at the levels a request can name: the key, a folder of the path and the file.
// The reply has to name the parameter that leads through the link.
TEST_F(SyncTransfer, LinksOutOfTheStorageRootAreRefused)
{
    startEcho();
    const QString outside = work.path() + QStringLiteral("/outside");
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/docs/secret.txt"), "secret"));
    ASSERT_TRUE(writeFile(local(QStringLiteral("k2/docs/other.txt")), "other key"));
    ASSERT_TRUE(QDir().mkpath(local(QStringLiteral("k1"))));
    ASSERT_TRUE(QFile::link(outside, local(QStringLiteral("evil"))));
    ASSERT_TRUE(QFile::link(outside, local(QStringLiteral("k1/evil"))));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/docs/secret.txt"),
                            local(QStringLiteral("k1/secret.txt"))));
    // This link stays inside the storage root but leads from one key to another.
    ASSERT_TRUE(QFile::link(local(QStringLiteral("k2/docs")), local(QStringLiteral("k1/shared"))));
    const struct
    {
        const char* method;
        const char* service;  // empty: the echo server
        const char* key;
        const char* path;
        const char* name;
        const char* refused;
    } cases[] = {
        {"DELETE", "localhost", "evil", "", "", "service_key"},
        {"DELETE", "localhost", "k1", "evil/docs", "", "resource_path"},
        {"PROPFIND", "localhost", "k1", "evil/docs", "", "resource_path"},
        {"GET", "", "k1", "evil/docs", "new.txt", "resource_path"},
        {"PUT", "", "k1", "", "secret.txt", "resource_name"},
        {"DELETE", "", "k1", "", "secret.txt", "resource_name"},
        // Inside the root, but a removal through a link would empty another key's folder.
        {"DELETE", "localhost", "k1", "shared/sub", "", "resource_path"},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        // An empty service in the table means the echo server, whose address is known only at run
        // time.
        sync(QString::fromLatin1(c.method),
             {{QStringLiteral("service_host"), *c.service ? QString::fromLatin1(c.service) : host},
              {QStringLiteral("service_key"), QString::fromLatin1(c.key)},
              {QStringLiteral("resource_path"), QString::fromLatin1(c.path)},
              {QStringLiteral("resource_name"), QString::fromLatin1(c.name)}});
        drain();
        EXPECT_EQ(
            log(),
            QStringList{error99(
                QStringLiteral("{\"error\":\"%1 bad format\"}").arg(QLatin1String(c.refused)))})
            << c.method << ' ' << c.key << '/' << c.path << '/' << c.name;
    }
    // Beyond the content, the folder lists are compared, so a new.txt written by the GET, or a
    // partial file of it, would be noticed.
    EXPECT_EQ(fileContents(outside + QStringLiteral("/docs/secret.txt")), "secret");
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("docs")});
    EXPECT_EQ(
        QDir(outside + QStringLiteral("/docs")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{QStringLiteral("secret.txt")});
    EXPECT_EQ(fileContents(local(QStringLiteral("k2/docs/other.txt"))), "other key");
    EXPECT_TRUE(echo->lines().isEmpty());

    // A link that stays inside the root may be listed through, and a local removal of the link
    // itself takes the link alone.
    js(QStringLiteral("log = []"));
    // Here the link is the last step of the path, so the link itself is removed; in the refused
    // case shared/sub it was a step on the way to something else.
    sync(QStringLiteral("DELETE"),
         file(QStringLiteral("shared"), QString(), QStringLiteral("localhost")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:")});
    // isSymLink looks at the link itself, whereas exists() would follow it and answer for its
    // target.
    EXPECT_FALSE(QFileInfo(local(QStringLiteral("k1/shared"))).isSymLink());
    EXPECT_EQ(fileContents(local(QStringLiteral("k2/docs/other.txt"))), "other key");
}

}  // namespace
