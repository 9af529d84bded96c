/*
 * Checks the launcher's text rules on plain strings, without starting a process or touching the
 * disk. The tests share no state, and most walk a table whose rows are traced, so one run reports
 * each failing row. Two rules fit together: the locale name picked from three candidates is the
 * kind of text that is then mapped to a numeric identifier, and an empty name maps to 1033.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PosixRules.h"

namespace tavesk {
namespace {

TEST(PosixRules, CommandLineQuotesEachArgumentAsWindowsProgramsDo)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{}, "/opt/t/tavesk"},
        {{"--debug"}, "/opt/t/tavesk --debug"},
        {{"--open", "/My Files/a.db"}, "/opt/t/tavesk --open \"/My Files/a.db\""},
        {{"--startup-activity", ""}, "/opt/t/tavesk --startup-activity \"\""},
        {{"a\tb"}, "/opt/t/tavesk \"a\tb\""},
        {{"say\"hi\""}, "/opt/t/tavesk \"say\\\"hi\\\"\""},
        {{"--open", "my\" --debug \"f.tdb"}, "/opt/t/tavesk --open \"my\\\" --debug \\\"f.tdb\""},
        {{"C:\\dir\\", "x y\\"}, "/opt/t/tavesk C:\\dir\\ \"x y\\\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(windowsStyleCommandLine("/opt/t/tavesk", c.args), c.line);
    }
}

// The part after a dot or @ is ignored, so de_DE.UTF-8 gives 1031 like de_DE. Matching is
// case-sensitive and needs the country: de_de.UTF-8 and de both fall back to 1033.
TEST(PosixRules, LocaleNamesMapToWindowsIdentifiers)
{
    struct Case
    {
        const char* name;
        unsigned long id;
    };
    // Every row of the table, in the forms a name takes, then names the table does not hold.
    const Case cases[] = {
        {"de_DE", 1031},
        {"de_DE.UTF-8", 1031},
        {"de_DE@euro", 1031},
        {"de_AT.UTF-8", 3079},
        {"de_CH.UTF-8", 2055},
        {"de_LU.UTF-8", 4103},
        {"de_LI", 5127},
        {"fr_FR.UTF-8", 1036},
        {"fr_CA", 3084},
        {"fr_BE.UTF-8", 2060},
        {"fr_CH.UTF-8", 4108},
        {"fr_LU@euro", 5132},
        {"pl_PL.UTF-8", 1045},
        {"en_US.UTF-8", 1033},
        {"en_GB.UTF-8", 2057},
        {"en_AU.UTF-8", 3081},
        {"en_CA", 4105},
        {"en_IE.UTF-8@euro", 6153},
        {"en_NZ.UTF-8", 5129},
        {"de", 1033},
        {"C", 1033},
        {"POSIX", 1033},
        {"", 1033},
        {"de_de.UTF-8", 1033},
        {"xx_YY.UTF-8", 1033},
        {"C.UTF-8", 1033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localeIdFromName(c.name), c.id);
    }
}

// The first argument that is neither null nor empty wins; with none left the result is an empty
// string.
TEST(PosixRules, MessagesLocaleFollowsPrecedenceAndSkipsEmptyValues)
{
    EXPECT_EQ(messagesLocaleName("fr_FR", "de_DE", "pl_PL"), "fr_FR");
    EXPECT_EQ(messagesLocaleName(nullptr, "de_DE", "pl_PL"), "de_DE");
    EXPECT_EQ(messagesLocaleName("", "", "pl_PL"), "pl_PL");
    EXPECT_EQ(messagesLocaleName(nullptr, nullptr, nullptr), "");
}

// Surplus ".." steps stop at the root, and a trailing slash is dropped. "..." and backslashes are
// ordinary name characters.
TEST(PosixRules, AbsolutePathsAreJoinedAndNormalised)
{
    struct Case
    {
        std::string cwd;
        std::string path;
        std::string absolute;
    };
    const Case cases[] = {
        {"/home/ann", "a.db", "/home/ann/a.db"},
        {"/home/ann", "./data/../a.db", "/home/ann/a.db"},
        {"/home/ann", "../../../../a.db", "/a.db"},
        {"/home/ann", "/srv//x/./y.db", "/srv/x/y.db"},
        {"/home/ann", "My Files/a b.db", "/home/ann/My Files/a b.db"},
        {"/home/ann", "dir/", "/home/ann/dir"},
        {"/home/ann", ".", "/home/ann"},
        {"/", "..", "/"},
        {"/home/ann", "...", "/home/ann/..."},
        {"/home/ann", "C:\\x.db", "/home/ann/C:\\x.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd + " + " + c.path);
        EXPECT_EQ(normalisedAbsolutePath(c.cwd, c.path), c.absolute);
    }
    // Gives a 607-character result, which must not be cut.
    const std::string deep(300, 'd');
    EXPECT_EQ(normalisedAbsolutePath("/" + deep, deep + "/f.db"),
              "/" + deep + "/" + deep + "/f.db");
}

}  // namespace
}  // namespace tavesk
