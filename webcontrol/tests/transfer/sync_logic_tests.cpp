// The storage transfers' own logic: remote names, redirects, local paths through links and the
// local listing as a server would send it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include "transfer/LocalPaths.h"
#include "transfer/LocalStorage.h"
#include "transfer/RemoteStorage.h"
#include "transfer/SyncParameters.h"
#include "transfer/SyncRequest.h"

namespace {

using namespace framix::transfer;

TEST(RemoteUrlTest, EverySegmentIsEncodedWhole)
{
    const struct
    {
        const char* name;
        const char* path;  // as it goes out on the wire
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"with space.txt", "with%20space.txt"},
        {"notes#draft.txt", "notes%23draft.txt"},
        {"why?.bin", "why%3F.bin"},
        {"100%.txt", "100%25.txt"},
        {"x%41y.bin", "x%2541y.bin"},
        {"R&D.txt", "R%26D.txt"},
        {"a+b.txt", "a%2Bb.txt"},
        {"a;b.txt", "a%3Bb.txt"},
        {"caf\xc3\xa9.txt", "caf%C3%A9.txt"},
        {"\xf0\x9f\x98\x80.txt", "%F0%9F%98%80.txt"},
        {"%2e%2e", "%252e%252e"},
        {"a\\b", "a%5Cb"},
        {"-._~", "-._~"},
    };
    for (const auto& c : cases) {
        const QUrl url = remoteUrl(QStringLiteral("http://127.0.0.1:81"),
                                   {QStringLiteral("k1"), QString::fromUtf8(c.name)});
        EXPECT_EQ(url.toEncoded(), QByteArray("http://127.0.0.1:81/userdata/k1/") + c.path)
            << c.name;
        EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/userdata/k1/") + c.name) << c.name;
        EXPECT_FALSE(url.hasQuery()) << c.name;
        EXPECT_FALSE(url.hasFragment()) << c.name;
    }
}

TEST(RemoteUrlTest, ServiceUrlKeepsItsPathAndLosesQueryAndFragment)
{
    const struct
    {
        const char* service;
        bool folder;
        const char* url;
    } cases[] = {
        {"http://h", false, "http://h/userdata/k/a"},
        {"http://h/", false, "http://h/userdata/k/a"},
        {"https://h:8443/dav//", true, "https://h:8443/dav/userdata/k/a/"},
        {"http://h/my%20dav?x=1#top", false, "http://h/my%20dav/userdata/k/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remoteUrl(QString::fromUtf8(c.service),
                            {QStringLiteral("k"), QStringLiteral("a")}, c.folder)
                      .toEncoded(),
                  QByteArray(c.url))
            << c.service;
}

TEST(RemoteUrlTest, FoldersFromTheRemoteRootDown)
{
    const QList<QUrl> folders =
        remoteFolders(QStringLiteral("http://h/base"),
                      {QStringLiteral("k1"), QStringLiteral("a b"), QStringLiteral("c#")});
    QStringList urls;
    for (const QUrl& folder : folders)
        urls << QString::fromLatin1(folder.toEncoded());
    EXPECT_EQ(urls, (QStringList{QStringLiteral("http://h/base/userdata/"),
                                 QStringLiteral("http://h/base/userdata/k1/"),
                                 QStringLiteral("http://h/base/userdata/k1/a%20b/"),
                                 QStringLiteral("http://h/base/userdata/k1/a%20b/c%23/")}));
}

TEST(RemoteUrlTest, LayoutNamesTheSameFileLocallyAndRemotely)
{
    // The parameter map holds decoded values: a key that reads "%2e%2e" is a name of that text,
    // never a way up.
    const StorageLayout layout =
        storageLayout({QStringLiteral("http://h"), QStringLiteral("k1/%2e%2e/k2"),
                       QStringLiteral("/docs//img/"), QStringLiteral("x#y")},
                      QStringLiteral("/data"));
    EXPECT_EQ(layout.file, QStringLiteral("/data/k1/%2e%2e/k2//docs//img//x#y"));
    EXPECT_EQ(layout.remoteUrl.toEncoded(),
              QByteArray("http://h/userdata/k1/%252e%252e/k2/docs/img/x%23y"));
    ASSERT_EQ(layout.remoteFolders.size(), 6);
    EXPECT_EQ(layout.remoteFolders.last().toEncoded(),
              QByteArray("http://h/userdata/k1/%252e%252e/k2/docs/img/"));
}

TEST(SyncCheckTest, DotSegmentsAreRefusedInEveryParameter)
{
    const struct
    {
        const char* key;
        const char* path;
        const char* name;
        const char* last;  // empty when the parameters pass
    } cases[] = {
        {"k1", "docs", ".", "{\"error\":\"resource_name bad format\"}"},
        {"k1", "docs/.", "a", "{\"error\":\"resource_path bad format\"}"},
        {"k1", "./docs", "a", "{\"error\":\"resource_path bad format\"}"},
        {"k1", "docs\\.\\img", "a", "{\"error\":\"resource_path bad format\"}"},
        {"a/./b", "", "a", "{\"error\":\"service_key bad format\"}"},
        {"k1", "docs", ".hidden", ""},
        {"k1", "docs", "a.", ""},
        {"k1", ".docs/x.", "%2e", ""},
    };
    for (const auto& c : cases) {
        const QList<SyncCheckFailure> failures =
            checkSyncParameters({QStringLiteral("http://h"), QString::fromUtf8(c.key),
                                 QString::fromUtf8(c.path), QString::fromUtf8(c.name)});
        if (*c.last) {
            ASSERT_EQ(failures.size(), 1) << c.key << " " << c.path << " " << c.name;
            EXPECT_EQ(failures.last().replyText, QByteArray(c.last));
        } else {
            EXPECT_TRUE(failures.isEmpty()) << c.key << " " << c.path << " " << c.name;
        }
    }
}

TEST(ListingBodyTest, StartsAfterTheFormLinesLineBreak)
{
    const struct
    {
        const char* tail;
        const char* body;
    } cases[] = {
        {"\n<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"\r\n<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"\n\n<a/>", "\n<a/>"},
        {"", ""},
        {"\r", "\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listingRequestBody(c.tail), QByteArray(c.body)) << c.tail;
}

TEST(MissingFolderTest, AnswersThatMakeTheFoldersAndTryOnceMore)
{
    const struct
    {
        int status;
        bool cutOff;
        bool retried;
    } cases[] = {{404, false, true},  {409, false, true},  {500, false, true},  {0, true, true},
                 {0, false, false},   {403, false, false}, {401, false, false}, {507, false, false},
                 {201, false, false}, {403, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(framix::transfer::isMissingFolderStatus(c.status, c.cutOff), c.retried)
            << c.status << " " << c.cutOff;
}

TEST(RedirectTest, SameSchemeOrHttpsAndTheMethodKept)
{
    const QUrl http(QStringLiteral("http://h/a"));
    const QUrl https(QStringLiteral("https://h/a"));
    const QUrl ftp(QStringLiteral("ftp://h/a"));
    const struct
    {
        const char* method;
        int status;
        QUrl from;
        QUrl to;
        bool follow;
    } cases[] = {
        {"GET", 301, http, http, true},       {"GET", 302, http, https, true},
        {"GET", 303, https, https, true},     {"GET", 307, http, http, true},
        {"GET", 308, http, http, true},       {"GET", 301, https, http, false},
        {"GET", 301, http, ftp, false},       {"GET", 300, http, http, false},
        {"GET", 304, http, http, false},      {"PUT", 307, http, https, true},
        {"PUT", 308, https, https, true},     {"PUT", 301, http, http, false},
        {"PUT", 302, http, http, false},      {"PUT", 303, http, http, false},
        {"PUT", 307, https, http, false},     {"POST", 302, http, http, false},
        {"DELETE", 301, http, http, false},   {"DELETE", 308, http, http, true},
        {"PROPFIND", 301, http, http, false}, {"PROPFIND", 307, http, http, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayFollowRedirect(c.method, c.status, c.from, c.to), c.follow)
            << c.method << " " << c.status << " " << c.from.scheme().toStdString() << " to "
            << c.to.scheme().toStdString();
}

class LocalPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        root = temporary.path() + QStringLiteral("/root");
        outside = temporary.path() + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/k1/docs")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/k2/docs")));
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/docs")));
    }

    void link(const QString& target, const QString& name)
    {
        ASSERT_TRUE(QFile::link(target, root + QLatin1Char('/') + name)) << name.toStdString();
    }

    QTemporaryDir temporary;
    QString root;
    QString outside;
};

TEST_F(LocalPathTest, LinksInEveryPosition)
{
    link(outside, QStringLiteral("evil"));
    link(outside, QStringLiteral("k1/evil"));
    link(outside + QStringLiteral("/docs/a.txt"), QStringLiteral("k1/docs/a.txt"));
    link(root + QStringLiteral("/k2/docs"), QStringLiteral("k1/shared"));
    link(temporary.path() + QStringLiteral("/nowhere"), QStringLiteral("k1/dangling"));
    link(QStringLiteral("../../outside"), QStringLiteral("k1/docs/relative"));
    const struct
    {
        const char* path;
        bool leaves;
        bool throughLink;
    } cases[] = {
        {"k1/docs/a.txt", true, false},         // the last component
        {"evil/docs", true, false},             // the first
        {"k1/evil/docs/new.txt", true, false},  // one in the middle
        {"k1/docs/relative/x", true, false},    // a relative target
        {"k1/dangling", true, false},
        {"k1/shared/x.txt", false, true},  // inside the root, but through a link
        {"k1/shared", false, false},
        {"k1/docs/new/deeper.txt", false, false},
        {"k3/new", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const LocalPathCheck check = checkLocalPath(
            root, QString::fromUtf8(c.path).split(QLatin1Char('/'), Qt::SkipEmptyParts));
        EXPECT_EQ(check.leavesRoot, c.leaves) << c.path;
        if (!c.leaves) {
            EXPECT_EQ(check.throughLink, c.throughLink) << c.path;
        }
    }
}

TEST_F(LocalPathTest, RootThatIsALinkItselfIsResolvedFirst)
{
    const QString linkedRoot = temporary.path() + QStringLiteral("/linked-root");
    ASSERT_TRUE(QFile::link(root, linkedRoot));
    link(root + QStringLiteral("/k2"), QStringLiteral("k1/inside"));
    EXPECT_FALSE(checkLocalPath(linkedRoot, {QStringLiteral("k1"), QStringLiteral("inside"),
                                             QStringLiteral("docs")})
                     .leavesRoot);
    EXPECT_FALSE(
        checkLocalPath(temporary.path() + QStringLiteral("/missing"), {QStringLiteral("k1")})
            .leavesRoot);
}

TEST(HttpDateTest, Rfc1123InGmt)
{
    const QDateTime leap(QDate(2024, 2, 29), QTime(13, 34, 56), QTimeZone(3600));
    EXPECT_EQ(httpDate(leap), QStringLiteral("Thu, 29 Feb 2024 12:34:56 GMT"));
    const QDateTime newYear(QDate(2025, 1, 1), QTime(0, 5, 9), QTimeZone(-8 * 3600));
    EXPECT_EQ(httpDate(newYear), QStringLiteral("Wed, 01 Jan 2025 08:05:09 GMT"));
}

TEST(MultistatusTest, NamesThatAreMarkupStayText)
{
    const QStringList names{QStringLiteral("R&D.txt"), QStringLiteral("a<b>.txt"),
                            QStringLiteral("q\"'.txt"), QStringLiteral("]]>"),
                            QStringLiteral("caf\u00e9 \U0001F600.txt")};
    QList<ListingEntry> entries;
    entries.append({listingHref(QStringLiteral("/k1"), QStringLiteral("."), true),
                    QDateTime::currentDateTimeUtc(), true, 0, true});
    for (const QString& name : names)
        entries.append({listingHref(QStringLiteral("/k1"), name, false),
                        QDateTime::currentDateTimeUtc(), false, 7, true});
    const QByteArray document = multistatus(entries);
    EXPECT_TRUE(
        document.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                            "<d:multistatus xmlns:d=\"DAV:\" xmlns:a=\""))
        << document.toStdString();
    EXPECT_FALSE(document.contains('\n'));

    QXmlStreamReader reader(document);
    QStringList hrefs;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == QLatin1String("DAV:") &&
            reader.name() == QLatin1String("href"))
            hrefs << QUrl::fromPercentEncoding(reader.readElementText().toUtf8());
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    QStringList expected{QStringLiteral("/k1/")};
    for (const QString& name : names)
        expected << QStringLiteral("/k1/") + name;
    EXPECT_EQ(hrefs, expected);
}

}  // namespace
