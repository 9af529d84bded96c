// The Linux launcher started as a user would, from a temporary installation whose bin folder holds
// recording child programs.
#include <chrono>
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

// The launcher's complete standard error when the bin folder is absent. It is compared as a whole
// string, so spelling, line breaks and the empty line at the end all count.
const std::string kDirectoryBox =
    "Check Installation!\n"
    "Sorry,\n"
    "\\bin could not be found.\n"
    "Please reinstall the software or contact your System Admisistrator.\n"
    "The installation is expected to have a directory\n"
    "relative to this launcher, which cannot be found.\n\n";
// One text serves three failures: a child that is missing, not executable or a folder. It names
// tavesk.exe even though the installed file is bin/tavesk.
const std::string kStartBox =
    "Check Installation!\n"
    "Sorry,\n"
    "tavesk.exe could not be started.\n"
    "Please reinstall the software or contact your System Admisistrator.\n"
    "The installation is expected to have a wrapper/launcher in the bin/ directory\n"
    "relative to this launcher, which cannot be found or executed.\n\n";

// Sets the mode outright instead of relying on the source file's: fs::permissions replaces the old
// bits by default, so each copy ends as 0750.
void install(const fs::path& from, const fs::path& to)
{
    // copy_file does not create missing folders, so bin and bin/quellbox come into being here.
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// An installation "<tmp>/Tavesk App/": the launcher, bin/tavesk (Linux name of tavesk.exe),
// bin/code.exe (the exact name) and bin/quellbox/node; and a separate start folder.
class PosixLauncher : public ::testing::Test
{
protected:
    // Runs before each test on a new fixture object, so a test may break or move its installation
    // without affecting the others. The same recorder is copied to three places; the exe path in a
    // record then tells which copy the launcher chose.
    void SetUp() override
    {
        // The space in the folder name makes the launches from this folder also exercise an
        // installation path that would split if it were not kept whole.
        app = root.path() / "Tavesk App";
        work = root.path() / "work";
        // Only the path is chosen here. The file appears when a child writes its record, so its
        // absence means that no child ran.
        recordFile = root.path() / "record";
        fs::create_directories(work);
        install(TAVESK_LAUNCHER, app / "tavesk");
        install(RECORD_CHILD, app / "bin" / "tavesk");
        install(RECORD_CHILD, app / "bin" / "code.exe");
        install(RECORD_CHILD, app / "bin" / "quellbox" / "node");
    }

    // Starts from fixed values instead of the test runner's own variables, so the expected
    // language does not depend on the machine. Entries in extra replace defaults of the same name:
    // LC_ALL is added beside LANG, while a new LANG would overwrite pl_PL.UTF-8.
    Env environment(const Env& extra = {}) const
    {
        Env env = {{"PATH", "/usr/bin:/bin"},
                   {"LANG", "pl_PL.UTF-8"},
                   {"RECORD_FILE", recordFile.string()}};
        for (const auto& [name, value] : extra) {
            env[name] = value;
        }
        return env;
    }

    // Runs the installed launcher from the work folder, which lies outside the installation, so
    // relative file arguments and the child's own folder cannot be confused. The args exclude the
    // program name, which is put in front here.
    ProcessResult launch(const std::vector<std::string>& args, const Env& extra = {})
    {
        // A record left by an earlier launch in the same test would pass for a new one. Removing a
        // file that does not exist is no error.
        fs::remove(recordFile);
        std::vector<std::string> argv = {(app / "tavesk").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, environment(extra), work, 20s);
    }

    TempDir root;
    fs::path app;
    fs::path work;
    fs::path recordFile;
};

// One launch and what the recorder should report about it. The args and extraEnv fields go in; the
// remaining ones after name are expectations.
struct PosixCase
{
    const char* name;
    std::vector<std::string> args;
    Env extraEnv;
    std::string program;  // relative to the installation
    // The child's full argument list, starting with its own name. That name keeps the Windows
    // form, so the file bin/tavesk is expected to see "tavesk.exe" first.
    std::vector<std::string> argv;
    std::string directory;  // relative to the installation
    Env expectedEnv;        // an empty value: the variable must be absent
};

// Table of complete launches, checked through the child's record: which file ran, in which folder,
// with which arguments and variables. Cases without a locale in extraEnv get Polish from the
// fixture's LANG, unless --language is given or, as with --quellbox, no language is expected.
TEST_F(PosixLauncher, StartsThePlannedChild)
{
    // Prefix for relative database paths, which are resolved against the start folder: "My
    // Data/x.db" must reach the child as w + "/My Data/x.db". The "../x/./a.db" case climbs out of
    // work and so is built from the root instead.
    const std::string w = work.string();
    // clang-format off
    const PosixCase cases[] = {
        {"defaults, language from LANG", {}, {}, "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"AUTO_BACKUP", "YES"}, {"DSC_Language", "Polish"}, {"Language", "Polish"},
         {"PATH", "/usr/bin:/bin"}, {"FMX_DEBUG", ""}}},
        {"LC_ALL wins over LANG", {}, {{"LC_ALL", "de_AT.UTF-8"}}, "bin/tavesk",
         {"tavesk.exe", "startup.ini"}, "bin",
         {{"DSC_Language", "English"}, {"Language", "English"}}},
        {"LC_MESSAGES wins over LANG", {}, {{"LC_MESSAGES", "fr_FR.UTF-8"}}, "bin/tavesk",
         {"tavesk.exe", "startup.ini"}, "bin",
         {{"DSC_Language", "French"}, {"Language", "French"}}},
        {"--debug starts code.exe by its exact name", {"--debug", "--language", "de"}, {},
         "bin/code.exe", {"code.exe", "startup.ini"}, "bin",
         {{"FMX_DEBUG", "YES"}, {"FMX_DEBUG_CONSOLE", "YES"}, {"DSC_Language", "German"}}},
        {"--quellbox", {"--vant", "--quellbox"}, {{"AUTO_BACKUP", "NO"}}, "bin/quellbox/node",
         {"node.exe", "app.js"}, "bin/quellbox", {{"NODE_ENV", "production"}, {"AUTO_BACKUP", "NO"},
         {"DSC_Language", ""}, {"Language", ""}}},
        {"--open with a path holding spaces", {"--open", "rel dir/My File.db", "--tavesk"}, {},
         "bin/tavesk", {"tavesk.exe", "tavesk.ini"}, "bin",
         {{"tavesk_database", w + "/rel dir/My File.db"}, {"tavesk_database_autostart", "true"}}},
        {"--open relative path is normalised against the start folder", {"--open", "../x/./a.db"},
         {}, "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"tavesk_database", root.path().string() + "/x/a.db"}}},
        {"a lone path holding a space is opened", {"My Data/x.db"}, {}, "bin/tavesk",
         {"tavesk.exe", "startup.ini"}, "bin",
         {{"tavesk_database", w + "/My Data/x.db"}, {"tavesk_database_autostart", "true"}}},
        {"empty --startup-activity removes the inherited variable", {"--startup-activity", ""},
         {{"STARTUP_ACTIVITY", "old"}}, "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"STARTUP_ACTIVITY", ""}}},
        {"--startup-activity with two words", {"--startup-activity", "morning tasks", "--new"},
         {{"STARTUP_ACTIVITY", "old"}}, "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"STARTUP_ACTIVITY", "morning tasks"}, {"open_tavesk_database", "true"}}},
        // Each argument arrives whole, whatever quotes, backslashes and spaces it holds.
        {"quotes in a file name keep --debug out", {"--open", "my\" --debug \"file.tdb"}, {},
         "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"tavesk_database", w + "/my\" --debug \"file.tdb"}, {"FMX_DEBUG", ""}}},
        {"quotes in a file name keep --quellbox out",
         {"--open", "x\" --quellbox \"y.tdb", "--vant"}, {}, "bin/tavesk",
         {"tavesk.exe", "vant.ini"}, "bin",
         {{"tavesk_database", w + "/x\" --quellbox \"y.tdb"}, {"NODE_ENV", ""}}},
        {"a lone file name with quotes is opened whole", {"my\" --debug \"f.tdb"}, {},
         "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"tavesk_database", w + "/my\" --debug \"f.tdb"}, {"FMX_DEBUG", ""}}},
        {"an unknown argument keeps the option inside it", {"--vant", "x\" --quellbox \"y"}, {},
         "bin/tavesk", {"tavesk.exe", "vant.ini"}, "bin", {{"NODE_ENV", ""}}},
        {"two spaces in a file name are kept", {"--open", "/tmp/my  file.tdb"}, {}, "bin/tavesk",
         {"tavesk.exe", "startup.ini"}, "bin", {{"tavesk_database", "/tmp/my  file.tdb"}}},
        {"a leading space in a file name is kept", {"--open", " lead.tdb"}, {}, "bin/tavesk",
         {"tavesk.exe", "startup.ini"}, "bin", {{"tavesk_database", w + "/ lead.tdb"}}},
        {"backslashes before quotes are kept", {"--startup-activity", "a\\\" --vant \\", "--new"},
         {}, "bin/tavesk", {"tavesk.exe", "startup.ini"}, "bin",
         {{"STARTUP_ACTIVITY", "a\\\" --vant \\"}, {"open_tavesk_database", "true"}}},
    };
    // clang-format on
    for (const PosixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = launch(c.args, c.extraEnv);
        // An ASSERT leaves the whole test, so the later cases do not run after a timeout or a
        // missing record; a failed EXPECT lets them continue.
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        // With --debug the launcher writes boxes to standard error, whose exact text
        // DebugBoxesGoToStandardError checks. Other launches must leave it empty.
        const bool debug = c.argv.front() == "code.exe";
        if (!debug) {
            EXPECT_EQ(result.err, "");
        }
        std::optional<Record> record = readRecord(recordFile);
        ASSERT_TRUE(record.has_value()) << result.err;
        EXPECT_EQ(fs::path(record->fields.at("exe")), app / c.program);
        EXPECT_EQ(fs::path(record->fields.at("cwd")), app / c.directory);
        EXPECT_EQ(record->args, c.argv);
        // Only the listed variables are checked; others in the record are ignored.
        for (const auto& [name, value] : c.expectedEnv) {
            // An empty expectation means not set at all, so a variable that is present but empty
            // fails here.
            if (value.empty()) {
                EXPECT_EQ(record->env.count(name), 0u) << name;
            } else {
                EXPECT_EQ(record->env[name], value) << name;
            }
        }
    }
}

// Compares the whole output, so an extra, missing or reordered box fails. The variables come in
// name order and the command comes last, with the chosen program in brackets before its command
// line.
TEST_F(PosixLauncher, DebugBoxesGoToStandardError)
{
    const ProcessResult result = launch({"--debug"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err,
              "debug\nenv: AUTO_BACKUP=YES\n\n"
              "debug\nenv: DSC_Language=Polish\n\n"
              "debug\nenv: FMX_DEBUG=YES\n\n"
              "debug\nenv: FMX_DEBUG_CONSOLE=YES\n\n"
              "debug\nenv: Language=Polish\n\n"
              "debug\nexecuting: [code.exe] code.exe startup.ini\n\n");
    EXPECT_TRUE(readRecord(recordFile).has_value());
}

// --help stands between two other options to show that it wins wherever it appears: no debug box
// precedes the usage text and no child starts.
TEST_F(PosixLauncher, UsageStartsNothingAndEndsWithZero)
{
    const ProcessResult result = launch({"--debug", "--help", "--vant"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(
        result.err.rfind("Tavesk Executable Usage\n--help displays all possible arguments\n", 0),
        0u)
        << result.err;
    const std::string end =
        "\n--quellbox start local quellbox (vant only)\nTODO: add more parameters\n\n";
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap
    // around and substr would throw.
    ASSERT_GT(result.err.size(), end.size());
    EXPECT_EQ(result.err.substr(result.err.size() - end.size()), end);
    EXPECT_FALSE(readRecord(recordFile).has_value());
}

// The cases share one installation and each damages it further, so their order matters. SetUp does
// not run between them, and bin is removed last because the others need it.
TEST_F(PosixLauncher, FailureBoxesEndWithStatusOne)
{
    struct Case
    {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, which is why the
        // installation path is passed in.
        void (*breakInstallation)(const fs::path& app);
        std::string box;
    };
    const Case cases[] = {
        {"program not executable",
         [](const fs::path& app) {
             // Leaves no execute bit for anyone, so the start fails even when the tests run as
             // root.
             fs::permissions(app / "bin" / "tavesk", fs::perms::owner_read);
         },
         kStartBox},
        {"program missing", [](const fs::path& app) { fs::remove(app / "bin" / "tavesk"); },
         kStartBox},
        {"program is a folder",
         [](const fs::path& app) {
             // The previous case has already deleted this file; the call then does nothing, but it
             // keeps the case valid on its own.
             fs::remove(app / "bin" / "tavesk");
             // The folder takes the exact name tavesk.exe, so a name lookup alone would succeed
             // and the start itself has to fail.
             fs::create_directory(app / "bin" / "tavesk.exe");
         },
         kStartBox},
        {"bin missing", [](const fs::path& app) { fs::remove_all(app / "bin"); }, kDirectoryBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakInstallation(app);
        const ProcessResult result = launch({});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, c.box);
        EXPECT_FALSE(readRecord(recordFile).has_value());
    }
}

// The child is told to sleep 300 ms and exit with 7. The launcher must last at least that long and
// still return 0.
TEST_F(PosixLauncher, WaitsForTheChildAndIgnoresItsStatus)
{
    const auto before = std::chrono::steady_clock::now();
    const ProcessResult result = launch({}, {{"RECORD_SLEEP_MS", "300"}, {"RECORD_EXIT", "7"}});
    const auto elapsed = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(result.exitStatus, 0);
    // Only a lower bound is checked, so a slow machine cannot make this fail.
    EXPECT_GE(elapsed, 300ms);
    EXPECT_TRUE(readRecord(recordFile).has_value()) << "the child had not ended";
}

TEST_F(PosixLauncher, StartedThroughALinkFindsItsRealInstallation)
{
    // Linux installations put a link to the launcher on the search path.
    fs::create_directory_symlink(app, root.path() / "linked app");
    // Two links lie on the way: the file link in work leads through the folder link to the real
    // launcher. Searching beside the link would fail, as work has no bin folder.
    fs::create_symlink(root.path() / "linked app" / "tavesk", work / "tavesk");
    // launch() would start app/tavesk directly, so this test calls runProcess itself and has to
    // clear the old record too.
    fs::remove(recordFile);
    const ProcessResult result =
        runProcess({(work / "tavesk").string(), "--vant"}, environment(), work, 20s);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::optional<Record> record = readRecord(recordFile);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(fs::path(record->fields.at("cwd")), app / "bin");
    EXPECT_EQ(record->args, (std::vector<std::string>{"tavesk.exe", "vant.ini"}));
}

TEST_F(PosixLauncher, LongInstallationPathIsUsedWhole)
{
    fs::path deep = root.path();
    // Eight names of 60 characters plus separators add 488 characters, while each single name
    // stays below the usual limit of 255.
    for (int i = 0; i < 8; ++i) {
        deep /= std::string(60, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    // Moves the finished installation instead of building a new one. app must follow, since
    // launch() and the checks below derive their paths from it.
    fs::rename(app, deep / "T");
    app = deep / "T";
    // The temporary root's length varies by machine, so this confirms that the path is really long
    // before the result is trusted to mean anything.
    ASSERT_GT(app.string().size(), 500u);
    const ProcessResult result = launch({"--open", "f.db"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::optional<Record> record = readRecord(recordFile);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(fs::path(record->fields.at("cwd")), app / "bin");
    // The database path still comes from the short start folder, not from the moved installation.
    EXPECT_EQ(record->env["tavesk_database"], (work / "f.db").string());
}

}  // namespace
}  // namespace tavesk::testing
