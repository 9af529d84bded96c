// Folders, environment, language, folder choice and URL opening, called from a real page.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebFrame>
#include <cstdlib>

#include "ControlFixture.h"

namespace {

// Collects the debug lines written while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString& text) { lines().append(text); });
    }
    ~DebugCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    QtMessageHandler previous_;
};

// Receives the URLs handed to the desktop.
class UrlReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class FramixDesktopTest : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_TRUE(folders.isValid());
        for (const char* name : {"TAVESK_DOCUMENTS_LOCATION", "TAVESK_PUBLICATIONS_LOCATION",
                                 "TAVESK_PICTURES_LOCATION", "TAVESK_SETTINGS_LOCATION"})
            unsetenv(name);
        ASSERT_NE(createControl(), nullptr);
        ASSERT_TRUE(fillAndWait());
    }

    void TearDown() override
    {
        for (const char* name : {"TAVESK_DOCUMENTS_LOCATION", "TAVESK_PUBLICATIONS_LOCATION",
                                 "TAVESK_PICTURES_LOCATION", "TAVESK_SETTINGS_LOCATION"})
            unsetenv(name);
        ControlFixture::TearDown();
    }

    QString call(const QString& expression) { return js(expression).toString(); }

    QString location(const char* name)
    {
        return call(QStringLiteral("fmx.storageLocation('%1')").arg(QLatin1String(name)));
    }

    QString makeFolder(const QString& name)
    {
        const QString path = QDir(folders.path()).canonicalPath() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir folders;
};

TEST_F(FramixDesktopTest, StorageLocationsFollowOverridesAndCanonicalPaths)
{
    const QString documents = makeFolder(QStringLiteral("docs"));
    ASSERT_TRUE(QFile::link(documents, folders.path() + QStringLiteral("/docs-link")));
    const QString publications = folders.path() + QStringLiteral("/not/there");
    setenv("TAVESK_DOCUMENTS_LOCATION",
           (folders.path() + QStringLiteral("/docs-link/")).toUtf8().constData(), 1);
    setenv("TAVESK_PUBLICATIONS_LOCATION", publications.toUtf8().constData(), 1);
    setenv("TAVESK_PICTURES_LOCATION", "", 1);

    EXPECT_EQ(location("DocumentsLocation"), documents);
    EXPECT_EQ(location("PublicationsLocation"), publications);
    EXPECT_FALSE(QDir(publications).exists());

    const auto standard = [](QStandardPaths::StandardLocation kind) {
        const QString path = QStandardPaths::writableLocation(kind);
        const QString canonical = QDir(path).canonicalPath();
        return canonical.isEmpty() ? path : canonical;
    };
    EXPECT_EQ(location("PicturesLocation"), standard(QStandardPaths::PicturesLocation));
    EXPECT_EQ(location("TempLocation"), standard(QStandardPaths::TempLocation));
    EXPECT_EQ(location("documentslocation"), standard(QStandardPaths::DesktopLocation));
    EXPECT_EQ(location(""), standard(QStandardPaths::DesktopLocation));
    EXPECT_EQ(location("SettingsLocation"), QString());
    setenv("TAVESK_SETTINGS_LOCATION", "C:\\Tavesk\\Settings", 1);
    EXPECT_EQ(location("SettingsLocation"), QStringLiteral("C:/Tavesk/Settings"));
}

TEST_F(FramixDesktopTest, PublicationsFallBackBelowTheDocumentsFolderWithoutCreatingIt)
{
    // A home of our own, so that the standard documents folder is known and has no publications.
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const QString ownHome = makeFolder(QStringLiteral("home"));
    qputenv("HOME", ownHome.toUtf8());
    qputenv("XDG_CONFIG_HOME", (ownHome + QStringLiteral("/.config")).toUtf8());

    const QString result = location("PublicationsLocation");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    qputenv("HOME", home);
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);

    EXPECT_TRUE(documents.startsWith(ownHome)) << documents.toStdString();
    EXPECT_EQ(result, documents + QStringLiteral("/publications"));
    EXPECT_FALSE(QDir(result).exists());
}

TEST_F(FramixDesktopTest, EnvironmentValuesReachTheScriptButSecretsStayOutOfTheLog)
{
    const QByteArray unicode =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xE4\xB8\xAD";
    setenv("FRAMIX_TEST_TEXT", unicode.constData(), 1);
    setenv("FRAMIX_API_TOKEN", "s3cr3t-value", 1);
    setenv("tavesk.settings.proxy.password", "hunter2", 1);
    unsetenv("FRAMIX_TEST_UNSET");

    DebugCapture capture;
    EXPECT_EQ(call("fmx.environmentValue('FRAMIX_TEST_TEXT')"), QString::fromUtf8(unicode));
    EXPECT_EQ(call("fmx.environmentValue('FRAMIX_API_TOKEN')"), QStringLiteral("s3cr3t-value"));
    EXPECT_EQ(call("fmx.environmentValue('tavesk.settings.proxy.password')"),
              QStringLiteral("hunter2"));
    EXPECT_EQ(call("fmx.environmentValue('FRAMIX_TEST_UNSET')"), QString());

    const QString log = DebugCapture::lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("fmx::environmentValue(FRAMIX_TEST_TEXT):[%1]")
                                 .arg(QString::fromUtf8(unicode))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("fmx::environmentValue(FRAMIX_API_TOKEN):[")));
    EXPECT_TRUE(log.contains(QStringLiteral("fmx::environmentValue(FRAMIX_TEST_UNSET):[]")));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2")));
    unsetenv("FRAMIX_API_TOKEN");
    unsetenv("tavesk.settings.proxy.password");
}

TEST_F(FramixDesktopTest, EnvironmentLogLineKeepsKeysCookiesAndUrlPasswordsOut)
{
    const struct
    {
        const char* name;
        const char* value;
        const char* secret;
    } variables[] = {
        {"FRAMIX_API_KEY", "key-0001", "key-0001"},
        {"FRAMIX_DB_PASS", "pass-0002", "pass-0002"},
        {"FRAMIX_AUTH_HEADER", "Bearer tok-0003", "tok-0003"},
        {"FRAMIX_PRIVATE_KEY", "-----BEGIN-0004", "BEGIN-0004"},
        {"FRAMIX_CREDENTIALS", "cred-0005", "cred-0005"},
        {"FRAMIX_SESSION_COOKIE", "sid=0006", "sid=0006"},
        {"FRAMIX_HTTP_PROXY", "http://me:pw-0007@proxy:3128", "pw-0007"},
    };
    for (const auto& variable : variables)
        setenv(variable.name, variable.value, 1);
    DebugCapture capture;
    for (const auto& variable : variables) {
        EXPECT_EQ(call(QStringLiteral("fmx.environmentValue('%1')").arg(variable.name)),
                  QString::fromUtf8(variable.value));
    }
    const QString log = DebugCapture::lines().join(QLatin1Char('\n'));
    for (const auto& variable : variables) {
        EXPECT_TRUE(log.contains(QStringLiteral("fmx::environmentValue(%1):[").arg(variable.name)))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String(variable.secret))) << log.toStdString();
        unsetenv(variable.name);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("@proxy:3128]"))) << log.toStdString();
}

TEST_F(FramixDesktopTest, CurrentLanguageAnswersAndMarksThePageReady)
{
    kadro::Option::set("ISO_Language", "pl");
    control->message("held one");
    control->message("held two");
    const auto messages = [this] { return log().filter(QRegularExpression("^message:")); };
    EXPECT_EQ(messages(), QStringList());

    EXPECT_EQ(call("fmx.currentLanguage()"), QStringLiteral("pl"));
    EXPECT_EQ(messages(), QStringList({"message:held one", "message:held two"}));
}

TEST_F(FramixDesktopTest, FolderChooserGivesTheChosenFolderOrNothing)
{
    const QString start = makeFolder(QStringLiteral("start"));
    const QString chosen = makeFolder(QStringLiteral("start/chosen"));
    QString seenCaption;
    const auto answer = [&](bool accept) {
        QTimer::singleShot(200, [&, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seenCaption = dialog->windowTitle();
            if (accept) {
                dialog->setDirectory(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
    };

    answer(true);
    EXPECT_EQ(call(QStringLiteral("fmx.getDirectory('Pick a folder', '%1')").arg(start)), chosen);
    EXPECT_EQ(seenCaption, QStringLiteral("Pick a folder"));

    answer(false);
    EXPECT_EQ(call(QStringLiteral("fmx.getDirectory('Pick again', '%1')").arg(start)), QString());
    EXPECT_EQ(seenCaption, QStringLiteral("Pick again"));
}

TEST_F(FramixDesktopTest, FolderChooserRefusesAStartFolderHoldingAZeroByte)
{
    const QString start = makeFolder(QStringLiteral("start"));
    bool dialogShown = false;
    QTimer refuse;
    QObject::connect(&refuse, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    refuse.start(50);
    EXPECT_EQ(call(QStringLiteral("fmx.getDirectory('Pick', '%1\\u0000/elsewhere')").arg(start)),
              QString());
    refuse.stop();
    EXPECT_FALSE(dialogShown);
}

TEST_F(FramixDesktopTest, OpenUrlInBrowserMapsTaveskLinksAndPassesOthersOn)
{
    const QString pictures = makeFolder(QStringLiteral("pics"));
    setenv("TAVESK_PICTURES_LOCATION", pictures.toUtf8().constData(), 1);
    UrlReceiver receiver;
    for (const char* scheme : {"file", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &receiver, "open");

    const struct
    {
        QString link;
        QUrl expected;
    } cases[] = {
        {QStringLiteral("tavesk:/pictures/a b.png"),
         QUrl::fromLocalFile(pictures + QStringLiteral("/a b.png"))},
        {QStringLiteral("tavesk:/other/x"), QUrl(QStringLiteral("file:///"))},
        // A link that leaves its folder is refused like one that names no folder.
        {QStringLiteral("tavesk:/pictures/../../../../etc/passwd"),
         QUrl(QStringLiteral("file:///"))},
        {QStringLiteral("tavesk:/pictures/%2e%2e/%2E%2E/etc/passwd"),
         QUrl(QStringLiteral("file:///"))},
        {QStringLiteral("https://example.org/a?b=c#d"),
         QUrl(QStringLiteral("https://example.org/a?b=c#d"))},
        {QStringLiteral("mailto:someone@example.org"),
         QUrl(QStringLiteral("mailto:someone@example.org"))},
    };
    for (const auto& c : cases) {
        receiver.opened.clear();
        EXPECT_EQ(call(QStringLiteral("fmx.openUrlInBrowser('%1')").arg(c.link)),
                  QStringLiteral("{}"));
        ASSERT_EQ(receiver.opened.size(), 1) << c.link.toStdString();
        EXPECT_EQ(receiver.opened.first(), c.expected) << c.link.toStdString();
    }

    receiver.opened.clear();
    // A URL that cannot be parsed, of a scheme nobody handles here, is refused by the desktop.
    EXPECT_EQ(call("fmx.openUrlInBrowser('ftp://[example.org/')"),
              QStringLiteral("{\"error\":\"url cannot be opened\"}"));
    EXPECT_TRUE(receiver.opened.isEmpty());

    for (const char* scheme : {"file", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

}  // namespace

#include "FramixDesktopTest.moc"
