// The x86_64 Windows launcher under wine64, from a temporary installation whose bin folder holds a
// small Windows program that records its command line, folder and environment.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "Record.h"
#include "TempDir.h"

namespace tavesk::testing {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// Wine maps drive Z: to the root of the file system by default, so /tmp/x becomes Z:\tmp\x. The
// path has to be absolute for this to hold.
std::string windowsPath(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Cuts at every single space and ignores quotes, so it suits only command lines whose arguments
// hold no spaces. "node.exe app.js" gives two words; an empty line gives one empty word.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::string::size_type start = 0;
    for (std::string::size_type space; (space = line.find(' ', start)) != std::string::npos;
         start = space + 1) {
        result.push_back(line.substr(start, space - start));
    }
    result.push_back(line.substr(start));
    return result;
}

// Gives each test its own installation in a temporary folder, with the real launcher at the top
// and one recording program copied under the three names the launcher may start. Which copy ran
// shows only in the recorded path. The folder name holds a space, so each launch also covers that
// case.
class WineLauncher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = root.path() / "Tavesk App";
        work = root.path() / "work";
        recordFile = root.path() / "record.txt";
        // copy_file creates no folders, so the whole tree has to exist first.
        fs::create_directories(app / "bin" / "quellbox");
        fs::create_directories(work);
        fs::copy_file(WIN_LAUNCHER, app / "tavesk.exe");
        for (const char* child : {"bin/tavesk.exe", "bin/code.exe", "bin/quellbox/node.exe"}) {
            fs::copy_file(WIN_RECORD_CHILD, app / child);
        }
    }

    // Runs a program under wine from the work folder with a fixed environment. Of the test's own
    // variables only HOME is passed on, so the machine's language or leftover settings cannot
    // change a result.
    ProcessResult wine(const std::vector<std::string>& args, const Env& extra = {})
    {
        const char* home = std::getenv("HOME");
        Env env = {{"PATH", "/usr/bin:/bin"},
                   {"HOME", home != nullptr ? home : root.path().string()},
                   {"WINEPREFIX", WINEPREFIX_DIR},
                   {"WINEDEBUG", "-all"},
                   {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                   {"LANG", "de_DE.UTF-8"},
                   {"RECORD_FILE", windowsPath(recordFile)}};
        // Applied last, so a case can replace a default: LANG=de_AT.UTF-8 takes the place of
        // de_DE.UTF-8.
        for (const auto& [name, value] : extra) {
            env[name] = value;
        }
        std::vector<std::string> argv = {WINE64};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, env, work, 60s);
    }

    ProcessResult launch(const std::vector<std::string>& args, const Env& extra = {})
    {
        // Without this, a record from an earlier launch could pass for this one's, and the tests
        // that expect no record would prove nothing.
        fs::remove(recordFile);
        std::vector<std::string> argv = {(app / "tavesk.exe").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return wine(argv, extra);
    }

    TempDir root;
    fs::path app;
    fs::path work;
    // Lies outside the installation, so a test may move the installation or delete its folders
    // without touching the record.
    fs::path recordFile;
};

struct WineCase
{
    const char* name;
    std::vector<std::string> args;
    Env extraEnv;
    std::string program;  // relative to the installation, Windows separators
    std::string commandLine;
    // Relative to the installation, like program.
    std::string directory;
    Env expectedEnv;  // an empty value: the variable must be absent
};

// Launches once per row and compares what the child recorded with the row. The first row, for
// example, passes no arguments and expects bin\tavesk.exe started in bin, German taken from LANG,
// and AUTO_BACKUP changed from NO to YES; the --quellbox row expects the inherited NO to survive.
TEST_F(WineLauncher, StartsThePlannedChild)
{
    // The launcher runs in this folder, so a relative name given to --open is expected as a full
    // path below it.
    const std::string w = windowsPath(work);
    // clang-format off
    const WineCase cases[] = {
        {"defaults, German from LANG, inherited AUTO_BACKUP replaced", {}, {{"AUTO_BACKUP", "NO"}},
         "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin", {{"AUTO_BACKUP", "YES"},
         {"DSC_Language", "German"}, {"Language", "German"}, {"FMX_DEBUG", ""}}},
        {"German as used in Austria is English", {}, {{"LANG", "de_AT.UTF-8"}}, "bin\\tavesk.exe",
         "tavesk.exe startup.ini", "bin", {{"DSC_Language", "English"}, {"Language", "English"}}},
        {"--debug", {"--debug", "--language", "pl"}, {}, "bin\\code.exe", "code.exe startup.ini",
         "bin", {{"FMX_DEBUG", "YES"}, {"FMX_DEBUG_CONSOLE", "YES"}, {"DSC_Language", "Polish"}}},
        {"--quellbox", {"--tavesk", "--quellbox"}, {{"AUTO_BACKUP", "NO"}},
         "bin\\quellbox\\node.exe", "node.exe app.js", "bin\\quellbox",
         {{"NODE_ENV", "production"}, {"AUTO_BACKUP", "NO"}, {"DSC_Language", ""}}},
        {"--open with a quoted path", {"--open", "C:/My Files/a.db", "--vant"}, {},
         "bin\\tavesk.exe", "tavesk.exe vant.ini", "bin",
         {{"tavesk_database", "C:\\My Files\\a.db"}, {"tavesk_database_autostart", "true"}}},
        {"empty --startup-activity removes the inherited variable", {"--startup-activity", ""},
         {{"STARTUP_ACTIVITY", "old"}}, "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin",
         {{"STARTUP_ACTIVITY", ""}}},
        // wine64 quotes its arguments as Windows programs do; each arrives whole.
        {"quotes in a file name keep --debug out", {"--open", "my\" --debug \"file.tdb"}, {},
         "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin",
         {{"tavesk_database", w + "\\my\" --debug \"file.tdb"}, {"FMX_DEBUG", ""}}},
        {"quotes in a file name keep --quellbox out",
         {"--open", "x\" --quellbox \"y.tdb", "--vant"}, {}, "bin\\tavesk.exe",
         "tavesk.exe vant.ini", "bin",
         {{"tavesk_database", w + "\\x\" --quellbox \"y.tdb"}, {"NODE_ENV", ""}}},
        {"a quote in a bare word", {"--open", "a\"b", "--tavesk"}, {}, "bin\\tavesk.exe",
         "tavesk.exe tavesk.ini", "bin", {{"tavesk_database", w + "\\a\"b"}}},
        {"two spaces in a file name are kept", {"--open", "C:/my  file.tdb"}, {},
         "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin",
         {{"tavesk_database", "C:\\my  file.tdb"}}},
        {"a leading space in a file name is kept", {"--open", " lead.tdb"}, {},
         "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin",
         {{"tavesk_database", w + "\\ lead.tdb"}}},
        {"backslashes before quotes are kept", {"--startup-activity", "a\\\" --vant \\", "--new"},
         {}, "bin\\tavesk.exe", "tavesk.exe startup.ini", "bin",
         {{"STARTUP_ACTIVITY", "a\\\" --vant \\"}, {"open_tavesk_database", "true"}}},
    };
    // clang-format on
    for (const WineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = launch(c.args, c.extraEnv);
        // A failed ASSERT leaves the whole test, so the rows after it are not run.
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // Read as soon as the launch returns, so the child must have finished writing by then. Not
        // const, because operator[] on its maps needs write access.
        std::optional<Record> record = readRecord(recordFile);
        ASSERT_TRUE(record.has_value()) << result.err;
        EXPECT_EQ(record->fields["exe"], windowsPath(app) + "\\" + c.program);
        EXPECT_EQ(record->fields["cwd"], windowsPath(app) + "\\" + c.directory);
        EXPECT_EQ(record->fields["cmdline"], c.commandLine);
        // The line above compares the raw command line, this one the arguments Windows parses from
        // it. words() is enough here, as no expected line holds a quoted argument.
        EXPECT_EQ(record->args, words(c.commandLine));
        EXPECT_EQ(record->env["RECORD_FILE"], windowsPath(recordFile)) << "inherited unchanged";
        for (const auto& [name, value] : c.expectedEnv) {
            // Absence needs count(): operator[] would add a missing name with an empty value, and
            // a variable that was never removed but set to nothing would look the same.
            if (value.empty()) {
                EXPECT_EQ(record->env.count(name), 0u) << name;
            } else {
                EXPECT_EQ(record->env[name], value) << name;
            }
        }
    }
}

// Covers a missing program first and then a missing bin folder. Both must end with status 1, and
// since launch() clears the old record, its absence shows that no child ran.
TEST_F(WineLauncher, FailuresEndWithStatusOne)
{
    // Without a display the failure box returns at once.
    fs::remove(app / "bin" / "tavesk.exe");
    ProcessResult result = launch({});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(readRecord(recordFile).has_value());

    fs::remove_all(app / "bin");
    result = launch({"--debug"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(readRecord(recordFile).has_value());
}

// Asking for help counts as success, so the status is 0 although no child leaves a record.
TEST_F(WineLauncher, UsageStartsNothing)
{
    const ProcessResult result = launch({"--help"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(readRecord(recordFile).has_value());
}

TEST_F(WineLauncher, PathsLongerThan260CharactersAreUsedWhole)
{
    // The launcher's own path is just over 260 characters while its bin folder still fits the
    // limit that the system's current directory has; the file to open is far longer.
    fs::path deep =
        root.path() / std::string(60, 'a') / std::string(60, 'b') / std::string(60, 'c');
    // Fills the path up to exactly 250 characters, the 1 being the separator. "Z:" and the three
    // folders add 185 to the root's length, so a root of 20 gives 205 and a pad of 44. The
    // launcher then lies at 250 + 11 = 261 characters, its bin folder at 254.
    const std::size_t pad = 250 - windowsPath(deep).size() - 1;
    deep /= std::string(pad, 'd');
    ASSERT_EQ(windowsPath(deep).size(), 250u);
    // Only the parent is made; the renamed installation itself becomes the last folder.
    fs::create_directories(deep.parent_path());
    fs::rename(app, deep);
    // launch() builds the launcher's path from this member, so it has to follow the move.
    app = deep;
    ASSERT_GT(windowsPath(app / "tavesk.exe").size(), 260u);
    std::string relative;
    // Five folders, p to t, of 60 characters and a slash each, plus "f.db", make 309 characters.
    // None of them is created, so the test covers how the path is passed on, not the opening of a
    // file.
    for (char c = 'p'; c < 'u'; ++c) {
        relative += std::string(60, c) + "/";
    }
    relative += "f.db";
    ASSERT_GT(windowsPath(work / relative).size(), 300u);

    const ProcessResult result = launch({"--open", relative});
    EXPECT_EQ(result.exitStatus, 0);
    std::optional<Record> record = readRecord(recordFile);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fields["exe"], windowsPath(app / "bin" / "tavesk.exe"));
    EXPECT_EQ(record->env["tavesk_database"], windowsPath(work / relative));
}

// Runs the probe directly under wine, with the file to inspect as its argument.
TEST_F(WineLauncher, ProgramCarriesTheIconGroup)
{
    fs::copy_file(WIN_RESOURCE_PROBE, root.path() / "probe.exe");
    EXPECT_EQ(
        wine({(root.path() / "probe.exe").string(), windowsPath(app / "tavesk.exe")}).exitStatus,
        0);
    // The probe returns 1 only when the file loaded but holds no such icon; a failed load gives 3.
    // Expecting exactly 1 shows that the success above depends on the icon.
    EXPECT_EQ(wine({(root.path() / "probe.exe").string(), windowsPath(app / "bin" / "code.exe")})
                  .exitStatus,
              1)
        << "a program without the icon must be told apart";
}

}  // namespace
}  // namespace tavesk::testing
