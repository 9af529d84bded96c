/*
 * Fixes, as tables of input and expected result, the two steps that turn a command line back into
 * option values. splitArguments cuts at a delimiter and knows nothing of quotes; takeValue then
 * joins the tokens of one quoted value again and resolves its escapes. Empty tokens therefore
 * matter: they are the only trace of repeated spaces.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Launcher.h"

namespace tavesk {
namespace {

using Tokens = std::vector<std::string>;

TEST(SplitArguments, CutsAtEveryDelimiterOnly)
{
    struct Case
    {
        std::string text;
        Tokens tokens;
    };
    // Two delimiters in a row leave an empty token between them, but a delimiter at the very end
    // starts no further token: "a" with two spaces after it gives "a" and "", not three tokens.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {" a", {"", "a"}},
        {"a ", {"a"}},
        {"a  ", {"a", ""}},
        {" ", {""}},
        {"a\tb \"c d\"", {"a\tb", "\"c", "d\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        EXPECT_EQ(splitArguments(c.text, ' '), c.tokens);
    }
    EXPECT_EQ(splitArguments("x,,y", ','), (Tokens{"x", "", "y"}));
}

TEST(TakeValue, ReadsOneArgumentAndMovesPastWhatItUsed)
{
    struct Case
    {
        const char* name;
        Tokens tokens;
        std::size_t start;
        std::optional<std::string> value;  // nothing: refused
        std::size_t end;                   // checked only when a value was read
    };
    const std::nullopt_t refused = std::nullopt;
    // Inside quotes each token boundary stands for one space, so "a, an empty token and b" join to
    // a, two spaces, b, and the position moves to 3. Backslashes count only before a quote: three
    // of them and a quote give one backslash and a literal quote, while two give one backslash and
    // the quote closes the value.
    const Case cases[] = {
        {"at the end", {"--open"}, 1, "", 1},
        {"plain word", {"de", "--debug"}, 0, "de", 1},
        {"empty token ends an empty value", {"", "de"}, 0, "", 1},
        {"quoted in one token", {"\"C:/a.db\"", "x"}, 0, "C:/a.db", 1},
        {"two quotes alone", {"\"\"", "x"}, 0, "", 1},
        {"quoted across tokens", {"\"C:/My", "Files/a.db\"", "--debug"}, 0, "C:/My Files/a.db", 2},
        {"quoted across three tokens", {"\"a", "b", "c\"", "d"}, 0, "a b c", 3},
        {"never closed takes the rest", {"\"morning", "tasks"}, 0, "morning tasks", 2},
        {"empty tokens inside quotes are kept spaces", {"\"a", "", "b\"", "c"}, 0, "a  b", 3},
        {"lone quote opens a value with a leading space", {"\"", "lead.tdb\""}, 0, " lead.tdb", 2},
        {"lone quote closes a quoted value", {"\"a", "\"", "x"}, 0, "a ", 2},
        {"escaped quotes stay in the value",
         {"\"my\\\"", "--debug", "\\\"f\""},
         0,
         "my\" --debug \"f",
         3},
        {"escaped quote in a bare word", {"a\\\"b", "c"}, 0, "a\"b", 1},
        {"backslashes alone are literal", {"C:\\a\\\\b\\"}, 0, "C:\\a\\\\b\\", 1},
        {"doubled backslashes before a closing quote", {"\"C:\\dir\\\\\"", "x"}, 0, "C:\\dir\\", 1},
        {"odd backslashes before a quote", {"\"a\\\\\\\"b\""}, 0, "a\\\"b", 1},
        {"escaped closing quote leaves the value open",
         {"\"C:\\dir\\\"", "x"},
         0,
         "C:\\dir\" x",
         2},
        {"quote inside a bare word", {"a\"", "b"}, 0, refused, 0},
        {"quote opening inside a word", {"a\"b", "c\""}, 0, refused, 0},
        {"text glued after the closing quote", {"\"a\"b"}, 0, refused, 0},
        {"new opening quote inside quotes", {"\"a", "\"b", "c\""}, 0, refused, 0},
        {"quoted token inside quotes", {"\"a", "\"b\"", "c"}, 0, refused, 0},
        {"starts at the position given", {"--language", "fr", "x"}, 1, "fr", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t position = c.start;
        const std::optional<std::string> value = takeValue(c.tokens, position);
        // Comparing the optionals keeps a refusal apart from an empty value, which the row "at the
        // end" expects.
        EXPECT_EQ(value, c.value);
        if (c.value) {
            EXPECT_EQ(position, c.end);
        }
    }
}

}  // namespace
}  // namespace tavesk
