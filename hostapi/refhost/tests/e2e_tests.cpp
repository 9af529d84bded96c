// End-to-end tests of the installed product: the launcher starts the reference host, which loads
// the plug-in and a test page; the page reports its checks as host messages on standard output.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The installation folder, fixed when the tests are built. The launcher lies directly in it, the
// host and its settings file in bin below it.
const QString prefix = QStringLiteral(REFHOST_E2E_PREFIX);

// What one run left behind. The initial values describe a program that never started, so a test
// that asserts finished catches that case too.
struct Outcome
{
    bool finished = false;
    int status = -1;
    QStringList lines;
    QString errors;

    QStringList messages(const QString& kind) const
    {
        // The kind becomes part of a regular expression unescaped, so it must be plain text. The
        // pattern is anchored at the start: "fail" picks "message: fail:..." but not a message
        // that mentions the word later on.
        return lines.filter(QRegularExpression(QStringLiteral("^message: ") + kind + ':'));
    }
};

// Each test has its own home folder for data, cache and configuration. The settings file is
// different: it lies in the installed product and is shared, so tests that write it must not run
// at the same time against one installation.
class ProductTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no host runs without a
    // usable home folder.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    QString databaseFile() const
    {
        // The first part follows XDG_DATA_HOME as environment() sets it; the two below it are the
        // organisation and application names that the host gives Qt in its main function.
        return home.filePath(QStringLiteral("data/Tavesk/tavesk/documents.sqlite"));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // The host lets this variable override its settings, so one inherited from the shell would
        // make tests take a picture they did not ask for.
        env.remove(QStringLiteral("TAVESK_HOST_SCREENSHOT"));
        // Windows of other tests on a shared display could take the focus, and with it the
        // active window that full screen acts on; an offscreen display belongs to the host alone.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The host's settings file, in the folder the launcher starts it from.
    void writeSettings(const QByteArray& text)
    {
        // Truncating drops what an earlier test wrote, so an empty text really leaves no settings.
        // A failed open ends this helper but not the calling test, which runs on already marked as
        // failed.
        QFile file(prefix + QStringLiteral("/bin/startup.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Runs a program to its end and collects its exit code and both output streams. With no folder
    // given, it starts in the test's home folder, away from the installation.
    Outcome run(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& env, const QString& folder = QString())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.isEmpty() ? home.path() : folder);
        process.start(program, arguments);
        Outcome outcome;
        // A program that cannot be started leaves finished false and the status at -1, with the
        // reason in errors.
        if (!process.waitForStarted(10000)) {
            outcome.errors = process.errorString();
            return outcome;
        }
        // This limit lies above the 50000 ms that the tests give the host, so a stuck page is
        // normally ended by the host's own limit and its output can still be shown.
        outcome.finished = process.waitForFinished(90000);
        if (!outcome.finished)
            process.kill();
        // After a kill, this waits for the process to be gone before its exit code and output are
        // read; for a process that has already ended it returns at once.
        process.waitForFinished(5000);
        outcome.status = process.exitCode();
        // Skipping empty parts drops the one after the final newline, which the version check
        // needs when it counts a single line.
        outcome.lines = QString::fromUtf8(process.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        outcome.errors = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    Outcome runLauncher(const QProcessEnvironment& env, const QStringList& options = {})
    {
        return run(prefix + QStringLiteral("/tavesk"), options, env);
    }

    // Every named check passed and none failed; the run ended by quitting.
    static void expectPassed(const Outcome& outcome, const QStringList& names)
    {
        // A failed assertion here leaves this function, not the calling test, which then goes on
        // with its remaining checks.
        ASSERT_TRUE(outcome.finished) << outcome.errors.toStdString();
        EXPECT_EQ(outcome.status, 0) << outcome.errors.toStdString();
        // Comparing with an empty list, not checking a count, makes a failure print the messages
        // themselves.
        EXPECT_EQ(outcome.messages(QStringLiteral("fail")), QStringList())
            << outcome.lines.join('\n').toStdString();
        for (const QString& name : names) {
            // The comparison covers the whole line: for "bars-hidden" it must be exactly "message:
            // pass:name/bars-hidden/". The order of the names does not matter.
            EXPECT_TRUE(outcome.lines.contains(QStringLiteral("message: pass:name/%1/").arg(name)))
                << name.toStdString() << " not passed:\n"
                << outcome.lines.join('\n').toStdString() << "\n"
                << outcome.errors.toStdString();
        }
        // A page that stopped halfway could have no failures to report, so its closing message
        // must be there, and just once.
        EXPECT_EQ(outcome.messages(QStringLiteral("done")).size(), 1);
    }

    QTemporaryDir home;
};

TEST_F(ProductTest, HostRequestsTravelThroughTheControlToTheDatabase)
{
    // The exit_after entry is a fallback: a host ended by its time limit exits with 124, and
    // expectPassed then fails because it wants 0.
    writeSettings("[host]\npage=e2e/road.html\nexit_after=50000\n[options]\nISO_Language=de\n");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("AUTO_BACKUP"), QStringLiteral("NO"));
    // Hands over the folder in which this test expects the database, worked out without asking the
    // host.
    env.insert(QStringLiteral("E2E_DATA_FOLDER"), QFileInfo(databaseFile()).absolutePath());
    const Outcome outcome = runLauncher(env);
    expectPassed(outcome,
                 {"language", "launcher-environment", "data-folder", "get-reaches-host",
                  "post-form-data", "host-exception-reply", "host-exception-not-yet-signalled",
                  "host-exception-signalled", "seeded-documents", "document-saved-and-read"});

    // The page's document went into the host's database file, in its data folder.
    ASSERT_TRUE(QFile::exists(databaseFile()));
    {
        // The connection has its own name so that it does not become Qt's default one. The scope
        // ends the database object and the query before the connection is removed, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "e2e");
        db.setDatabaseName(databaseFile());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(
            query.exec(QStringLiteral("SELECT body FROM document WHERE title = 'E2E note'")));
        // A query stands before its first row until next() is called; a false result here would
        // mean that the page's document was not stored.
        ASSERT_TRUE(query.next());
        // The comma has a meaning in parameter text, and the ampersand, plus, percent sign and
        // line break have one in form encoding, so this body shows that encoding and decoding
        // agree along the whole way.
        EXPECT_EQ(query.value(0).toString(),
                  QStringLiteral("first, second\nthird & fourth + 100% / done"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e"));
}

TEST_F(ProductTest, HostMessagesWaitUntilThePageIsReady)
{
    // A repeated key adds a message instead of replacing the last. "first" comes twice to show
    // that equal messages are not merged, and the comma in the last one does not split it.
    writeSettings(
        "[host]\npage=e2e/messages.html\nexit_after=50000\n"
        "message=first\nmessage=second\nmessage=first\nmessage=third, with comma\n");
    expectPassed(runLauncher(environment()), {"held-until-ready", "not-delivered-inside-the-call",
                                              "delivered-once-in-order", "messages-after-ready"});
}

TEST_F(ProductTest, DebugModeRunsTheDebugHostWithTheControlTracing)
{
    writeSettings(
        "[host]\npage=e2e/messages.html\nexit_after=50000\n"
        "message=first\nmessage=second\nmessage=third, with comma\n");
    QProcessEnvironment env = environment();
    // With the inherited variable gone, tracing in the plug-in can come only from the launcher's
    // --debug option.
    env.remove(QStringLiteral("FMX_DEBUG"));
    const Outcome outcome = runLauncher(env, {QStringLiteral("--debug")});
    expectPassed(outcome, {"held-until-ready", "delivered-once-in-order"});
    // The launcher names the Windows program; on this platform it starts bin/code.
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("code.exe startup.ini")))
        << outcome.errors.toStdString();
    // The launcher's FMX_DEBUG reached the plug-in inside the host.
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("[dbg] Framix::load: ")))
        << outcome.errors.toStdString();
}

TEST_F(ProductTest, FullScreenHidesAndShowsTheButtonBars)
{
    writeSettings("[host]\npage=e2e/fullscreen.html\nexit_after=50000\n");
    expectPassed(runLauncher(environment()),
                 {"bars-shown-at-start", "enter-full-screen", "bars-hidden", "leave-full-screen",
                  "bars-shown-again"});
}

TEST_F(ProductTest, DemoApplicationShowsItsDocuments)
{
    // An empty file leaves the default page and no time limit, so a host that does not quit by
    // itself is stopped by the limit in run().
    writeSettings("");
    QProcessEnvironment env = environment();
    const QString picture = home.filePath(QStringLiteral("demo.png"));
    env.insert(QStringLiteral("TAVESK_HOST_SCREENSHOT"), picture);
    const Outcome outcome = runLauncher(env);
    ASSERT_TRUE(outcome.finished) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.status, 0);
    // The home folder is new, so the count covers just the seeded documents; changing their number
    // means changing this text too.
    EXPECT_TRUE(outcome.lines.contains(QStringLiteral("message: ready:documents/4/")))
        << outcome.lines.join('\n').toStdString() << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.lines.contains(QStringLiteral("screenshot: ") + picture));
    // A missing or unreadable picture gives a null image of width and height 0, so the size checks
    // cover that as well.
    const QImage image(picture);
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 500);
}

// The host on its own: command-line overrides, its time limit and its refusals.
TEST_F(ProductTest, HostCommandLine)
{
    const QString host = prefix + QStringLiteral("/bin/tavesk");
    // The control finds its pages below the folder the host runs in.
    const QString folder = prefix + QStringLiteral("/bin");

    const Outcome overridden = run(
        host,
        {QStringLiteral("--page"), QStringLiteral("e2e/messages.html"), QStringLiteral("--message"),
         QStringLiteral("first"), QStringLiteral("--message"), QStringLiteral("second"),
         QStringLiteral("--message"), QStringLiteral("third, with comma"),
         QStringLiteral("--exit-after"), QStringLiteral("50000")},
        environment(), folder);
    expectPassed(overridden, {"held-until-ready", "delivered-once-in-order"});

    const Outcome timedOut = run(host,
                                 {QStringLiteral("--page"), QStringLiteral("e2e/idle.html"),
                                  QStringLiteral("--exit-after"), QStringLiteral("1500")},
                                 environment(), folder);
    ASSERT_TRUE(timedOut.finished);
    // Status 124 tells a run ended by its time limit from one that the page ended, which gives 0.
    EXPECT_EQ(timedOut.status, 124);

    const Outcome refused =
        run(host, {QStringLiteral("--colour"), QStringLiteral("red")}, environment(), folder);
    ASSERT_TRUE(refused.finished);
    // Bad arguments are refused before the application object is made: the reason and the usage
    // text go to standard error and the status is 2.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("unknown option --colour")));

    // Started from another folder, the host still finds its pages below its own; a page it
    // cannot find is named on standard error.
    const Outcome elsewhere = run(
        host,
        {QStringLiteral("--page"), QStringLiteral("e2e/messages.html"), QStringLiteral("--message"),
         QStringLiteral("first"), QStringLiteral("--message"), QStringLiteral("second"),
         QStringLiteral("--message"), QStringLiteral("third, with comma"),
         QStringLiteral("--exit-after"), QStringLiteral("50000")},
        environment(), home.path());
    expectPassed(elsewhere, {"held-until-ready", "delivered-once-in-order"});
    const Outcome missing = run(host,
                                {QStringLiteral("--page"), QStringLiteral("e2e/absent.html"),
                                 QStringLiteral("--exit-after"), QStringLiteral("3000")},
                                environment(), home.path());
    // The full path in the message shows that the page was looked for below the host's folder,
    // although this run started in the home folder.
    EXPECT_TRUE(missing.errors.contains(
        QStringLiteral(
            "fmx: the page %1/js/e2e/absent.html cannot be loaded: there is no such file")
            .arg(folder)))
        << missing.errors.toStdString();

    // In developer mode a script the engine rejects is named on standard error with its line.
    const Outcome broken =
        run(host,
            {QStringLiteral("--dev"), QStringLiteral("--page"), QStringLiteral("e2e/broken.html"),
             QStringLiteral("--exit-after"), QStringLiteral("4000")},
            environment(), folder);
    EXPECT_TRUE(broken.errors.contains(QStringLiteral("SyntaxError")))
        << broken.errors.toStdString();
    EXPECT_TRUE(broken.errors.contains(QStringLiteral("e2e/broken.html")))
        << broken.errors.toStdString();

    // Help and version end at once, without a window, on standard output, even where no display
    // can be reached.
    QProcessEnvironment headless = environment();
    // With no display variable left and the xcb platform requested, making a QApplication would
    // abort the process. Status 0 therefore shows that both options are answered before that
    // point.
    headless.remove(QStringLiteral("DISPLAY"));
    headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
    headless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const Outcome help = run(host, {QStringLiteral("--help")}, headless, home.path());
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.lines.join('\n').contains(QStringLiteral("--exit-after <MS>")))
        << help.lines.join('\n').toStdString();
    EXPECT_TRUE(help.lines.join('\n').contains(QStringLiteral("--dev")));
    const Outcome version = run(host, {QStringLiteral("--version")}, headless, home.path());
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.status, 0);
    // Asserted, not just expected, because first() below needs a non-empty list.
    ASSERT_EQ(version.lines.size(), 1);
    // Three numeric parts are required: "tavesk 1.2.3" matches, while "tavesk 1.2" and "tavesk
    // 1.2.3-beta" do not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tavesk \\d+\\.\\d+\\.\\d+$"))
                    .match(version.lines.first())
                    .hasMatch())
        << version.lines.first().toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt's SQL classes load their drivers as plug-ins and expect an application object, so it is
    // made before the tests run and lives until they end.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
