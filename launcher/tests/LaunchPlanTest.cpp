// The whole launcher (plan, locale, command line, run) against an in-memory Windows machine.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "Launcher.h"

namespace tavesk::testing {
namespace {

using Env = std::map<std::string, std::string>;

// Equals the fake's default ownPath, so that the launcher can recognise it at the head of a
// command line. If the two differed, even in letter case, the rows would test an unknown first
// token instead.
const std::string P = "C:\\Apps\\T\\tavesk.exe";
// The launcher's folder with the plan's default directory "\bin" added. The fake has it by
// default, so entering it succeeds unless a row clears the directories.
const std::string kBin = "C:\\Apps\\T\\bin";
// The directory of the plan that --quellbox selects. The fake has it too, and one row erases it to
// provoke the failure box.
const std::string kQuellbox = "C:\\Apps\\T\\bin\\quellbox";

// Boxes are compared as the fake records them, caption and text joined by a bar, and character for
// character, so spelling and line breaks count. The directory named is the plan's relative "\bin",
// not the full path that was tried.
const std::string kDirectoryBox =
    "Check Installation!|Sorry,\n"
    "\\bin could not be found.\n"
    "Please reinstall the software or contact your System Admisistrator.\n"
    "The installation is expected to have a directory\n"
    "relative to this launcher, which cannot be found.";
// The same box once --quellbox has replaced the plan's directory; only the second line differs.
const std::string kQuellboxDirectoryBox =
    "Check Installation!|Sorry,\n"
    "\\bin\\quellbox could not be found.\n"
    "Please reinstall the software or contact your System Admisistrator.\n"
    "The installation is expected to have a directory\n"
    "relative to this launcher, which cannot be found.";
// Expected when the directory could be entered but the program could not be started. By then the
// environment has been exported, which the table test allows for.
const std::string kStartBox =
    "Check Installation!|Sorry,\n"
    "tavesk.exe could not be started.\n"
    "Please reinstall the software or contact your System Admisistrator.\n"
    "The installation is expected to have a wrapper/launcher in the bin/ directory\n"
    "relative to this launcher, which cannot be found or executed.";
// Ends with the bar of the recorded form, so a box's text can be appended directly.
const std::string kUsageCaption = "Tavesk Executable Usage|";
// Kept apart from the caption because refusedBox puts its own lines between the two.
const std::string kUsageText =
    "--help displays all possible arguments\n"
    "--new opens a 'save as' dialog window\n"
    "--open \"C:/file_name\" starts tavesk with specific file\n"
    "--vant sets the ini file to vant.ini\n"
    "--tavesk sets the ini file to tavesk.ini\n"
    "--debug sets the application to debug-mode (allows shift+ctrl+i)\n"
    "--cloud-enabled allows operations on webdav storage\n"
    "--[no]-auto-backup enable or disable the automatic backup each time tavesk starts\n"
    "--[no]-skip-maintenance enable or disable the initial maintenance check when tavesk opens\n"
    "--language [de|en|fr*|pl*] set default language when application starts\n"
    "--quellbox start local quellbox (vant only)\n"
    "TODO: add more parameters";
// Strings at namespace scope are initialised from top to bottom in a file, so this has to stay
// below both of its parts.
const std::string kUsageBox = kUsageCaption + kUsageText;

// The box expected after a refused argument. `rest` runs from the token that could not be read to
// the end of the line, not just to the end of that word: for --open a"b --vant it is a"b --vant,
// while the option before it is left out.
std::string refusedBox(const std::string& rest)
{
    return kUsageCaption + "This part of the command line could not be read as whole arguments:\n" +
           rest + "\n\n" + kUsageText;
}

// The environment a child sees: the launcher's own (PATH) with the plan's variables on top; an
// empty value in `changes` means the variable is absent.
Env childEnv(const std::string& language, Env changes = {})
{
    // PATH comes from the fake's initial environment, AUTO_BACKUP from the plan's defaults.
    Env env = {{"PATH", "C:\\Windows"}, {"AUTO_BACKUP", "YES"}};
    // The language is exported under two names, which are expected to agree. An empty language
    // adds neither.
    if (!language.empty()) {
        env["DSC_Language"] = language;
        env["Language"] = language;
    }
    // Applied last so that a row can override the defaults: AUTO_BACKUP given as NO replaces the
    // YES from above.
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            env.erase(name);
        } else {
            env[name] = value;
        }
    }
    return env;
}

// The environment expected after --quellbox, which drops the variables gathered so far.
// AUTO_BACKUP, the language and CLOUD_ENABLED are therefore absent unless `extra` names them,
// because an option after --quellbox set them or the launcher inherited them. In the row with
// --cloud-enabled --quellbox --language de, only the language survives of the two.
Env quellboxEnv(Env extra = {})
{
    // The parameter is a copy, so filling it in leaves the caller's map alone. These two
    // assignments win over equal names in `extra`.
    extra["NODE_ENV"] = "production";
    extra["PATH"] = "C:\\Windows";
    return extra;
}

// Puts the caption "debug" before each text, as the fake records it. The caller supplies the
// order: one box for each variable, sorted bytewise by name, then the "executing" box. Bytewise
// means capitals first, so Language stands before tavesk_database.
std::vector<std::string> debugBoxes(const std::vector<std::string>& texts)
{
    std::vector<std::string> boxes;
    for (const std::string& text : texts) {
        boxes.push_back("debug|" + text);
    }
    return boxes;
}

// One row of the table: the input, how the fake is prepared, and the outcome. Rows fill the fields
// by position, so adding or moving a field affects all of them. Where `program` is empty, `line`,
// `directory` and `env` are not compared, but `status` and `boxes` still are.
struct LaunchCase
{
    const char* name;
    // The raw line as the system would report it, so a row has to write the launcher's own path
    // itself if it wants one there.
    std::string commandLine;
    unsigned long locale;
    // Prepares the fake after the command line and locale are set and before the launcher runs.
    // nullptr stands for no preparation.
    std::function<void(FakePlatform&)> arrange;
    // The value launch must return: 0 after a child has ended or the usage was asked for, 1 after
    // a refused argument or a failure box.
    int status;
    std::string program;  // empty: nothing may be started
    // Starts with the program's own name. The test cuts it at spaces, so an expected argument that
    // itself holds a space cannot be written here.
    std::string line;     // the child's arguments, one space between them
    std::string directory;
    // The child's complete environment, not a difference, so an unexpected extra variable fails
    // the row.
    Env env;
    // All boxes in the order shown; an empty list means that none may appear.
    std::vector<std::string> boxes;
};

// The child's arguments when no option picks a settings file: the program's name, then the default
// startup.ini. Rows that start code.exe or node.exe spell out their own line.
const char* const kDefaultLine = "tavesk.exe startup.ini";

// The rows run from stripping the launcher's own path through language, quoted paths, options and
// --quellbox to quoting, usage and failures. Command lines carry Windows quoting inside C++
// escapes, so read them in two steps. In the first row on escaped quotes, the compiler leaves
// --open "my\" --debug \"file.tdb", and the Windows rules then give the single value my" --debug
// "file.tdb. The --debug inside it must not act as an option, so the row expects tavesk.exe and no
// debug boxes.
std::vector<LaunchCase> launchCases()
{
    // Makes an `arrange` step that adds variables to the fake's environment, as if the launcher
    // had inherited them from its parent. Entries already there, such as PATH, stay unless named.
    const auto inherit = [](Env vars) {
        // Captures by value because the returned function runs long after `vars` has gone out of
        // scope.
        return [vars](FakePlatform& p) {
            for (const auto& [name, value] : vars) {
                p.environment[name] = value;
            }
        };
    };
    // clang-format off
    return {
        {"own path only", P, 1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English"), {}},
        {"empty command line", "", 1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English"), {}},
        {"own path with trailing spaces", P + "   ", 1033, nullptr, 0, "tavesk.exe", kDefaultLine,
         kBin, childEnv("English"), {}},
        {"quoted own path", "\"" + P + "\"", 1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English"), {}},
        {"quoted own path with trailing spaces", "\"" + P + "\"  ", 1033, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English"), {}},
        {"quoted own path then options", "\"" + P + "\" --tavesk --cloud-enabled", 1033, nullptr, 0,
         "tavesk.exe", "tavesk.exe tavesk.ini", kBin,
         childEnv("English", {{"CLOUD_ENABLED", "true"}}), {}},
        {"the character after the plain own path goes with it", P + "x--vant", 1033, nullptr, 0,
         "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("English"), {}},
        {"the character after the quoted own path stays", "\"" + P + "\"--vant", 1033, nullptr, 0,
         "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("English"), {}},
        {"own path, then the quoted own path: both removed", P + " \"" + P + "\"", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("English"), {}},
        {"own path in another letter case stays an ignored token", "c:\\apps\\t\\tavesk.exe --vant",
         1033, nullptr, 0, "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("English"), {}},

        {"German locale", P, 1031, nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("German"),
         {}},
        {"French locale", P, 1036, nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("French"),
         {}},
        {"Polish locale", P, 1045, nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("Polish"),
         {}},
        {"German as used in Austria is English", P, 3079, nullptr, 0, "tavesk.exe", kDefaultLine,
         kBin, childEnv("English"), {}},
        {"French as used in Canada is English", P, 3084, nullptr, 0, "tavesk.exe", kDefaultLine,
         kBin, childEnv("English"), {}},
        {"--language de over Austrian locale", P + " --language de", 3079, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("German"), {}},
        {"--language fr then pl", P + " --language fr --language pl", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("Polish"), {}},
        {"--language en over German locale", P + " --language en", 1031, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English"), {}},
        {"unknown and upper-case codes keep the locale", P + " --language EN --language xx", 1031,
         nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("German"), {}},
        {"two spaces before the code give an empty value", P + " --language  fr", 1031, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("German"), {}},
        {"--language as last token", P + " --language", 1045, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("Polish"), {}},
        {"token after a value is examined", P + " --language de --vant", 1033, nullptr, 0,
         "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("German"), {}},

        {"quoted file path opens it", P + " \"C:\\data\\x.db\"", 1033, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English",
         {{"tavesk_database", "C:\\data\\x.db"}, {"tavesk_database_autostart", "true"}}), {}},
        {"quoted relative path is taken from the start folder", P + " \"x.db\"", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"tavesk_database", "C:\\Users\\ann\\x.db"},
         {"tavesk_database_autostart", "true"}}), {}},
        {"quoted parts are one path, options inside are not examined", P + " \"a b\" \"--debug\"",
         1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"tavesk_database", "C:\\Users\\ann\\a b\" \"--debug"},
         {"tavesk_database_autostart", "true"}}), {}},
        {"quoted file name that is not the full path", "\"tavesk.exe\"", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"tavesk_database", "C:\\Users\\ann\\tavesk.exe"},
         {"tavesk_database_autostart", "true"}}), {}},
        {"two quotes alone are no path", P + " \"\"", 1033, nullptr, 0, "tavesk.exe", kDefaultLine,
         kBin, childEnv("English"), {}},
        {"quoted path followed by --debug is skipped", P + " \"C:\\data\\x.db\" --debug", 1033,
         nullptr, 0, "code.exe", "code.exe startup.ini", kBin,
         childEnv("English", {{"FMX_DEBUG", "YES"}, {"FMX_DEBUG_CONSOLE", "YES"}}),
         debugBoxes({"env: AUTO_BACKUP=YES", "env: DSC_Language=English", "env: FMX_DEBUG=YES",
         "env: FMX_DEBUG_CONSOLE=YES", "env: Language=English",
         "executing: [code.exe] code.exe startup.ini"})},

        {"--open with a quoted path holding a space, then --debug",
         P + " --open \"C:/My Files/a.db\" --debug", 1033, nullptr, 0, "code.exe",
         "code.exe startup.ini", kBin, childEnv("English", {{"FMX_DEBUG", "YES"},
         {"FMX_DEBUG_CONSOLE", "YES"}, {"tavesk_database", "C:\\My Files\\a.db"},
         {"tavesk_database_autostart", "true"}}),
         debugBoxes({"env: AUTO_BACKUP=YES", "env: DSC_Language=English", "env: FMX_DEBUG=YES",
         "env: FMX_DEBUG_CONSOLE=YES", "env: Language=English",
         "env: tavesk_database=C:\\My Files\\a.db", "env: tavesk_database_autostart=true",
         "executing: [code.exe] code.exe startup.ini"})},
        {"--debug before --open shows the open box", P + " --debug --open \"a.db\"", 1033,
         [](FakePlatform& p) { p.environment.clear(); }, 0, "code.exe", "code.exe startup.ini",
         kBin, {{"AUTO_BACKUP", "YES"}, {"DSC_Language", "English"}, {"Language", "English"},
         {"FMX_DEBUG", "YES"}, {"FMX_DEBUG_CONSOLE", "YES"},
         {"tavesk_database", "C:\\Users\\ann\\a.db"}, {"tavesk_database_autostart", "true"}},
         debugBoxes({"open: a.db@C:\\Users\\ann\\a.db", "env: AUTO_BACKUP=YES",
         "env: DSC_Language=English", "env: FMX_DEBUG=YES",
         "env: FMX_DEBUG_CONSOLE=YES", "env: Language=English",
         "env: tavesk_database=C:\\Users\\ann\\a.db", "env: tavesk_database_autostart=true",
         "executing: [code.exe] code.exe startup.ini"})},
        {"--open with a plain path", P + " --open ..\\b.db --new", 1033, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English", {{"tavesk_database", "C:\\Users\\ann\\..\\b.db"},
         {"tavesk_database_autostart", "true"}, {"open_tavesk_database", "true"}}), {}},
        {"--open as last token asks for a new database", P + " --open", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("English", {{"open_tavesk_database", "true"}}),
         {}},
        {"--open followed by two spaces asks for a new database", P + " --open  ", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("English", {{"open_tavesk_database", "true"}}),
         {}},
        {"--new", P + " --new", 1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"open_tavesk_database", "true"}}), {}},

        {"unclosed quote takes the rest of the line",
         P + " --startup-activity \"morning tasks --debug", 1033, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English", {{"STARTUP_ACTIVITY", "morning tasks --debug"}}),
         {}},
        {"--startup-activity with a word", P + " --startup-activity collect --vant", 1033, nullptr,
         0, "tavesk.exe", "tavesk.exe vant.ini", kBin,
         childEnv("English", {{"STARTUP_ACTIVITY", "collect"}}), {}},
        {"empty --startup-activity removes the inherited variable", P + " --startup-activity", 1033,
         inherit({{"STARTUP_ACTIVITY", "old"}}), 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English"), {}},
        {"inherited AUTO_BACKUP is replaced, other variables pass", P, 1033,
         inherit({{"AUTO_BACKUP", "NO"}, {"SKIP_MAINTENANCE", "YES"}}), 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English", {{"SKIP_MAINTENANCE", "YES"}}), {}},
        {"backup and maintenance switches", P + " --no-auto-backup --skip-maintenance", 1033,
         nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"AUTO_BACKUP", "NO"}, {"SKIP_MAINTENANCE", "YES"}}), {}},
        {"later switches win",
         P + " --skip-maintenance --no-skip-maintenance --no-auto-backup --auto-backup", 1033,
         nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"SKIP_MAINTENANCE", "NO"}}), {}},
        {"later settings file wins", P + " --vant --tavesk", 1033, nullptr, 0, "tavesk.exe",
         "tavesk.exe tavesk.ini", kBin, childEnv("English"), {}},
        {"option names are exact", P + " --DEBUG -debug --Vant /help --help=1", 1033, nullptr, 0,
         "tavesk.exe", kDefaultLine, kBin, childEnv("English"), {}},

        {"--vant --quellbox discards the settings file", P + " --vant --quellbox", 1031,
         inherit({{"AUTO_BACKUP", "NO"}}), 0, "node.exe", "node.exe app.js", kQuellbox,
         quellboxEnv({{"AUTO_BACKUP", "NO"}}), {}},
        {"--quellbox --vant passes vant.ini to node", P + " --quellbox --vant", 1033, nullptr, 0,
         "node.exe", "node.exe vant.ini", kQuellbox, quellboxEnv(), {}},
        {"options after --quellbox apply to the new plan",
         P + " --cloud-enabled --quellbox --language de --no-auto-backup", 1033, nullptr, 0,
         "node.exe", "node.exe app.js", kQuellbox,
         quellboxEnv({{"DSC_Language", "German"}, {"Language", "German"}, {"AUTO_BACKUP", "NO"}}),
         {}},
        {"--debug --quellbox keeps the boxes", P + " --debug --quellbox", 1033, nullptr, 0,
         "node.exe", "node.exe app.js", kQuellbox, quellboxEnv(),
         debugBoxes({"env: NODE_ENV=production", "executing: [node.exe] node.exe app.js"})},
        {"--quellbox --debug starts code.exe from quellbox", P + " --quellbox --debug", 1033,
         nullptr, 0, "code.exe", "code.exe app.js", kQuellbox,
         quellboxEnv({{"FMX_DEBUG", "YES"}, {"FMX_DEBUG_CONSOLE", "YES"}}),
         debugBoxes({"env: FMX_DEBUG=YES", "env: FMX_DEBUG_CONSOLE=YES", "env: NODE_ENV=production",
         "executing: [code.exe] code.exe app.js"})},

        // Quoted as Windows programs quote: each value arrives whole, whatever it holds.
        {"escaped quotes keep --debug inside the opened file's name",
         P + " --open \"my\\\" --debug \\\"file.tdb\"", 1033, nullptr, 0, "tavesk.exe",
         kDefaultLine, kBin, childEnv("English", {{"tavesk_database",
         "C:\\Users\\ann\\my\" --debug \"file.tdb"}, {"tavesk_database_autostart", "true"}}), {}},
        {"escaped quotes keep --quellbox inside the opened file's name",
         P + " --open \"x\\\" --quellbox \\\"y.tdb\" --vant", 1033, nullptr, 0, "tavesk.exe",
         "tavesk.exe vant.ini", kBin, childEnv("English", {{"tavesk_database",
         "C:\\Users\\ann\\x\" --quellbox \"y.tdb"}, {"tavesk_database_autostart", "true"}}), {}},
        {"a lone quoted path with escaped quotes is read whole", P + " \"my\\\" --debug \\\"f.tdb\"",
         1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("English",
         {{"tavesk_database", "C:\\Users\\ann\\my\" --debug \"f.tdb"},
         {"tavesk_database_autostart", "true"}}), {}},
        {"an unknown quoted argument keeps the option inside it",
         P + " --vant \"x\\\" --quellbox \\\"y\"", 1033, nullptr, 0, "tavesk.exe",
         "tavesk.exe vant.ini", kBin, childEnv("English"), {}},
        {"two spaces inside a quoted value are kept", P + " --open \"C:/my  file.tdb\"", 1033,
         nullptr, 0, "tavesk.exe", kDefaultLine, kBin, childEnv("English",
         {{"tavesk_database", "C:\\my  file.tdb"}, {"tavesk_database_autostart", "true"}}), {}},
        {"a leading space inside a quoted value is kept", P + " --open \" lead.tdb\" --vant", 1033,
         nullptr, 0, "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("English",
         {{"tavesk_database", "C:\\Users\\ann\\ lead.tdb"}, {"tavesk_database_autostart", "true"}}),
         {}},
        {"trailing spaces inside a quoted text are kept", P + " --startup-activity \"a  b \"",
         1033, nullptr, 0, "tavesk.exe", kDefaultLine, kBin,
         childEnv("English", {{"STARTUP_ACTIVITY", "a  b "}}), {}},
        {"backslashes escape each other only before a quote",
         P + " --open \"C:\\x\\\\\\\"y\\\\\" --vant", 1033, nullptr, 0, "tavesk.exe",
         "tavesk.exe vant.ini", kBin, childEnv("English", {{"tavesk_database",
         "C:\\x\\\"y\\"}, {"tavesk_database_autostart", "true"}}), {}},
        {"an escaped quote in a bare word", P + " --open a\\\"b --vant", 1033, nullptr, 0,
         "tavesk.exe", "tavesk.exe vant.ini", kBin, childEnv("English",
         {{"tavesk_database", "C:\\Users\\ann\\a\"b"}, {"tavesk_database_autostart", "true"}}),
         {}},
        {"a quote inside a bare word is refused", P + " --open a\"b --vant", 1033, nullptr, 1, "",
         "", "", {}, {refusedBox("a\"b --vant")}},
        {"a quote closing inside a word is refused before any option applies",
         P + " --debug --language \"de\"x --vant", 1033, nullptr, 1, "", "", "", {},
         {refusedBox("\"de\"x --vant")}},

        {"--help shows only the usage", P + " --help --debug", 1033, nullptr, 0, "", "", "", {},
         {kUsageBox}},
        {"--debug --help shows no diagnostic box", P + " --debug --help", 1033, nullptr, 0, "", "",
         "", {}, {kUsageBox}},
        {"/? shows the usage", P + " --vant /?", 1033, nullptr, 0, "", "", "", {}, {kUsageBox}},

        {"missing bin directory", P + " --cloud-enabled", 1033,
         [](FakePlatform& p) { p.directories.clear(); }, 1, "", "", "", {}, {kDirectoryBox}},
        {"missing bin directory in debug mode shows no diagnostic box", P + " --debug", 1033,
         [](FakePlatform& p) { p.directories.clear(); }, 1, "", "", "", {}, {kDirectoryBox}},
        {"missing quellbox directory", P + " --quellbox", 1033,
         [](FakePlatform& p) { p.directories.erase(kQuellbox); }, 1, "", "", "", {},
         {kQuellboxDirectoryBox}},
        {"missing program", P, 1033, [](FakePlatform& p) { p.programs.clear(); }, 1, "", "", "", {},
         {kStartBox}},
    };
    // clang-format on
}

// Runs each row through launch, the whole path from locale and command line to the start of the
// child. Status and boxes are checked for every row; after that the row either demands that
// nothing was started or compares the child's program, arguments, directory and environment.
TEST(LaunchPlan, CommandLinesGiveTheirPlans)
{
    for (const LaunchCase& c : launchCases()) {
        // All rows share one test, so this puts the row's name into each failure message.
        SCOPED_TRACE(c.name);
        // A new fake for every row keeps directories, variables and boxes from leaking into the
        // next one.
        FakePlatform platform;
        platform.rawCommandLine = c.commandLine;
        platform.locale = c.locale;
        // A std::function made from nullptr is empty and tests false; calling it would throw.
        if (c.arrange) {
            c.arrange(platform);
        }
        // Taken after `arrange`, so that variables a row put in itself do not count as changes
        // made by the launcher.
        const Env before = platform.environment;

        EXPECT_EQ(launch(platform), c.status);
        // Compares number, order and text, so a surplus diagnostic box fails as well as a missing
        // one.
        EXPECT_EQ(platform.boxes, c.boxes);
        if (c.program.empty()) {
            EXPECT_FALSE(platform.started.has_value());
            // The directory is entered before any variable is exported, so after a usage box, a
            // refused argument or a missing directory the environment has to be as it was. Only a
            // failed start comes later, and there the exported variables may remain.
            if (c.boxes != std::vector<std::string>{kStartBox}) {
                EXPECT_EQ(platform.environment, before) << "nothing may be set";
            }
            // Nothing was started, so there is no child for the checks below to examine.
            continue;
        }
        // Reading an empty optional below would be undefined behaviour, so this ends the test at
        // once. The remaining rows are then not run.
        ASSERT_TRUE(platform.started.has_value());
        EXPECT_EQ(platform.started->program, c.program);
        // The arguments are compared as a vector: "tavesk.exe vant.ini" must arrive as two
        // elements, not as one string holding a space.
        EXPECT_EQ(platform.started->argv, splitArguments(c.line, ' '));
        EXPECT_EQ(platform.started->directory, c.directory);
        // This is the copy taken when the child started, so a variable set only afterwards would
        // be missing from it.
        EXPECT_EQ(platform.started->environment, c.env);
    }
}

// Checks the order of calls, which the table cannot, since it compares boxes and environment
// separately. The directory comes first, then each variable directly followed by its box, then the
// box announcing the program, and the start at the very end.
TEST(LaunchPlan, DebugRunSetsEachVariableBeforeItsBoxAndStartsLast)
{
    FakePlatform platform;
    // The own path is quoted here, the form needed for folders with blanks. --debug switches the
    // program to code.exe and adds the two FMX variables.
    platform.rawCommandLine = "\"" + P + "\" --debug";
    ASSERT_EQ(launch(platform), 0);
    // The full transcript, so an additional call anywhere fails the test. The variables follow the
    // bytewise order of the plan's map, in which FMX_DEBUG precedes FMX_DEBUG_CONSOLE because a
    // prefix sorts before the longer name.
    const std::vector<std::string> expected = {
        "chdir C:\\Apps\\T\\bin",
        "setenv AUTO_BACKUP=YES",
        "box debug|env: AUTO_BACKUP=YES",
        "setenv DSC_Language=English",
        "box debug|env: DSC_Language=English",
        "setenv FMX_DEBUG=YES",
        "box debug|env: FMX_DEBUG=YES",
        "setenv FMX_DEBUG_CONSOLE=YES",
        "box debug|env: FMX_DEBUG_CONSOLE=YES",
        "setenv Language=English",
        "box debug|env: Language=English",
        "box debug|executing: [code.exe] code.exe startup.ini",
        "start code.exe|code.exe|startup.ini",
    };
    EXPECT_EQ(platform.transcript, expected);
}

// An empty value must reach setEnvironment instead of being dropped from the plan, because that
// call is what removes a variable the launcher inherited. Dropped, it would let the old value
// through to the child.
TEST(LaunchPlan, EmptyValueIsPassedOnAsRemoval)
{
    FakePlatform platform;
    // Two quotes give an explicit empty value; the table covers the option standing last with no
    // value at all.
    platform.rawCommandLine = P + " --startup-activity \"\"";
    platform.environment["STARTUP_ACTIVITY"] = "old";
    ASSERT_EQ(launch(platform), 0);
    // Searches for the one entry rather than comparing the whole transcript, so the test does not
    // depend on the plan's other variables.
    EXPECT_NE(std::find(platform.transcript.begin(), platform.transcript.end(),
                        "setenv STARTUP_ACTIVITY="),
              platform.transcript.end());
    // The inherited "old" must be gone altogether, not merely empty.
    EXPECT_EQ(platform.started->environment.count("STARTUP_ACTIVITY"), 0u);
}

// The plan's directory is written with backslashes whatever the platform. Before it is entered, it
// has to be joined to the launcher's folder in the platform's own form, here with slashes.
TEST(LaunchPlan, ProgramDirectoryIsJoinedWithThePlatformSeparator)
{
    // A platform with slashes sees the plan's "\bin\quellbox" as a path of its own.
    struct SlashPlatform : FakePlatform
    {
        // Only the separator changes. The rest of the fake still joins paths with backslashes.
        char separator() const override { return '/'; }
    } platform;
    // The folder name holds a backslash on purpose. It is an ordinary character on such a
    // platform, so it must be neither taken for a separator nor turned into a slash.
    platform.ownPath = "/opt/t\\x/tavesk";
    platform.directories = {"/opt/t\\x/bin/quellbox"};
    // The last separator is a backslash because the inherited startAndWait builds its lookup key
    // as current directory, backslash, program.
    platform.programs = {"/opt/t\\x/bin/quellbox\\node.exe"};
    platform.rawCommandLine = platform.ownPath + " --quellbox";
    EXPECT_EQ(launch(platform), 0);
    // Entering the directory is the first call recorded, and its text shows both effects: the
    // plan's backslashes became slashes and the one in the folder's name stayed.
    EXPECT_EQ(platform.transcript.front(), "chdir /opt/t\\x/bin/quellbox");
}

// An empty ownPath means that the system could not tell where the launcher lies. There is then no
// path to strip from the command line, so its options must still be read in full, while run has no
// folder to start from and must end with the directory box.
TEST(LaunchPlan, UnknownOwnPathKeepsTheArgumentsWholeAndStartsNothing)
{
    FakePlatform platform;
    platform.ownPath.clear();
    // Uses Launcher directly instead of launch, so that the plan can be inspected between the scan
    // and the run.
    Launcher launcher(platform);
    EXPECT_EQ(launcher.parseCommandLine("--vant"), Scan::Launch);
    // The settings file replaces the default startup.ini instead of joining it. The program's name
    // is not part of this list, though the child's argument vector begins with it.
    EXPECT_EQ(launcher.arguments(), std::vector<std::string>{"vant.ini"});
    EXPECT_EQ(launcher.run(), 1);
    EXPECT_EQ(platform.boxes, std::vector<std::string>{kDirectoryBox});
    EXPECT_FALSE(platform.started.has_value());
}

// Pins down what the constructor alone provides, before locale and command line add their part.
// That is why the environment holds no language variables yet.
TEST(LaunchPlan, ConstructionDefaults)
{
    FakePlatform platform;
    Launcher launcher(platform);
    EXPECT_EQ(launcher.program(), "tavesk.exe");
    // Relative to the launcher's folder, which is added only when the program is run.
    EXPECT_EQ(launcher.programDir(), "\\bin");
    EXPECT_EQ(launcher.arguments(), std::vector<std::string>{"startup.ini"});
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_EQ(launcher.environment(), (Env{{"AUTO_BACKUP", "YES"}}));
    EXPECT_FALSE(launcher.debugMode());
}

}  // namespace
}  // namespace tavesk::testing
