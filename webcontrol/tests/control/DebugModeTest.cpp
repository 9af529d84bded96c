// FMX_DEBUG: diagnostics, the access-log line and the debug files in /tmp.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "ControlFixture.h"

namespace {

// Both paths are fixed, so the tests in this file share them; leftovers from an earlier test are
// removed before a file is expected to be present or absent.
const QString resultFile = QStringLiteral("/tmp/fmxresult.xml");
const QString curlScript = QStringLiteral("/tmp/fmx_curl_request.sh");

// Gives a marker text instead of an empty array when the file cannot be opened, so a comparison
// can tell an absent file from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True when group and others have no permission bit at all and the owner can read and write. Mode
// 0600 passes and 0640 fails on ReadGroup; the owner's execute bit is not looked at.
bool ownerOnly(const QString& path)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    return (permissions & others) == 0 && permissions.testFlag(QFile::ReadOwner) &&
           permissions.testFlag(QFile::WriteOwner);
}

class DebugMode : public ControlFixture
{
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so that everything created from there on finds the variable
        // in the environment.
        qputenv("FMX_DEBUG", "");  // present, whatever its value
        QFile::remove(resultFile);
        QFile::remove(curlScript);
        ControlFixture::SetUp();
        // Echoes the name it was evaluated for, so a reply shows which controller and action the
        // URL became. The accented letter takes two bytes in UTF-8, which makes byte and character
        // counts differ.
        kadro::Property::registerHandler("Echo::*", [](kadro::Property&, const kadro::String& e) {
            kadro::String reply("<r>caf\xc3\xa9 ");
            reply += e;
            reply += "</r>";
            return reply;
        });
    }

    void TearDown() override
    {
        // The base class goes first so that its teardown still runs with the variable set.
        ControlFixture::TearDown();
        qunsetenv("FMX_DEBUG");
        QFile::remove(resultFile);
        QFile::remove(curlScript);
    }

    // Brings the control to the state where the page has reported itself ready and nothing is
    // queued. It returns void because ASSERT_TRUE requires that.
    void ready()
    {
        createControl();
        ASSERT_TRUE(fillAndWait());
        js("fmx.loadFinished()");
        drain();
    }
};

// Capturing starts after ready(), which keeps messages from loading out of the list. The PUT is
// logged too, with a size of 0 because no handler result is produced for it.
TEST_F(DebugMode, AccessLogLineForEveryRequest)
{
    ready();
    MessageCapture capture;
    js("fmx.ajax('GET', '/app/Echo/get/id/7', '', '')");
    js("fmx.ajax('PUT', '/app/Echo/put', '', '')");
    // The captured groups are the method, the URL and the reply size in bytes. Weekday, date, time
    // and zone offset are checked by shape only, and the space before the closing quote is part of
    // the format.
    const QRegularExpression line(
        QStringLiteral("^\\[dbg\\] fmxj - - \\[ \\w{3}, \\d{2} \\w{3} \\d{4} \\d{2}:\\d{2}:\\d{2} "
                       "[+-]\\d{4} \\] \"(\\w+) (\\S+) HTTP/1\\.1 \" (\\d+)$"));
    QStringList logged;
    // Messages that do not match are skipped, but each matching one is kept in order, so a line
    // logged twice would fail the comparison.
    for (const QString& message : capture.messages()) {
        const QRegularExpressionMatch match = line.match(message);
        if (match.hasMatch())
            logged << match.captured(1) + ' ' + match.captured(2) + ' ' + match.captured(3);
    }
    // The reply "<r>café Echo::getAction</r>" is 28 bytes in UTF-8 (27 characters).
    EXPECT_EQ(logged, QStringList({"GET /app/Echo/get/id/7 28", "PUT /app/Echo/put 0"}));
    EXPECT_TRUE(capture.contains("[dbg] Framix::route: result: 28 bytes"));
}

TEST_F(DebugMode, ResultAndReplayFilesAfterEachEvaluatedRequestOnly)
{
    ready();
    js("fmx.ajax('GET', '/app/Echo/get/id/7', 'a=1', '')");
    EXPECT_EQ(contents(resultFile), QByteArray("<r>caf\xc3\xa9 Echo::getAction</r>"));
    EXPECT_TRUE(ownerOnly(resultFile));
    const QByteArray script = contents(curlScript);
    // An entry begins with its newline and contains no other, so the newline count equals the
    // number of recorded requests.
    EXPECT_EQ(script.count('\n'), 1);
    EXPECT_TRUE(script.startsWith("\ncurl ")) << script.toStdString();
    EXPECT_TRUE(ownerOnly(curlScript));

    // The second request replaces the result file but adds to the script: the newline count goes
    // from 1 to 2.
    js("fmx.ajax('POST', '/app/Echo/post', 'b=2', '')");
    EXPECT_EQ(contents(resultFile), QByteArray("<r>caf\xc3\xa9 Echo::postAction</r>"));
    EXPECT_EQ(contents(curlScript).count('\n'), 2);

    // Messages to the host and other methods evaluate nothing and write nothing.
    const QByteArray before = contents(curlScript);
    js("fmx.ajax('POST', '/app/ControlContext/select/id/5', '', '')");
    js("fmx.ajax('DELETE', '/app/Echo/remove', '', '')");
    EXPECT_EQ(contents(resultFile), QByteArray("<r>caf\xc3\xa9 Echo::postAction</r>"));
    EXPECT_EQ(contents(curlScript), before);
}

TEST_F(DebugMode, ReplayScriptPassesHostileTextToCurlLiterally)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // This file comes into being only if the shell executes one of the embedded touch commands.
    const QString canary = tools.path() + "/canary";
    const QString argsFile = tools.path() + "/args";
    {
        QFile fake(tools.path() + "/curl");
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        // Writes one argument per line, so text that the shell split at a space would show up as
        // additional lines.
        fake.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$ARGS_FILE\"\n");
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ready();
    // Combines both forms of command substitution, both quote characters, a backslash, a newline,
    // a variable and a command separator.
    const QString data =
        QStringLiteral("a=1&x=$(touch %1)&y=`touch %1`&q='\"\\\nsecond line $HOME ;touch %1")
            .arg(canary);
    const QString url = QStringLiteral("/app/Echo/get/n/it's$(touch %1)").arg(canary);
    js(QStringLiteral("fmx.ajax('GET', %1, %2, '')").arg(jsString(url), jsString(data)));
    ASSERT_NE(contents(curlScript), QByteArray("<missing>"));

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The temporary folder comes first in PATH, so the script's plain "curl" resolves to the
    // recorder.
    environment.insert("PATH", tools.path() + ':' + environment.value("PATH"));
    // The script leaves HOST and PID to its environment: HOST becomes the start of the URL, and
    // PID 4711 gives the output name /tmp/fmx_curl_4711.out.
    environment.insert("HOST", "http://127.0.0.1:8080");
    environment.insert("PID", "4711");
    environment.insert("ARGS_FILE", argsFile);
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {curlScript});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    EXPECT_FALSE(QFileInfo::exists(canary));
    // A newline in the data reaches curl as the two characters backslash and n, which is how an
    // entry stays on one line.
    QString expectedData = data;
    expectedData.replace('\n', "\\n");
    EXPECT_EQ(QString::fromUtf8(contents(argsFile)).split('\n', Qt::SkipEmptyParts),
              QStringList({"--data-raw", expectedData, "--url", "http://127.0.0.1:8080" + url, "-o",
                           "/tmp/fmx_curl_4711.out"}));
}

// With symbolic links at both debug paths, the request must still return its reply while the link
// target keeps its content. TearDown removes the links themselves, not the target.
TEST_F(DebugMode, PlantedLinksAreNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString victim = elsewhere.path() + "/victim";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QFile::link(victim, resultFile));
    ASSERT_TRUE(QFile::link(victim, curlScript));
    ready();
    EXPECT_EQ(js("fmx.ajax('GET', '/app/Echo/get', '', '')").toString(),
              QStringLiteral("<r>caf\u00e9 Echo::getAction</r>"));
    EXPECT_EQ(contents(victim), QByteArray("precious"));
}

// Capturing starts before the control exists so that the load trace is included. A message sent
// before the page is ready is traced with >> when held and << when released; one sent later has
// neither mark.
TEST_F(DebugMode, TraceLinesOfLoadingAndHostMessages)
{
    MessageCapture capture;
    createControl();
    control->message("early");
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished()");
    control->message("late");
    js("fmx.ajax('GET', '/app/NoAction', '', '')");
    drain();
    const QString page = QStringLiteral("%1/page.html").arg(pageFolder());
    for (const QString& expected :
         {"[dbg] Framix::load: " + page, QStringLiteral("[dbg] ctx-message(page.html): >>early"),
          QStringLiteral("[dbg] Framix::ctx-message: <<early"),
          QStringLiteral("[dbg] ctx-message(page.html): late"),
          QStringLiteral("[dev] Framix::parseUrl: no controller/action")})
        EXPECT_TRUE(capture.contains(expected)) << expected.toStdString();
}

using QuietMode = ControlFixture;

// This fixture does not clear the debug files itself, so the test removes them first; otherwise a
// leftover would look like a file written without FMX_DEBUG.
TEST_F(QuietMode, WithoutDebugNoTraceAndNoFiles)
{
    QFile::remove(resultFile);
    QFile::remove(curlScript);
    kadro::Property::registerHandler("Echo::*",
                                     [](kadro::Property&, const kadro::String&) { return "x"; });
    MessageCapture capture;
    createControl();
    control->message("early");
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished(); fmx.ajax('GET', '/app/Echo/get', '', ''); fmx.ajax('GET', '/x', '', "
       "'')");
    drain();
    // Keeps only messages beginning with [dbg] or [dev]; other output is allowed here.
    const QStringList traces = capture.messages().filter(QRegularExpression("^\\[d(bg|ev)\\]"));
    EXPECT_EQ(traces, QStringList());
    EXPECT_FALSE(QFileInfo::exists(resultFile));
    EXPECT_FALSE(QFileInfo::exists(curlScript));
}

}  // namespace
