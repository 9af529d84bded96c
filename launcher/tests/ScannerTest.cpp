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

TEST(TakeValue, RejoinsQuotedValuesAndMovesPastWhatItUsed)
{
    struct Case
    {
        const char* name;
        Tokens tokens;
        std::size_t start;
        std::string value;
        std::size_t end;
    };
    const Case cases[] = {
        {"at the end", {"--open"}, 1, "", 1},
        {"plain word", {"de", "--debug"}, 0, "de", 1},
        {"empty token ends an empty value", {"", "de"}, 0, "", 1},
        {"quoted in one token", {"\"C:/a.db\"", "x"}, 0, "C:/a.db", 1},
        {"two quotes alone", {"\"\"", "x"}, 0, "", 1},
        {"quoted across tokens", {"\"C:/My", "Files/a.db\"", "--debug"}, 0, "C:/My Files/a.db", 2},
        {"quoted across three tokens", {"\"a", "b", "c\"", "d"}, 0, "a b c", 3},
        {"never closed takes the rest", {"\"morning", "tasks"}, 0, "morning tasks", 2},
        {"empty token inside quotes ends the value", {"\"a", "", "b\""}, 0, "a", 2},
        {"lone quote is a plain value", {"\"", "x"}, 0, "\"", 1},
        {"lone quote closes a quoted value", {"\"a", "\"", "x"}, 0, "a ", 2},
        {"new opening quote starts over", {"\"a", "\"b", "c\""}, 0, "b c", 3},
        {"quoted token inside quotes replaces the value", {"\"a", "\"b\"", "c"}, 0, "b", 2},
        {"closing quote without opening is kept", {"a\"", "b"}, 0, "a\"", 1},
        {"starts at the position given", {"--language", "fr", "x"}, 1, "fr", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t position = c.start;
        EXPECT_EQ(takeValue(c.tokens, position), c.value);
        EXPECT_EQ(position, c.end);
    }
}

}  // namespace
}  // namespace tavesk
