/*
 * Checks that the curl command lines written for debugging hand data and URL to curl as plain
 * text, whatever shell characters they hold. The lines are run by a real /bin/sh, with a small
 * script in place of curl that records its arguments. The test reads the record back and compares
 * it with the expected calls, and looks for a marker file that exists only if some of the text was
 * run as a command. The cases run one by one first, then all together in one script.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Printers.h"
#include "request/DebugOutput.h"

extern char** environ;

namespace {

// A blank in HOST shows whether the variable stays quoted.
const QByteArray kHost("http://127.0.0.1:9/replay root");
const QByteArray kPid("4242");
// Holds the number from kPid: the command line reaches the shell with a variable in this place,
// which the environment set in run() fills in.
const QByteArray kOutput("/tmp/fmx_curl_4242.out");

// Records every argument it gets, with its length, so the test sees exactly what the shell passed.
const char kFakeCurl[] =
    "#!/bin/sh\n"
    "printf 'call %d\\n' \"$#\" >> \"$RECORD\"\n"
    "for a in \"$@\"; do printf '%d:%s\\n' \"${#a}\" \"$a\" >> \"$RECORD\"; done\n";

using Call = QList<QByteArray>;

// Runs the replay lines with /bin/sh in a folder of their own, with the recording curl first on
// PATH, the way the debug script is run: one line per request, each after a line break.
class CurlReplay
{
public:
    CurlReplay()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QFile curl(path("bin/curl"));
        if (curl.open(QIODevice::WriteOnly))
            curl.write(kFakeCurl);
        // Must be closed before the first run: the text has to be on disk, and Linux refuses to
        // execute a file that is still open for writing.
        curl.close();
        curl.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool valid() const { return dir_.isValid(); }
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // The script changes into this folder first, so a "touch pwned" that got executed would leave
    // its file here.
    bool markerExists() const { return QFile::exists(path("pwned")); }

    // Returns the shell's exit status, or -1 when the script could not be written, the shell did
    // not start or it was ended by a signal. A failed change of folder gives 99.
    int run(const QList<QByteArray>& lines) const
    {
        QByteArray script = "cd " + shellWord(QFile::encodeName(dir_.path())) + " || exit 99\n";
        for (const QByteArray& line : lines)
            script += "\n" + line;
        QFile file(path("fmx_curl_request.sh"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return -1;
        file.close();

        const QByteArray scriptPath = QFile::encodeName(file.fileName());
        // The folder with the recording curl comes first, so it hides an installed one; the system
        // folders stay for tools such as touch, without which the marker could never appear.
        const QByteArray pathVariable = "PATH=" + QFile::encodeName(path("bin")) + ":/usr/bin:/bin";
        const QByteArray record = "RECORD=" + QFile::encodeName(path("record"));
        const QByteArray host = "HOST=" + kHost;
        const QByteArray pid = "PID=" + kPid;
        const char* argv[] = {"/bin/sh", scriptPath.constData(), nullptr};
        // This is the whole environment, nothing is inherited. LC_ALL=C makes the shell count
        // ${#a} in bytes, which the lengths read back in calls() rely on, also for invalid UTF-8.
        const char* envp[] = {pathVariable.constData(), record.constData(), host.constData(),
                              pid.constData(),          "LC_ALL=C",         nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv),
                        const_cast<char**>(envp)) != 0)
            return -1;
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // The calls the fake curl recorded; an entry "<corrupt>" when the record cannot be read back.
    QList<Call> calls() const
    {
        QFile file(path("record"));
        QList<Call> result;
        // No record means that curl was never called, which is an empty list and not a corrupt
        // one.
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QByteArray data = file.readAll();
        int pos = 0;
        while (pos < data.size()) {
            const int end = data.indexOf('\n', pos);
            const QByteArray header = data.mid(pos, end - pos);
            if (end < 0 || !header.startsWith("call "))
                return result << Call{"<corrupt>"};
            pos = end + 1;
            const int count = header.mid(5).toInt();
            Call call;
            for (int i = 0; i < count; ++i) {
                // The length in front lets an argument hold line feeds and colons of its own. For
                // "10:--data-raw" the ten bytes after the colon are taken, the byte after them
                // must be a line feed, and reading goes on behind it, at colon + 2 + 10.
                const int colon = data.indexOf(':', pos);
                bool ok = false;
                const int length = data.mid(pos, colon - pos).toInt(&ok);
                // The bounds are tested before at() reads the byte, so a record that was cut short
                // ends as "<corrupt>".
                if (colon < 0 || !ok || colon + 1 + length >= data.size() ||
                    data.at(colon + 1 + length) != '\n')
                    return result << Call{"<corrupt>"};
                call << data.mid(colon + 1, length);
                pos = colon + 2 + length;
            }
            result << call;
        }
        return result;
    }

private:
    // Inside single quotes only the quote itself is special: it is closed, written as \' and
    // opened again, so it's becomes 'it'\''s'.
    static QByteArray shellWord(QByteArray text) { return "'" + text.replace('\'', "'\\''") + "'"; }

    QTemporaryDir dir_;
};

// The six arguments of one replayed request. Host and URL form a single one, so the blank in kHost
// would split it if the quotes were missing.
Call expectedCall(const QByteArray& data, const QByteArray& url)
{
    return Call{"--data-raw", data, "--url", kHost + url, "-o", kOutput};
}

struct ReplayCase
{
    const char* label;
    QByteArray data;
    QByteArray url;
    QByteArray curlData;  // what curl must get as its data
    QByteArray curlUrl;   // what curl must get after the host
};

void PrintTo(const ReplayCase& c, std::ostream* out)
{
    *out << c.label;
}

// Takes the size because the texts go on after a zero byte, where a plain conversion would stop.
QByteArray raw(const char* text, int size)
{
    return QByteArray(text, size);
}

// 29 bytes repeated 1500 times make 43500, well below the 128 KiB that Linux allows for one
// argument.
const QByteArray kLong = QByteArray("'$(touch pwned)`touch pwned`\"").repeated(1500);

// In the data a line feed arrives as a backslash and an "n", while a carriage return stays as it
// is; in the URL both stay. Data and URL end at their first zero byte. The rest must arrive byte
// for byte, including a leading "@" or "-".
const ReplayCase kCases[] = {
    {"plain", "a=1&b=2", "/app/Doc/list", "a=1&b=2", "/app/Doc/list"},
    {"empty", "", "", "", ""},
    {"singleQuotes", "it's 'x'", "/app/x/q/'", "it's 'x'", "/app/x/q/'"},
    {"closeQuoteAndRun", "'; touch pwned; '", "/app/x'; touch pwned; '", "'; touch pwned; '",
     "/app/x'; touch pwned; '"},
    {"doubleQuotesAndSubstitution", "\"$(touch pwned)\"", "/app/\"$(touch pwned)\"",
     "\"$(touch pwned)\"", "/app/\"$(touch pwned)\""},
    {"backticks", "`touch pwned`", "/app/`touch pwned`", "`touch pwned`", "/app/`touch pwned`"},
    {"variablesStayLiteral", "$HOST ${PID} $PATH", "/app/$PID", "$HOST ${PID} $PATH", "/app/$PID"},
    {"lineFeedsInData", "a=1\n$(touch pwned)\ntouch pwned\n", "/app/x",
     "a=1\\n$(touch pwned)\\ntouch pwned\\n", "/app/x"},
    {"crlfInData", "a=1\r\ntouch pwned\r\n", "/app/x", "a=1\r\\ntouch pwned\r\\n", "/app/x"},
    {"lineBreaksInUrl", "", "/app/x'\ntouch pwned\r\n'", "", "/app/x'\ntouch pwned\r\n'"},
    {"backslashes", "a\\'b\\", "/app/\\'\\", "a\\'b\\", "/app/\\'\\"},
    {"dataNamingAFile", "@/etc/passwd", "/app/x", "@/etc/passwd", "/app/x"},
    {"optionLikeTexts", "-K/etc/passwd", " -o /tmp/pwned", "-K/etc/passwd", " -o /tmp/pwned"},
    {"zeroBytesCut", raw("a\0'; touch pwned", 16), raw("/app/x\0'; touch pwned", 21), "a",
     "/app/x"},
    {"invalidUtf8", "\xff\xfe'\xc3", "/app/\xc3\x28'", "\xff\xfe'\xc3", "/app/\xc3\x28'"},
    {"veryLong", kLong, kLong, kLong, kLong},
};

class CurlCommandTest : public testing::TestWithParam<ReplayCase>
{
};

TEST_P(CurlCommandTest, ShellPassesLiteralTextsToCurl)
{
    const ReplayCase& c = GetParam();
    const QByteArray line = framix::request::curlCommandLine(c.data, c.url);
    // A line feed in the URL is kept inside the quotes, so only the other cases must fit on one
    // line.
    if (!c.url.contains('\n')) {
        EXPECT_FALSE(line.contains('\n'));
    }

    CurlReplay replay;
    ASSERT_TRUE(replay.valid());
    EXPECT_EQ(replay.run({line}), 0);
    EXPECT_FALSE(replay.markerExists());
    // Comparing the whole list also catches a second call of curl or an argument split in two.
    EXPECT_EQ(replay.calls(), QList<Call>{expectedCall(c.curlData, c.curlUrl)});
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, CurlCommandTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                             return std::string(info.param.label);
                         });

// The script file collects one line per request: no request may spill into the next one.
TEST(CurlCommandScript, EveryLineReplaysItsOwnRequest)
{
    QList<QByteArray> lines;
    QList<Call> expected;
    // All cases share one script here, so a quote left open by one line would swallow the next and
    // change the list of calls.
    for (const ReplayCase& c : kCases) {
        lines << framix::request::curlCommandLine(c.data, c.url);
        expected << expectedCall(c.curlData, c.curlUrl);
    }
    CurlReplay replay;
    ASSERT_TRUE(replay.valid());
    // The status is that of the last line alone; the other lines are covered by the recorded
    // calls.
    EXPECT_EQ(replay.run(lines), 0);
    EXPECT_FALSE(replay.markerExists());
    EXPECT_EQ(replay.calls(), expected);
}

}  // namespace
