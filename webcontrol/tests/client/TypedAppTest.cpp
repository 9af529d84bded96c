// A typed app written from the page author's reference alone, compiled the way the reference says
// (tsc -p on the js folder, with the tsconfig.json shipped there) and run in a real control: every
// client call against the local store and a real WebDAV server, the errors an author meets, two
// cancels; and pages that fail, which must say so on standard error.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWebFrame>

#include "ClientPages.h"
#include "DocumentStore.h"
#include "ObjectModel.h"
#include "TransferFixture.h"

namespace {

// Tests fill config first and then call runApp, so SetUp ends without a control. Results come back
// only as text in hostMessages: the app reports each step there, and a message beginning with
// "finished:" marks its end.
class TypedApp : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        store = std::make_unique<refhost::DocumentStore>(work.filePath("documents.sqlite"));
        refhost::registerObjectModel(*store);
        // The handler ignores both arguments, so each name under Config:: is answered with the
        // whole config object as compact JSON. It reads config when it is called, which lets a
        // test assign it after SetUp, as long as that happens before the page asks.
        kadro::Property::registerHandler("Config::*", [this](kadro::Property&,
                                                             const kadro::String&) {
            return kadro::String(QJsonDocument(config).toJson(QJsonDocument::Compact).constData());
        });
        ASSERT_TRUE(installTypedApp(pageFolder()));
        // createControl overwrites the pointer without deleting what it held, so the fixture's own
        // control has to go first. The null keeps TearDown from deleting it a second time.
        delete control;
        control = nullptr;
    }

    void TearDown() override
    {
        // The store goes last, because the object model registered in SetUp was given a reference
        // to it.
        TransferFixture::TearDown();
        store.reset();
    }

    // Compiles the app as the reference says, runs it until it has finished (or for at most ms)
    // and gives its steps by name.
    QMap<QString, QString> runApp(int ms = 90000)
    {
        QProcess tsc;
        QElapsedTimer clock;
        clock.start();
        tsc.start(QStringLiteral(TSC_PROGRAM), {QStringLiteral("-p"), pageFolder()});
        // The checks here are EXPECT because googletest's ASSERT macros need a function that
        // returns void. After a failed compile the run therefore still goes on to load the page.
        EXPECT_TRUE(tsc.waitForFinished(120000));
        EXPECT_EQ(tsc.exitCode(), 0) << tsc.readAllStandardOutput().toStdString();
        std::printf("tsc -p js: %lld ms\n", static_cast<long long>(clock.elapsed()));
        createControl("typed/index.html");
        EXPECT_TRUE(fillAndWait());
        // The clock starts after the compile and the page load, so ms limits the app's own run
        // alone. Running out of time is no failure here: the steps reported so far are returned,
        // and the tests check for "finished:" themselves.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !said("finished:"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QMap<QString, QString> steps;
        // A name ends at the first slash, while the result runs to the last one. For example
        // "step:name/dav-404/result/rejected http 404: gone/" gives "dav-404" and "rejected http
        // 404: gone". A slash inside a result is expected as &#47; and is turned back below. A
        // step reported twice keeps its later result.
        const QRegularExpression step(QStringLiteral("^step:name/([^/]*)/result/(.*)/$"));
        for (const std::string& message : hostMessages) {
            const QRegularExpressionMatch found = step.match(QString::fromStdString(message));
            if (found.hasMatch())
                steps.insert(found.captured(1), found.captured(2).replace(QStringLiteral("&#47;"),
                                                                          QStringLiteral("/")));
        }
        return steps;
    }

    bool said(const std::string& beginning) const
    {
        for (const std::string& message : hostMessages) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test that never scans the rest of the message.
            if (message.rfind(beginning, 0) == 0)
                return true;
        }
        return false;
    }

    // Loads a page of the app's folder and gives what the control wrote to standard error.
    QString standardErrorWhileLoading(const QByteArray& page)
    {
        // The capture starts before the control exists, so that messages written while it is
        // created are caught too. It has to be ended by GetCapturedStderr below, since googletest
        // allows one capture of standard error at a time.
        testing::internal::CaptureStderr();
        createControl(page);
        control->fillData();
        // Polls the document's state instead of relying on a load signal, as the pages given here
        // are meant to fail. After ten seconds it gives up and returns whatever was written by
        // then.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() &&
               js(QStringLiteral("document.readyState")).toString() != QLatin1String("complete"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        drain();
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    }

    std::unique_ptr<refhost::DocumentStore> store;
    // What the page gets as its settings. The two tests that run the app fill in different keys
    // and expect different steps.
    QJsonObject config;
};

TEST_F(TypedApp, RunsEveryClientCallAndMeetsTheErrors)
{
    auto dav = startWebdav();
    auto slow = startServer({QStringLiteral("http")});
    ServerProcess edges;
    ASSERT_TRUE(dav && slow);
    ASSERT_TRUE(edges.start(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral(EDGE_SERVER), QStringLiteral("http")}));
    // Port 0 lets the system pick a free port. Closing the listener at once leaves a port number
    // where nothing answers, which the "server-down" step needs to get its network error.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    ASSERT_TRUE(QDir().mkpath(webdavRoot() + QStringLiteral("/userdata/app/notes")));
    config = {{"dav", QStringLiteral("http://127.0.0.1:%1").arg(dav->port())},
              {"slow", QStringLiteral("http://127.0.0.1:%1").arg(slow->port())},
              {"edges", QStringLiteral("http://127.0.0.1:%1").arg(edges.port())},
              {"refused", QStringLiteral("http://127.0.0.1:%1").arg(refusedPort)}};

    const QMap<QString, QString> steps = runApp();
    // A rejection reads "rejected", its kind, a status and the message. The status is the HTTP
    // code for the http kind and 0 for the others. Patterns without a closing $ leave the rest of
    // the message open.
    const QList<QPair<QString, QString>> expected{
        {"host-list", "^4 notes$"},
        {"host-save-get", "^same body$"},
        {"send", "^\\{\\}$"},
        {"bad-host-data", "^rejected host 0: .*must be a document number"},
        {"host-refused", "^rejected usage 0: a controller and an action are names"},
        {"local-list", "^page\\.pdf\\+$"},
        {"local-download-upload", "^transfer complete, transfer complete$"},
        {"dav-upload-list", "^1 found, progress 100$"},
        {"dav-download", "^transfer complete$"},
        {"dav-bytes", "^%PDF$"},
        {"dav-remove", "^removal complete, 0 left$"},
        {"dav-404", "^rejected http 404: "},
        {"server-down", "^rejected network 0: "},
        {"http-401", "^rejected http 401: "},
        {"cancel-download", "^rejected cancelled 0: "},
        {"cancel-upload", "^rejected cancelled 0: "}};
    for (const auto& entry : expected) {
        // A step that was never reported gives an empty string, which none of the patterns match,
        // so it fails here under its own name.
        EXPECT_TRUE(QRegularExpression(entry.second).match(steps.value(entry.first)).hasMatch())
            << entry.first.toStdString() << ": " << steps.value(entry.first).toStdString();
    }
    // Catches steps the table does not know, such as one added to the app without an entry here.
    // The failure lists the names that were reported.
    EXPECT_EQ(steps.size(), expected.size()) << QStringList(steps.keys()).join(',').toStdString();
    EXPECT_TRUE(said("finished:"));
    // The cancelled download left the local file as it was.
    EXPECT_TRUE(fileContents(storageRoot() + QStringLiteral("/app/notes/slow")).startsWith("%PDF"));
}

// A server that takes the connection and never answers: the transfer ends with the control's
// timeout, and the queue goes on.
TEST_F(TypedApp, StalledTransferEndsWithTheTimeoutItWasGiven)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    config = {{"stalled", QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort())}};
    const QMap<QString, QString> steps = runApp(20000);
    EXPECT_TRUE(steps.value(QStringLiteral("timeout")).startsWith("rejected timeout 0: "))
        << steps.value(QStringLiteral("timeout")).toStdString();
    // The default of 99 makes a missing step fail. Without it the empty string would convert to 0
    // and pass.
    EXPECT_LE(steps.value(QStringLiteral("timeout-seconds"), QStringLiteral("99")).toInt(), 3);
    EXPECT_TRUE(said("finished:"));
}

TEST_F(TypedApp, ScriptErrorsReachStandardErrorInDeveloperMode)
{
    // Set before the control is created and removed before the checks, so that later tests in this
    // process do not inherit it.
    qputenv("FMX_DEBUG_CONSOLE", "1");
    const QString output = standardErrorWhileLoading("typed/broken.html");
    qunsetenv("FMX_DEBUG_CONSOLE");
    EXPECT_TRUE(output.contains(QStringLiteral("SyntaxError"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("on line: 3"))) << output.toStdString();
    EXPECT_TRUE(output.contains(pageFolder() + QStringLiteral("/typed/broken.js")))
        << output.toStdString();
}

TEST_F(TypedApp, PagesThatCannotBeLoadedSaySoInEveryMode)
{
    struct Case
    {
        const char* page;
        const char* reason;
    };
    // The second case names the folder that holds the app's pages, so the path exists but is no
    // file. FMX_DEBUG_CONSOLE is not set here: these messages must not depend on it.
    for (const Case& c :
         {Case{"typed/absent.html", "there is no such file"}, Case{"typed", "it is a folder"}}) {
        const QString output = standardErrorWhileLoading(c.page);
        const QString path = pageFolder() + '/' + QString::fromUtf8(c.page);
        // Passing both texts to one arg call fills the places in a single pass, so a percent sign
        // in the path is not taken for a place marker.
        EXPECT_TRUE(output.contains(QStringLiteral("fmx: the page %1 cannot be loaded: %2\n")
                                        .arg(path, QString::fromUtf8(c.reason))))
            << output.toStdString();
        // The reader of the page gets the same reason as standard error, in the form path, colon,
        // reason.
        const QString shown = mainFrame()->toPlainText();
        EXPECT_TRUE(shown.contains(path + QStringLiteral(": ") + c.reason)) << shown.toStdString();
        // The message is no page of the application's: it gets no bridge.
        EXPECT_EQ(js(QStringLiteral("typeof fmx")).toString(), QStringLiteral("undefined"));
        // Each round needs a control of its own, and the null leaves nothing for TearDown to
        // delete after the last one.
        delete control;
        control = nullptr;
    }
}

}  // namespace
