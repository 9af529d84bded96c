// The transfers' own logic: proxy settings, error texts, storage names and the local listing.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "transfer/HttpOutcome.h"
#include "transfer/LocalStorage.h"
#include "transfer/ProxySettings.h"
#include "transfer/SyncParameters.h"
#include "transfer/TransferTexts.h"

namespace {

using namespace framix::transfer;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(ProxySettingsTest, PortFallsBackTo8080OutsideOneTo65534)
{
    const struct
    {
        const char* text;
        quint16 port;
    } cases[] = {{"3128", 3128}, {"1", 1},      {"65534", 65534}, {"0", 8080},   {"65535", 8080},
                 {"-1", 8080},   {"80a", 8080}, {"", 8080},       {"0x50", 8080}};
    for (const auto& c : cases)
        EXPECT_EQ(proxySettings(QStringLiteral("HttpProxy"), QStringLiteral("h"),
                                QString::fromLatin1(c.text), QString(), QString())
                      .port,
                  c.port)
            << c.text;
}

TEST(ProxySettingsTest, TypeIsMatchedExactly)
{
    const struct
    {
        const char* type;
        ProxySettings::Kind kind;
        QNetworkProxy::ProxyType proxyType;
    } cases[] = {{"DefaultProxy", ProxySettings::Kind::System, QNetworkProxy::NoProxy},
                 {"Socks5Proxy", ProxySettings::Kind::Socks5, QNetworkProxy::Socks5Proxy},
                 {"HttpProxy", ProxySettings::Kind::Http, QNetworkProxy::HttpProxy},
                 {"httpproxy", ProxySettings::Kind::None, QNetworkProxy::NoProxy},
                 {"NoProxy", ProxySettings::Kind::None, QNetworkProxy::NoProxy},
                 {"", ProxySettings::Kind::None, QNetworkProxy::NoProxy}};
    for (const auto& c : cases) {
        const ProxySettings settings =
            proxySettings(QString::fromLatin1(c.type), QStringLiteral("proxy.example"),
                          QStringLiteral("3128"), QString(), QString());
        EXPECT_EQ(settings.kind, c.kind) << c.type;
        if (settings.kind != ProxySettings::Kind::System) {
            EXPECT_EQ(applicationProxy(settings).type(), c.proxyType) << c.type;
        }
    }
}

TEST(ProxySettingsTest, PasswordOnlyGoesWithAUserName)
{
    const QNetworkProxy anonymous =
        applicationProxy(proxySettings(QStringLiteral("HttpProxy"), QStringLiteral("p.example"),
                                       QStringLiteral("3128"), QString(), QStringLiteral("pw")));
    EXPECT_EQ(anonymous.hostName(), QStringLiteral("p.example"));
    EXPECT_EQ(anonymous.port(), 3128);
    EXPECT_TRUE(anonymous.user().isEmpty());
    EXPECT_TRUE(anonymous.password().isEmpty());

    const QNetworkProxy named = applicationProxy(
        proxySettings(QStringLiteral("Socks5Proxy"), QStringLiteral("s.example"), QString(),
                      QStringLiteral("us\u00e9r"), QStringLiteral("pw")));
    EXPECT_EQ(named.port(), 8080);
    EXPECT_EQ(named.user(), QStringLiteral("us\u00e9r"));
    EXPECT_EQ(named.password(), QStringLiteral("pw"));
}

TEST(ProxySettingsTest, ReadFromTheEnvironmentAsUtf8)
{
    qputenv("tavesk.settings.proxy.type", "Socks5Proxy");
    qputenv("tavesk.settings.proxy.host", "h\xc3\xb6st");
    qputenv("tavesk.settings.proxy.port", "1080");
    qputenv("tavesk.settings.proxy.username", "");
    qunsetenv("tavesk.settings.proxy.password");
    const ProxySettings settings = proxySettingsFromEnvironment();
    EXPECT_EQ(settings.kind, ProxySettings::Kind::Socks5);
    EXPECT_EQ(settings.host, QStringLiteral("h\u00f6st"));
    EXPECT_EQ(settings.port, 1080);
    EXPECT_TRUE(settings.user.isEmpty());
    for (const char* name : {"type", "host", "port", "username"})
        qunsetenv((QByteArray("tavesk.settings.proxy.") + name).constData());
    EXPECT_EQ(proxySettingsFromEnvironment().kind, ProxySettings::Kind::None);
}

TEST(TransferTextsTest, NetworkErrorText)
{
    const struct
    {
        int code;
        bool haveReply;
        const char* description;
        QByteArray replyText;
        const char* expected;
    } cases[] = {
        {99, false, "", "", "{\"error\": \"network error 99\"}"},
        {203, true, "Not Found", "",
         "{\"error\": \"network error 203\",\"message\":\"Not Found\"}"},
        {203, true, "", "", "{\"error\": \"network error 203\",\"message\":\"\"}"},
        {99, false, "", "{\"error\":\"x\"}",
         "{\"error\": \"network error 99\",\"remote_message\":\"{&osi_quote;error&osi_quote;:"
         "&osi_quote;x&osi_quote;}\"}"},
        // Carriage returns, backslashes and other control characters are escaped as JSON wants:
        // server error pages end their lines with CR LF.
        {203, true, "gone", "say \"hi\"\r\nline 2\n",
         "{\"error\": \"network error 203\",\"message\":\"gone\",\"remote_message\":\"say "
         "&osi_quote;hi&osi_quote;\\r&osi_newline;line 2&osi_newline;\"}"},
        {401, true, "said \"no\" at C:\\x", "a\\b\tc\x01\xe2\x80\xa8",
         "{\"error\": \"network error 401\",\"message\":\"said \\\"no\\\" at C:\\\\x\","
         "\"remote_message\":\"a\\\\b\\tc\\u0001\\u2028\"}"},
        {6, true, "caf\xc3\xa9", "\xc3\xa9t\xc3\xa9",
         "{\"error\": \"network error 6\",\"message\":\"caf\xc3\xa9\",\"remote_message\":\""
         "\xc3\xa9t\xc3\xa9\"}"},
    };
    for (const auto& c : cases) {
        const QString text =
            networkErrorText(c.code, c.haveReply, QString::fromUtf8(c.description), c.replyText);
        EXPECT_EQ(text.toUtf8().toStdString(), std::string(c.expected));
        QJsonParseError error;
        const QJsonObject parsed = QJsonDocument::fromJson(text.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.expected;
        EXPECT_EQ(parsed.value(QStringLiteral("message")).toString(),
                  c.haveReply ? QString::fromUtf8(c.description) : QString())
            << c.expected;
    }
}

TEST(HttpOutcomeTest, RedirectsThatWouldLoseTheMethod)
{
    const struct
    {
        const char* method;
        int status;
        bool loses;
        const char* after;
    } cases[] = {
        {"GET", 301, false, "GET"},       {"GET", 307, false, "GET"},
        {"POST", 301, false, "GET"},      {"POST", 302, false, "GET"},
        {"POST", 303, false, "GET"},      {"POST", 307, false, "POST"},
        {"POST", 308, false, "POST"},     {"PUT", 301, true, "GET"},
        {"PUT", 302, true, "GET"},        {"PUT", 303, false, "GET"},
        {"PUT", 307, false, "PUT"},       {"PUT", 308, false, "PUT"},
        {"DELETE", 301, true, "GET"},     {"DELETE", 302, true, "GET"},
        {"DELETE", 308, false, "DELETE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redirectLosesTheMethod(c.method, c.status), c.loses) << c.method << c.status;
        EXPECT_EQ(methodAfterRedirect(c.method, c.status), QByteArray(c.after))
            << c.method << c.status;
    }
}

TEST(HttpOutcomeTest, OnlyA2xxOrNoStatusIsSuccess)
{
    const struct
    {
        QVariant status;
        bool success;
    } cases[] = {{QVariant(), true}, {200, true},  {204, true},  {299, true}, {100, false},
                 {199, false},       {300, false}, {301, false}, {304, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSuccessStatus(c.status), c.success) << c.status.toString().toStdString();
}

TEST(HttpOutcomeTest, DescriptionsKeepPercentSignsOfTheUrl)
{
    const QUrl from(QStringLiteral("http://h/a?to=%252F"));
    EXPECT_EQ(statusDescription(from, 300, "Multiple Choices").toStdString(),
              "Error transferring http://h/a?to=%252F - server replied with status 300 Multiple "
              "Choices");
    EXPECT_EQ(
        refusedRedirectDescription(from, QUrl(QStringLiteral("http://h/%252")), 301).toStdString(),
        "Error transferring http://h/a?to=%252F - server replied with status 301, redirect to "
        "http://h/%252 not followed");
    EXPECT_TRUE(replyTextLimitDescription().contains(QStringLiteral("64 MB (67108864 bytes)")));
}

TEST(TransferTextsTest, CStringEndsAtTheFirstZeroByte)
{
    EXPECT_EQ(cString(QByteArray("ab\0cd", 5)), QByteArray("ab"));
    EXPECT_EQ(cString(QByteArray("\0cd", 3)), QByteArray());
    EXPECT_EQ(cString(QByteArray("abc")), QByteArray("abc"));
}

TEST(TransferTextsTest, CustomHeadersGoInAsRawHeaders)
{
    QNetworkRequest request;
    addCustomHeaders(request, {{QStringLiteral("X-B"), QStringLiteral("2")},
                               {QStringLiteral("X-A"), QStringLiteral("\u00e9")}});
    EXPECT_EQ(request.rawHeaderList(), (QList<QByteArray>{"X-A", "X-B"}));
    EXPECT_EQ(request.rawHeader("X-A"), QByteArray("\xc3\xa9"));
}

TEST(SyncParametersTest, ChecksRunInOrderAndTheLastFailureStands)
{
    const struct
    {
        const char* host;
        const char* key;
        const char* path;
        const char* name;
        int failures;
        const char* last;
    } cases[] = {
        {"http://h", "k1", "docs/img", "a.txt", 0, ""},
        {"http://h", "k1", "", "", 0, ""},
        {"", "k1", "", "", 1, "{\"error\":\"service_host bad format\"}"},
        {"http://h", "", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", "a/../b", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", "..", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", ".", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", "./", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", "/", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", "/./", "", "", 1, "{\"error\":\"service_key bad format\"}"},
        {"http://h", ".k", "", "", 0, ""},
        {"http://h", "k1", "../x", "", 1, "{\"error\":\"resource_path bad format\"}"},
        {"http://h", "k1", "a/..", "", 1, "{\"error\":\"resource_path bad format\"}"},
        {"http://h", "k1", "", "..\\x", 1, "{\"error\":\"resource_name bad format\"}"},
        {"", "k1", "", "x..y", 2, "{\"error\":\"resource_name bad format\"}"},
        {"", "", "..", "..", 4, "{\"error\":\"resource_name bad format\"}"},
    };
    for (const auto& c : cases) {
        const QList<SyncCheckFailure> failures =
            checkSyncParameters({QString::fromUtf8(c.host), QString::fromUtf8(c.key),
                                 QString::fromUtf8(c.path), QString::fromUtf8(c.name)});
        ASSERT_EQ(failures.size(), c.failures) << c.key << " " << c.path << " " << c.name;
        if (c.failures) {
            EXPECT_EQ(failures.last().replyText, QByteArray(c.last)) << c.key;
        }
    }
}

TEST(SyncParametersTest, DiagnosticsNameTheFailedCheck)
{
    const QList<SyncCheckFailure> failures = checkSyncParameters(
        {QString(), QStringLiteral(".."), QStringLiteral(".."), QStringLiteral("..")});
    ASSERT_EQ(failures.size(), 4);
    EXPECT_EQ(failures[0].diagnostic, QByteArray("\nservice_host not set"));
    EXPECT_EQ(failures[1].diagnostic, QByteArray("\nservice_key bad format"));
    EXPECT_EQ(failures[2].diagnostic, QByteArray("\nresource_path bad format"));
    EXPECT_EQ(failures[3].diagnostic, QByteArray("\nresource_name bad format"));
}

TEST(SyncParametersTest, ValuesComeDecodedFromTheParameterMap)
{
    const SyncParameters parameters = syncParameters(
        {{"service_host", "http://h"}, {"service_key", "k\xc3\xa9"}, {"other", "x"}});
    EXPECT_EQ(parameters.serviceHost, QStringLiteral("http://h"));
    EXPECT_EQ(parameters.serviceKey, QStringLiteral("k\u00e9"));
    EXPECT_TRUE(parameters.resourcePath.isEmpty());
    EXPECT_TRUE(parameters.resourceName.isEmpty());
}

TEST(SyncParametersTest, LayoutJoinsLocalAndRemoteNamesAlike)
{
    const struct
    {
        const char* path;
        const char* name;
        const char* folder;
        const char* file;
        const char* url;
    } cases[] = {
        {"", "", "/data/k1", "/data/k1", "http://h:81/base/userdata/k1"},
        {"", "a.txt", "/data/k1", "/data/k1/a.txt", "http://h:81/base/userdata/k1/a.txt"},
        {"docs/img", "", "/data/k1/docs/img", "/data/k1/docs/img",
         "http://h:81/base/userdata/k1/docs/img"},
        {"docs", "R&D 1.txt", "/data/k1/docs", "/data/k1/docs/R&D 1.txt",
         "http://h:81/base/userdata/k1/docs/R%26D%201.txt"},
        // An absolute path stays below the key folder: the names are joined, never resolved.
        {"/etc", "passwd", "/data/k1//etc", "/data/k1//etc/passwd",
         "http://h:81/base/userdata/k1/etc/passwd"},
    };
    for (const auto& c : cases) {
        const StorageLayout layout =
            storageLayout({QStringLiteral("http://h:81/base"), QStringLiteral("k1"),
                           QString::fromUtf8(c.path), QString::fromUtf8(c.name)},
                          QStringLiteral("/data"));
        EXPECT_EQ(layout.keyFolder, QStringLiteral("/data/k1"));
        EXPECT_EQ(layout.folder, QString::fromUtf8(c.folder));
        EXPECT_EQ(layout.file, QString::fromUtf8(c.file));
        EXPECT_EQ(layout.partialFile, QString::fromUtf8(c.file) + QStringLiteral(".partial"));
        EXPECT_EQ(layout.remoteUrl.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url));
    }
}

TEST(LocalListingTest, Hrefs)
{
    const struct
    {
        const char* base;
        const char* name;
        bool folder;
        const char* href;
    } cases[] = {{"/k1", ".", true, "/k1/"},
                 {"/k1/docs", "a.txt", false, "/k1/docs/a.txt"},
                 {"/k1/docs", "img", true, "/k1/docs/img/"},
                 {"/k1", "R&D <1>.txt", false, "/k1/R%26D%20%3C1%3E.txt"},
                 {"/k1/a b", "c%d", true, "/k1/a%20b/c%25d/"},
                 {"", "a.txt", false, "a.txt"},
                 {"", ".", true, "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(listingHref(QString::fromUtf8(c.base), QString::fromUtf8(c.name), c.folder),
                  QString::fromUtf8(c.href))
            << c.name;
}

TEST(LocalListingTest, BasePathDropsTheStorageRootText)
{
    EXPECT_EQ(listingBasePath(QStringLiteral("/data/root/k1/docs/"), QStringLiteral("/data/root")),
              QStringLiteral("/k1/docs"));
    EXPECT_EQ(listingBasePath(QStringLiteral("/data/root/k1"), QStringLiteral("/data/root")),
              QStringLiteral("/k1"));
    // Every occurrence goes, case-sensitively.
    EXPECT_EQ(listingBasePath(QStringLiteral("/r/k/r/x"), QStringLiteral("/r")),
              QStringLiteral("/k/x"));
    EXPECT_EQ(listingBasePath(QStringLiteral("/R/k"), QStringLiteral("/r")),
              QStringLiteral("/R/k"));
}

TEST(LocalListingTest, ResponseElements)
{
    const QRegularExpression uuid(QStringLiteral(
        "xmlns:b=\"urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/\""));
    const QDateTime modified(QDate(2015, 6, 22), QTime(10, 26, 44), Qt::UTC);
    const QString document =
        QString::fromUtf8(multistatus({{QStringLiteral("/k/a.txt"), modified, false, 5, true},
                                       {QStringLiteral("/k/"), modified, true, 4096, false}}));
    EXPECT_EQ(document.count(uuid), 2) << document.toStdString();
    EXPECT_EQ(QString(document).replace(uuid, QStringLiteral("U")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                             "<d:multistatus xmlns:d=\"DAV:\" xmlns:a=\"urn:tavesk:storage\">"
                             "<d:response><d:href>/k/a.txt</d:href><d:propstat><d:prop>"
                             "<d:getlastmodified U b:dt=\"dateTime.rfc1123\">Mon, 22 Jun 2015 "
                             "10:26:44 GMT</d:getlastmodified><d:getcontentlength>5"
                             "</d:getcontentlength><d:resourcetype></d:resourcetype>"
                             "<d:getcontenttype></d:getcontenttype></d:prop>"
                             "<d:status>HTTP/1.1 200 Ok</d:status></d:propstat></d:response>"
                             "<d:response><d:href>/k/</d:href><d:propstat><d:prop>"
                             "<d:getlastmodified U b:dt=\"dateTime.rfc1123\">Mon, 22 Jun 2015 "
                             "10:26:44 GMT</d:getlastmodified><d:resourcetype><d:collection/>"
                             "</d:resourcetype></d:prop><d:status>HTTP/1.1 404 Not Found"
                             "</d:status></d:propstat></d:response></d:multistatus>"));
}

class LocalStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        root = QDir(temporary.path()).canonicalPath() + QStringLiteral("/DataLocation");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/k1/docs/img")));
    }

    static QStringList hrefs(const QByteArray& document)
    {
        QStringList found;
        const QRegularExpression href(QStringLiteral("<d:href>([^<]*)</d:href>"));
        auto matches = href.globalMatch(QString::fromUtf8(document));
        while (matches.hasNext())
            found << matches.next().captured(1);
        return found;
    }

    QTemporaryDir temporary;
    QString root;
};

TEST_F(LocalStorageTest, ListingOfAFolderWithAFileAndASubfolder)
{
    writeFile(root + QStringLiteral("/k1/docs/a.txt"), "12345");
    writeFile(root + QStringLiteral("/k1/docs/.hidden"), "x");
    const QByteArray document = localListing(root + QStringLiteral("/k1/docs"), root);
    EXPECT_TRUE(
        document.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:multistatus "
                            "xmlns:d=\"DAV:\" xmlns:a=\""));
    EXPECT_TRUE(document.endsWith("</d:response></d:multistatus>"));
    EXPECT_FALSE(document.contains('\n'));
    EXPECT_EQ(hrefs(document),
              (QStringList{QStringLiteral("/k1/docs/"), QStringLiteral("/k1/docs/a.txt"),
                           QStringLiteral("/k1/docs/img/")}));
    EXPECT_TRUE(document.contains("/k1/docs/a.txt</d:href><d:propstat><d:prop><d:getlastmodified"));
    EXPECT_TRUE(document.contains("<d:getcontentlength>5</d:getcontentlength>"));
    EXPECT_EQ(document.count("<d:collection/>"), 2);
    EXPECT_EQ(document.count("HTTP/1.1 200 Ok"), 3);
    const QString modified =
        httpDate(QFileInfo(root + QStringLiteral("/k1/docs/a.txt")).lastModified());
    EXPECT_TRUE(document.contains(">" + modified.toUtf8() + "</d:getlastmodified>"))
        << modified.toStdString();
}

TEST_F(LocalStorageTest, EmptyKeyFolderListsItselfOnly)
{
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/k2")));
    const QByteArray document = localListing(root + QStringLiteral("/k2"), root);
    EXPECT_EQ(hrefs(document), QStringList{QStringLiteral("/k2/")});
    EXPECT_TRUE(document.contains("<d:collection/>"));
}

TEST_F(LocalStorageTest, NamesAreEncodedAndListingsDifferOnlyInUuids)
{
    writeFile(root + QStringLiteral("/k1/R&D.txt"), "");
    writeFile(root + QStringLiteral("/k1/b.txt"), "");
    const QByteArray first = localListing(root + QStringLiteral("/k1"), root);
    const QByteArray second = localListing(root + QStringLiteral("/k1"), root);
    EXPECT_TRUE(first.contains("<d:href>/k1/R%26D.txt</d:href>"));
    const QRegularExpression uuid(QStringLiteral("urn:uuid:([0-9a-f-]{36})/"));
    QSet<QString> seen;
    for (const QByteArray& document : {first, second}) {
        auto matches = uuid.globalMatch(QString::fromUtf8(document));
        while (matches.hasNext())
            seen.insert(matches.next().captured(1));
    }
    EXPECT_EQ(seen.size(), 8);  // ".", "docs", "R&D.txt", "b.txt", in each listing
    EXPECT_NE(first, second);
    EXPECT_EQ(QString::fromUtf8(first).replace(uuid, QString()),
              QString::fromUtf8(second).replace(uuid, QString()));
}

TEST_F(LocalStorageTest, RemoveTreeTakesEverythingListed)
{
    writeFile(root + QStringLiteral("/k1/docs/a.txt"), "a");
    writeFile(root + QStringLiteral("/k1/docs/img/b.png"), "b");
    removeTree(QDir(root + QStringLiteral("/k1")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/k1")));
    EXPECT_TRUE(QFileInfo::exists(root));
}

TEST_F(LocalStorageTest, RemoveTreeLeavesHiddenFilesAndTheFoldersAboveThem)
{
    writeFile(root + QStringLiteral("/k1/docs/img/.keep"), "k");
    writeFile(root + QStringLiteral("/k1/docs/a.txt"), "a");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/k1/other")));
    removeTree(QDir(root + QStringLiteral("/k1")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/k1/docs/img/.keep")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/k1/docs/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/k1/other")));
}

TEST_F(LocalStorageTest, RemoveTreeNeverFollowsLinks)
{
    const QString outside = temporary.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    writeFile(outside + QStringLiteral("/sub/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/k1/docs/link")));
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/keep.txt"), root + QStringLiteral("/k1/filelink")));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/k3")));

    removeTree(QDir(root + QStringLiteral("/k1")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/k1")));
    // The given folder itself is a link: only the link goes.
    removeTree(QDir(root + QStringLiteral("/k3")));
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/k3")).isSymLink());

    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/sub/keep.txt")));
}

}  // namespace
