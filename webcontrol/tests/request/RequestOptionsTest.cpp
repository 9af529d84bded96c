/*
 * Checks how splitHeaderOption cuts a header option into name and value at the first colon
 * followed by a blank. Each row runs as a test of its own and states whether the text is accepted.
 * Texts with an empty name, without the separator, or with a line break or zero character are
 * refused, and a refusal must leave both output strings alone.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "request/RequestOptions.h"

namespace {

struct HeaderCase
{
    const char* label;
    QString text;
    bool accepted;
    // Left empty in refused rows, where name and value are not compared with the row.
    QString name;
    QString value;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.label;
}

class HeaderOptionTest : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderOptionTest, SplitsAtFirstColonBlank)
{
    const HeaderCase& c = GetParam();
    // Start values that no row expects, so a refusal that still writes to its outputs is noticed.
    QString name = QStringLiteral("untouched-name");
    QString value = QStringLiteral("untouched-value");
    EXPECT_EQ(framix::request::splitHeaderOption(c.text, name, value), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
    } else {
        EXPECT_EQ(name, QStringLiteral("untouched-name"));
        EXPECT_EQ(value, QStringLiteral("untouched-value"));
    }
}

// In "a:b: c" the first colon has no blank after it, so the split comes at the second and the name
// is "a:b". Only one blank belongs to the separator: "X:  two" keeps the other in its value.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderOptionTest,
    testing::Values(
        HeaderCase{"valueKeepsLaterSeparators", "X-A: one: two", true, "X-A", "one: two"},
        HeaderCase{"noBlankAfterColon", "X-Mode:fast", false, "", ""},
        HeaderCase{"separatorAtStart", ": value", false, "", ""},
        HeaderCase{"empty", "", false, "", ""}, HeaderCase{"onlySeparator", ": ", false, "", ""},
        HeaderCase{"emptyValue", "X: ", true, "X", ""},
        HeaderCase{"extraBlankKept", "X:  two", true, "X", " two"},
        HeaderCase{"blankName", " : v", true, " ", "v"},
        HeaderCase{"colonInName", "a:b: c", true, "a:b", "c"},
        HeaderCase{"nonAscii", QString::fromUtf8("X-\xc3\x9c: w\xc3\xa4rt"), true,
                   QString::fromUtf8("X-\xc3\x9c"), QString::fromUtf8("w\xc3\xa4rt")},
        // A line break would send a header line of the page's own making.
        HeaderCase{"crLfInValue", "X-Test: a\r\nCookie: stolen=1", false, "", ""},
        HeaderCase{"bareLfInValue", "X-Test: a\nCookie: stolen=1", false, "", ""},
        HeaderCase{"bareCrInValue", "X-Test: a\rb", false, "", ""},
        HeaderCase{"lineBreakAtEnd", "X-Test: a\r\n", false, "", ""},
        HeaderCase{"lineBreakInName", "X\nCookie: a", false, "", ""},
        HeaderCase{"zeroInValue", QStringLiteral("X-Test: a") + QChar(0) + "b", false, "", ""},
        HeaderCase{"tabAndBlanksKept", "X-Test: a\t b ", true, "X-Test", "a\t b "}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.label); });

}  // namespace
