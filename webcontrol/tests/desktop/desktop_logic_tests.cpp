#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstdlib>

#include "desktop/EnvironmentValues.h"
#include "desktop/SecretValues.h"
#include "desktop/StorageLocations.h"
#include "desktop/TaveskUrl.h"
#include "desktop/ZoomSteps.h"

using framix::desktop::LocationSources;

namespace {

LocationSources fakeSources(const QMap<QString, QString>& environment)
{
    const QMap<QStandardPaths::StandardLocation, QString> folders = {
        {QStandardPaths::DesktopLocation, QStringLiteral("/std/desktop")},
        {QStandardPaths::DocumentsLocation, QStringLiteral("/std/documents")},
        {QStandardPaths::PicturesLocation, QStringLiteral("/std/pictures")},
        {QStandardPaths::FontsLocation, QStringLiteral("/std/fonts")},
        {QStandardPaths::ApplicationsLocation, QStringLiteral("/std/apps")},
        {QStandardPaths::MusicLocation, QStringLiteral("/std/music")},
        {QStandardPaths::MoviesLocation, QStringLiteral("/std/movies")},
        {QStandardPaths::TempLocation, QStringLiteral("/std/temp")},
        {QStandardPaths::HomeLocation, QStringLiteral("/std/home")},
        {QStandardPaths::DataLocation, QStringLiteral("/std/data")},
        {QStandardPaths::CacheLocation, QStringLiteral("/std/cache")},
    };
    return {[environment](const QString& name) { return environment.value(name); },
            [folders](QStandardPaths::StandardLocation kind) { return folders.value(kind); }};
}

TEST(StorageLocationTest, NamesMapToFoldersAndOverrides)
{
    struct Case
    {
        const char* name;
        QMap<QString, QString> environment;
        const char* expected;
    };
    const Case cases[] = {
        {"DesktopLocation", {}, "/std/desktop"},
        {"DocumentsLocation", {}, "/std/documents"},
        {"DocumentsLocation", {{"TAVESK_DOCUMENTS_LOCATION", "/mine/docs"}}, "/mine/docs"},
        {"DocumentsLocation", {{"TAVESK_DOCUMENTS_LOCATION", ""}}, "/std/documents"},
        {"PublicationsLocation", {}, "/std/documents/publications"},
        {"PublicationsLocation",
         {{"TAVESK_DOCUMENTS_LOCATION", "/mine/docs"}},
         "/std/documents/publications"},
        {"PublicationsLocation", {{"TAVESK_PUBLICATIONS_LOCATION", "/mine/pub"}}, "/mine/pub"},
        {"PicturesLocation", {{"TAVESK_PICTURES_LOCATION", ""}}, "/std/pictures"},
        {"PicturesLocation", {{"TAVESK_PICTURES_LOCATION", "/mine/pics"}}, "/mine/pics"},
        {"SettingsLocation", {}, ""},
        {"SettingsLocation", {{"TAVESK_SETTINGS_LOCATION", "/mine/settings"}}, "/mine/settings"},
        {"FontsLocation", {}, "/std/fonts"},
        {"ApplicationsLocation", {}, "/std/apps"},
        {"MusicLocation", {}, "/std/music"},
        {"MoviesLocation", {}, "/std/movies"},
        {"TempLocation", {}, "/std/temp"},
        {"HomeLocation", {}, "/std/home"},
        {"DataLocation", {}, "/std/data"},
        {"CacheLocation", {}, "/std/cache"},
        {"documentslocation", {{"TAVESK_DOCUMENTS_LOCATION", "/mine/docs"}}, "/std/desktop"},
        {"", {}, "/std/desktop"},
        {"DataLocation ", {}, "/std/desktop"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            framix::desktop::rawLocation(QString::fromUtf8(c.name), fakeSources(c.environment)),
            QString::fromUtf8(c.expected))
            << "name [" << c.name << "]";
    }
}

TEST(StorageLocationTest, ExistingFolderBecomesCanonical)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString real = QDir(temp.path()).canonicalPath() + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = temp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(real, link));

    EXPECT_EQ(framix::desktop::finishedLocation(link + QStringLiteral("/")), real);
    EXPECT_EQ(framix::desktop::finishedLocation(temp.path() + QStringLiteral("/real/../real/.")),
              real);
}

TEST(StorageLocationTest, MissingFolderKeptAsWrittenAndNotCreated)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString missing = temp.path() + QStringLiteral("/docs/../publications");
    EXPECT_EQ(framix::desktop::finishedLocation(missing), missing);
    EXPECT_FALSE(QDir(temp.path() + QStringLiteral("/publications")).exists());

    EXPECT_EQ(framix::desktop::finishedLocation(QStringLiteral("D:\\Data\\Docs\\")),
              QStringLiteral("D:/Data/Docs/"));
    EXPECT_EQ(framix::desktop::finishedLocation(QString()), QString());
}

TEST(SecretValueTest, SecretNamesAreRecognisedInAnyCase)
{
    const struct
    {
        const char* name;
        bool secret;
    } cases[] = {
        {"tavesk.settings.proxy.password", true},
        {"TAVESK.SETTINGS.PROXY.PASSWORD", true},
        {"DB_PASSWORD", true},
        {"password", true},
        {"my_passwd", true},
        {"CLIENT_SECRET", true},
        {"GitHub_Token", true},
        {"tokens", true},
        {"API_KEY", true},
        {"DB_PASS", true},
        {"PASS", true},
        {"AUTH_HEADER", true},
        {"PRIVATE_KEY", true},
        {"CREDENTIALS", true},
        {"aws_credential_file", true},
        {"SESSION_COOKIE", true},
        {"Cookie", true},
        {"XDG_SESSION_ID", true},
        {"private", true},
        {"tavesk.settings.proxy.username", false},
        {"tavesk.settings.proxy.host", false},
        {"TAVESK_DOCUMENTS_LOCATION", false},
        {"HTTP_PROXY", false},
        {"HOME", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framix::desktop::isSecretName(QString::fromUtf8(c.name)), c.secret) << c.name;
}

TEST(SecretValueTest, OnlyNonEmptySecretsAreMasked)
{
    const QString masked =
        framix::desktop::loggableValue(QStringLiteral("API_TOKEN"), QStringLiteral("abc"));
    EXPECT_FALSE(masked.contains(QStringLiteral("abc")));
    EXPECT_EQ(masked, framix::desktop::loggableValue(QStringLiteral("API_TOKEN"),
                                                     QStringLiteral("a much longer token value")));
    EXPECT_EQ(framix::desktop::loggableValue(QStringLiteral("API_TOKEN"), QString()), QString());
    EXPECT_EQ(framix::desktop::loggableValue(QStringLiteral("HOME"), QStringLiteral("/home/me")),
              QStringLiteral("/home/me"));
}

TEST(SecretValueTest, UserInformationOfUrlsIsMaskedWhateverTheName)
{
    const struct
    {
        const char* value;
        const char* logged;
    } cases[] = {
        {"http://user:password@proxy:8080", "http://********@proxy:8080"},
        {"https://token@example.org/path?q=a@b", "https://********@example.org/path?q=a@b"},
        {"http://user:p@ss@proxy:3128/", "http://********@proxy:3128/"},
        {"socks5h://u:p@h1,http://x:y@h2", "socks5h://********@h1,http://********@h2"},
        {"ftp://a:b@h list HTTP://c:d@e", "ftp://********@h list HTTP://********@e"},
        {"http://proxy:8080", "http://proxy:8080"},
        {"http://example.org/a@b", "http://example.org/a@b"},
        {"someone@example.org", "someone@example.org"},
        {"/home/me", "/home/me"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framix::desktop::loggableValue(QStringLiteral("HTTP_PROXY"),
                                                 QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.logged))
            << c.value;
    }
}

TEST(ZoomStepTest, ZoomOutStopsAtTheMinimum)
{
    double factor = framix::desktop::defaultZoom;
    int steps = 0;
    for (int i = 0; i < 20; ++i) {
        const double next = framix::desktop::zoomedOut(factor);
        if (next == factor)
            break;
        EXPECT_NEAR(factor - next, framix::desktop::zoomStep, 1e-9);
        factor = next;
        ++steps;
    }
    EXPECT_EQ(steps, 7);
    EXPECT_NEAR(factor, framix::desktop::minimumZoom, 1e-9);
    EXPECT_GT(factor, 0.0);
    EXPECT_EQ(framix::desktop::zoomedOut(0.35), 0.35);
}

TEST(ZoomStepTest, ZoomInHasNoUpperLimit)
{
    double factor = framix::desktop::defaultZoom;
    for (int i = 0; i < 50; ++i)
        factor = framix::desktop::zoomedIn(factor);
    EXPECT_NEAR(factor, 6.0, 1e-9);
}

TEST(TaveskUrlTest, LinksMapIntoTheUserFolders)
{
    const framix::desktop::UserFolders folders{QStringLiteral("/home/me/Documents"),
                                               QStringLiteral("/home/me/Pictures"),
                                               QStringLiteral("C:/Users/me/Publications")};
    const struct
    {
        const char* link;
        const char* expected;
    } cases[] = {
        {"tavesk:/pictures/a b.png", "file:///home/me/Pictures/a%20b.png"},
        {"tavesk:/pictures/a%20b.png", "file:///home/me/Pictures/a%20b.png"},
        {"tavesk:/documents/sub/x.txt", "file:///home/me/Documents/sub/x.txt"},
        {"tavesk:/publications/p.pdf", "file:///C:/Users/me/Publications/p.pdf"},
        {"tavesk:/documents/", "file:///home/me/Documents/"},
        {"tavesk:/other/x", "file:///"},
        {"tavesk:/Pictures/x.png", "file:///"},
        {"tavesk:/pictures", "file:///"},
        // Dot segments are resolved; a link stays in its own folder or is refused.
        {"tavesk:/documents/sub/../x.txt", "file:///home/me/Documents/x.txt"},
        {"tavesk:/documents/./sub//x.txt", "file:///home/me/Documents/sub/x.txt"},
        {"tavesk:/documents/../../../../etc/passwd", "file:///"},
        {"tavesk:/documents/%2e%2e/%2E%2E/etc/passwd", "file:///"},
        {"tavesk:/documents/..\\..\\etc\\passwd", "file:///"},
        {"tavesk:/documents/sub/..%5c..%5C../etc/passwd", "file:///"},
        {"tavesk:/documents/sub\\x.txt", "file:///home/me/Documents/sub/x.txt"},
        {"tavesk:/pictures/../documents/x.txt", "file:///"},
        {"tavesk:/documents/..", "file:///"},
        {"tavesk:/documents/a%00b", "file:///"},
        // What was escaped twice is a name, never a step up; "#" and "?" are part of the name.
        {"tavesk:/documents/%252e%252e/%252e%252e/etc",
         "file:///home/me/Documents/%252e%252e/%252e%252e/etc"},
        {"tavesk:/documents/x%23y%3Fz.pdf", "file:///home/me/Documents/x%23y%3Fz.pdf"},
    };
    for (const auto& c : cases) {
        const QUrl link(QString::fromUtf8(c.link), QUrl::TolerantMode);
        EXPECT_EQ(framix::desktop::taveskFileUrl(link, folders).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.expected))
            << c.link;
    }
    EXPECT_EQ(
        framix::desktop::taveskFileUrl(QUrl(QStringLiteral("tavesk:/pictures/a b.png")), folders)
            .toLocalFile(),
        QStringLiteral("/home/me/Pictures/a b.png"));
    EXPECT_EQ(framix::desktop::taveskFileUrl(
                  QUrl(QStringLiteral("tavesk:/documents/%252e%252e/x%23y")), folders)
                  .toLocalFile(),
              QStringLiteral("/home/me/Documents/%2e%2e/x#y"));
    // A folder that is not known would put the link's path at the root.
    EXPECT_EQ(framix::desktop::taveskFileUrl(QUrl(QStringLiteral("tavesk:/documents/etc/passwd")),
                                             {QString(), QString(), QString()}),
              QUrl(QStringLiteral("file:///")));
}

TEST(EnvironmentValueTest, ReadsFullUnicodeValuesAndTreatsEmptyAsUnset)
{
    const QString value = QString::fromUtf8(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xE4\xB8\xAD");
    ASSERT_EQ(setenv("FRAMIX_TEST_UNICODE", value.toUtf8().constData(), 1), 0);
    ASSERT_EQ(setenv("FRAMIX_TEST_EMPTY", "", 1), 0);
    unsetenv("FRAMIX_TEST_UNSET");

    EXPECT_EQ(framix::desktop::readEnvironmentValue(QStringLiteral("FRAMIX_TEST_UNICODE")), value);
    EXPECT_EQ(framix::desktop::readEnvironmentValue(QStringLiteral("FRAMIX_TEST_EMPTY")),
              QString());
    EXPECT_EQ(framix::desktop::readEnvironmentValue(QStringLiteral("FRAMIX_TEST_UNSET")),
              QString());
    // Up to its zero byte the name would be that of another, set variable.
    EXPECT_EQ(framix::desktop::readEnvironmentValue(QStringLiteral("FRAMIX_TEST_UNICODE") +
                                                    QChar(0) + QStringLiteral("_OTHER")),
              QString());
}

}  // namespace
