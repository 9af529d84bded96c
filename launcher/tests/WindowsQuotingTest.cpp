/*
 * Checks that the quoting put on arguments for Windows is exactly what the scanner takes off
 * again. One test fixes the quoted text itself; the other passes awkward strings through
 * quoteArgument, splitArguments and takeValue in turn and expects each back unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Launcher.h"
#include "WindowsQuoting.h"

namespace tavesk {
namespace {

TEST(WindowsQuoting, QuotesWhatABareWordCannotHold)
{
    struct Case
    {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {"startup.ini", "startup.ini"},
        {"C:\\dir\\a.db", "C:\\dir\\a.db"},
        {"", "\"\""},
        {"my file", "\"my file\""},
        {"a\tb", "\"a\tb\""},
        {"a\nb", "\"a\nb\""},
        {"say\"hi\"", "\"say\\\"hi\\\"\""},
        {"C:\\My Files\\", "\"C:\\My Files\\\\\""},
        {"a\\\"b c", "\"a\\\\\\\"b c\""},
        {"\\\\server\\share x", "\"\\\\server\\share x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quoteArgument(c.argument), c.quoted);
    }
    EXPECT_EQ(windowsCommandLine({"node.exe", "app.js"}), "node.exe app.js");
    EXPECT_EQ(windowsCommandLine({"code.exe", "my settings.ini", ""}),
              "code.exe \"my settings.ini\" \"\"");
}

// What one side quotes, the scanner reads back whole: one argument, every token used.
TEST(WindowsQuoting, ScannerReadsEveryQuotedArgumentBackWhole)
{
    const std::string hostile[] = {
        "",
        " ",
        "  ",
        " lead.tdb",
        "trail.tdb ",
        "/tmp/my  file.tdb",
        "my\" --debug \"file.tdb",
        "x\" --quellbox \"y",
        "\"",
        "\"\"",
        "\\",
        "\\\\",
        "dir\\",
        "dir\\\\ x\\",
        "a\\\"b",
        "a\\\\\"b",
        "\\\"--vant\\\"",
        "tab\there",
        "C:\\Program Files\\T\\a.db",
        "--debug",
    };
    for (const std::string& argument : hostile) {
        SCOPED_TRACE("[" + argument + "]");
        const std::vector<std::string> tokens = splitArguments(quoteArgument(argument), ' ');
        std::size_t position = 0;
        EXPECT_EQ(takeValue(tokens, position), argument);
        // A token left over, such as --debug from my" --debug "file.tdb, would count as an
        // argument of its own.
        EXPECT_EQ(position, tokens.size());
    }
}

}  // namespace
}  // namespace tavesk
