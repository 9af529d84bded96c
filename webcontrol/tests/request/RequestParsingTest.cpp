/*
 * Pins down, byte for byte, how a request's URL and form data become parameters. parseUrl takes
 * controller, action and name/value pairs from the path; parseData then adds the fields of the
 * form line to the same map and cuts that line off the body. Values in both follow the decoding
 * rules tested for urldecode, while names stay as they arrive. isExpressionName is tested
 * separately, and further tests cover maps that already hold entries and very long input.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "request/RequestParsing.h"

using framix::request::ParameterMap;

namespace {

// The explicit size keeps zero bytes in the middle of a literal; without it QByteArray would stop
// at the first one. The size leaves out the closing zero.
QByteArray bytes(const char* text, int size)
{
    return QByteArray(text, size);
}

// U+FFFD, the Unicode replacement character, in UTF-8.
const QByteArray kReplacement("\xef\xbf\xbd");

// ---------------------------------------------------------------------------------------------
// parseUrl

struct UrlCase
{
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* label;
    QByteArray url;
    QByteArray controller;
    QByteArray action;
    ParameterMap parameters;
};

void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.label;
}

class ParseUrlTest : public testing::TestWithParam<UrlCase>
{
};

TEST_P(ParseUrlTest, FillsControllerActionAndParameters)
{
    const UrlCase& c = GetParam();
    // parseUrl must overwrite both, even when the URL supplies neither: the row with an empty URL
    // expects empty strings, not these.
    QByteArray controller("stale-controller");
    QByteArray action("stale-action");
    ParameterMap parameters;
    const bool complete = framix::request::parseUrl(c.url, controller, action, parameters);
    EXPECT_EQ(controller, c.controller);
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(parameters, c.parameters);
    // The result tells whether both parts were found; "/app/Document" fills the controller but
    // returns false.
    EXPECT_EQ(complete, !c.controller.isEmpty() && !c.action.isEmpty());
}

// Empty segments and those that are exactly "app" are skipped wherever they stand. In
// "/app/Document/list/mode/app/x/1" that leaves mode, x and 1 after the action, so mode gets x and
// the unpaired 1 is dropped. Splitting comes before decoding, which is why %2F in a value does not
// start a new segment.
INSTANTIATE_TEST_SUITE_P(
    Urls, ParseUrlTest,
    testing::Values(
        UrlCase{"full", "/app/Document/list/page/2", "Document", "list", {{"page", "2"}}},
        UrlCase{
            "noPrefixTrailingSlash", "Document/list/page/2/", "Document", "list", {{"page", "2"}}},
        UrlCase{"appSkippedAnywhereUnpairedDropped",
                "/app/Document/list/mode/app/x/1",
                "Document",
                "list",
                {{"mode", "x"}}},
        UrlCase{"controllerOnly", "/app/Document", "Document", "", {}},
        UrlCase{"empty", "", "", "", {}},
        UrlCase{"onlySlashesAndApp", "/app/app//app/", "", "", {}},
        UrlCase{"doubledSlashes", "//Doc//list//id//5//", "Doc", "list", {{"id", "5"}}},
        UrlCase{"valueDecoded", "/app/Doc/list/q/a%20b%2Fc", "Doc", "list", {{"q", "a b/c"}}},
        UrlCase{"nameNotDecoded", "/app/Doc/list/a%20b/1", "Doc", "list", {{"a%20b", "1"}}},
        UrlCase{"queryAndFragmentAreOrdinary",
                "/app/Doc/list/x?y=1/z#f",
                "Doc",
                "list",
                {{"x?y=1", "z#f"}}},
        UrlCase{"laterValueWins", "/app/Doc/list/id/1/id/2", "Doc", "list", {{"id", "2"}}},
        UrlCase{"onlyExactAppSkipped", "/application/APP/x/y", "application", "APP", {{"x", "y"}}},
        UrlCase{"controllerNotDecoded", "/app/Doc%2Flist/x/y", "Doc%2Flist", "x", {}},
        UrlCase{"escapedZeroCutsValue",
                "/app/Doc/list/v/a%00b/w/%00",
                "Doc",
                "list",
                {{"v", "a"}, {"w", ""}}},
        UrlCase{"rawZeroInNameKept",
                bytes("/app/Doc/list/a\0b/c", 19),
                "Doc",
                "list",
                {{bytes("a\0b", 3), "c"}}},
        UrlCase{"invalidUtf8Replaced",
                "/app/Doc/list/v/%ff/w/\xc3",
                "Doc",
                "list",
                {{"v", kReplacement}, {"w", kReplacement}}},
        UrlCase{"malformedEscapeKept", "/app/Doc/list/v/%zz%4", "Doc", "list", {{"v", "%zz%4"}}},
        UrlCase{"rawValueCheckedLikeEscaped",
                bytes("/app/Doc/list/b/\xef\xbb\xbfx/u/\xc3\xa4/z/a\0b/o/\xc0\xaf", 36),
                "Doc",
                "list",
                {{"b", "x"}, {"o", kReplacement.repeated(2)}, {"u", "\xc3\xa4"}, {"z", "a"}}}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

// parseUrl adds to the map it is given and does not clear it; only names that the URL repeats
// change.
TEST(ParseUrl, KeepsEarlierParametersAndOverridesSameName)
{
    QByteArray controller, action;
    ParameterMap parameters{{"keep", "1"}, {"page", "old"}};
    EXPECT_TRUE(framix::request::parseUrl("/app/Doc/list/page/2", controller, action, parameters));
    EXPECT_EQ(parameters, (ParameterMap{{"keep", "1"}, {"page", "2"}}));
}

TEST(ExpressionName, OnlyNameCharactersPass)
{
    // Nothing is decoded first: "ge%74" fails on its percent sign although it would decode to
    // "get". Empty text passes, so a caller that needs a name has to check for that separately.
    const struct
    {
        QByteArray text;
        bool name;
    } cases[] = {
        {"Document", true},
        {"list_2", true},
        {"\xc3\x84nderung", true},  // non-ASCII letters reach the host as UTF-8
        {"", true},
        {"Echo::anything", false},
        {"Echo;Document", false},
        {"get(1)", false},
        {"get Action", false},
        {"ge%74", false},
        {"a.b", false},
        {"x\ny", false},
        {QByteArray("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framix::request::isExpressionName(c.text), c.name) << c.text.toStdString();
}

TEST(ParseUrl, VeryLongUrl)
{
    QByteArray url("/app/Doc/list");
    // All names differ, so a single lost or merged pair would change the count of 20000.
    for (int i = 0; i < 20000; ++i)
        url.append("/n" + QByteArray::number(i) + "/v" + QByteArray::number(i));
    // A name without a value at the very end, which must not become a parameter.
    url.append("/dangling");
    QByteArray controller, action;
    ParameterMap parameters;
    EXPECT_TRUE(framix::request::parseUrl(url, controller, action, parameters));
    EXPECT_EQ(parameters.size(), 20000);
    EXPECT_EQ(parameters.value("n19999"), "v19999");
    EXPECT_FALSE(parameters.contains("dangling"));
}

// ---------------------------------------------------------------------------------------------
// parseData

struct DataCase
{
    const char* label;
    QByteArray data;
    ParameterMap parameters;
    // The body handed in need not equal the data. As many bytes as the form line has are cut from
    // its front: 14 for "a=1&b=x%20y&&c", and all of "ab" when the line is longer than the body.
    QByteArray bodyBefore;
    QByteArray bodyAfter;
};

void PrintTo(const DataCase& c, std::ostream* out)
{
    *out << c.label;
}

class ParseDataTest : public testing::TestWithParam<DataCase>
{
};

TEST_P(ParseDataTest, ParsesFormLineAndTrimsBody)
{
    const DataCase& c = GetParam();
    ParameterMap parameters;
    QByteArray body = c.bodyBefore;
    framix::request::parseData(c.data, parameters, body);
    EXPECT_EQ(parameters, c.parameters);
    EXPECT_EQ(body, c.bodyAfter);
}

// The first CRLF ends the form line even if a lone line feed comes earlier, so "a=1\nb=2\r\nc=3"
// gives a the value "1\nb=2"; without a CRLF the first line feed ends it. Each piece splits at its
// first equals sign, and pieces without one are dropped. A zero byte cuts only the value it stands
// in: b is still read after "a=1\0x".
INSTANTIATE_TEST_SUITE_P(
    Data, ParseDataTest,
    testing::Values(
        DataCase{"crlfEndsFormLine",
                 "a=1&b=x%20y&&c\r\nmore=1",
                 {{"a", "1"}, {"b", "x y"}},
                 "a=1&b=x%20y&&c\r\nmore=1",
                 "\r\nmore=1"},
        DataCase{"valueKeepsLaterEquals", "a=1=2", {{"a", "1=2"}}, "", ""},
        DataCase{"lineFeedEndsFormLine", "a=1\nb=2", {{"a", "1"}}, "a=1\nb=2", "\nb=2"},
        DataCase{"crlfBeforeLineFeed", "a=1\r\nb=2\nc=3", {{"a", "1"}}, "", ""},
        DataCase{"crlfWinsOverEarlierLineFeed",
                 "a=1\nb=2\r\nc=3",
                 {{"a", "1\nb=2"}},
                 "a=1\nb=2\r\nc=3",
                 "\r\nc=3"},
        DataCase{"emptyName", "=x", {{"", "x"}}, "", ""},
        DataCase{"emptyValue", "a=", {{"a", ""}}, "", ""}, DataCase{"noEquals", "a&b", {}, "", ""},
        DataCase{"emptyData", "", {}, "body", "body"},
        DataCase{"onlySeparators", "&&&", {}, "", ""},
        DataCase{"plusStays", "x=%41%2B+", {{"x", "A++"}}, "", ""},
        DataCase{"laterPieceWins", "a=1&a=2", {{"a", "2"}}, "", ""},
        DataCase{"nameNotDecoded", "a%3D=1", {{"a%3D", "1"}}, "", ""},
        DataCase{"bodyShorterThanFormLine", "a=1&b=2", {{"a", "1"}, {"b", "2"}}, "ab", ""},
        DataCase{"zeroByteCutsValue", bytes("a=1\0x&b=2", 9), {{"a", "1"}, {"b", "2"}}, "", ""},
        DataCase{"invalidUtf8Replaced", "a=%c3%28", {{"a", kReplacement + "("}}, "", ""},
        DataCase{"rawValueCheckedLikeEscaped",
                 "b=\xef\xbb\xbfx&o=\xc0\xaf&u=\xc3\xa4",
                 {{"b", "x"}, {"o", kReplacement.repeated(2)}, {"u", "\xc3\xa4"}},
                 "",
                 ""}),
    [](const testing::TestParamInfo<DataCase>& info) { return std::string(info.param.label); });

// Form data is parsed after the URL into the same map, so its page=3 replaces the 2 while id
// stays.
TEST(ParseData, FormFieldReplacesUrlParameter)
{
    QByteArray controller, action, body;
    ParameterMap parameters;
    framix::request::parseUrl("/app/Document/list/page/2/id/9", controller, action, parameters);
    framix::request::parseData("page=3", parameters, body);
    EXPECT_EQ(parameters, (ParameterMap{{"id", "9"}, {"page", "3"}}));
}

TEST(ParseData, VeryLongFormLine)
{
    QByteArray data;
    // Each value starts with an escape, so entry 19999 is sent as %4119999 and must come out as
    // A19999.
    for (int i = 0; i < 20000; ++i)
        data.append("n" + QByteArray::number(i) + "=%41" + QByteArray::number(i) + "&");
    // Taken before the tail is added. It counts the last "&" as well, so the remaining body has to
    // begin exactly at the CRLF.
    const int formLength = data.size();
    data.append("\r\nnot=parsed");
    ParameterMap parameters;
    QByteArray body = data;
    framix::request::parseData(data, parameters, body);
    EXPECT_EQ(parameters.size(), 20000);
    EXPECT_EQ(parameters.value("n19999"), "A19999");
    EXPECT_FALSE(parameters.contains("not"));
    EXPECT_EQ(body, data.mid(formLength));
}

// ---------------------------------------------------------------------------------------------
// urldecode

struct DecodeCase
{
    const char* label;
    QByteArray text;
    QByteArray decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.label;
}

class UrlDecodeTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(UrlDecodeTest, Decodes)
{
    // The expected texts imply an order: escapes are decoded once, the result is cut at its first
    // zero byte, and what remains is checked as UTF-8. So "%%41" becomes "%A", "%c3%28" is judged
    // as the bytes c3 28, and the ff after a zero leaves no replacement character.
    EXPECT_EQ(framix::request::urldecode(GetParam().text), GetParam().decoded);
}

// Invalid input yields one replacement character per rejected byte: three for the surrogate ed a0
// 80, two for the cut-off e2 82, four for f4 90 80 80, which lies just above the highest code
// point U+10FFFF. A byte order mark is dropped only at the start. Some literals are split in two
// because a hex escape would otherwise take in the letter that follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, UrlDecodeTest,
    testing::Values(
        DecodeCase{"plusIsNotBlank", "%41%2B+", "A++"}, DecodeCase{"empty", "", ""},
        DecodeCase{"plain", "abc", "abc"},
        DecodeCase{"lowerAndUpperHex", "%e2%82%AC", "\xe2\x82\xac"},
        DecodeCase{"truncatedEscape", "x%4", "x%4"}, DecodeCase{"loneEscapeChar", "%", "%"},
        DecodeCase{"escapedEscapeChar", "%%41", "%A"},
        DecodeCase{"nonHexDigits", "%zz%4g%G1", "%zz%4g%G1"},
        DecodeCase{"escapedZeroCuts", "a%00b", "a"},
        DecodeCase{"rawZeroCuts", bytes("a\0b", 3), "a"},
        DecodeCase{"leadingZeroGivesEmpty", "%00abc", ""},
        DecodeCase{"invalidByte", "%ff", kReplacement},
        DecodeCase{"truncatedSequence", "\xc3", kReplacement},
        DecodeCase{"badContinuation", "%c3%28", kReplacement + "("},
        DecodeCase{"validMultibyteRaw", "\xc3\xa4", "\xc3\xa4"},
        DecodeCase{"validFourByteRaw", "a\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"},
        DecodeCase{"highestCodePointKept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        DecodeCase{"nonCharactersKept", "\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbe\xef\xbf\xbf"},
        DecodeCase{"aboveHighestCodePoint", "\xf4\x90\x80\x80", kReplacement.repeated(4)},
        DecodeCase{"leadByteOutOfRange", "\xf5\x80\x80\x80", kReplacement.repeated(4)},
        DecodeCase{"overlongTwoBytes", "\xc0\x80x", kReplacement.repeated(2) + "x"},
        DecodeCase{"overlongThreeBytes", "\xe0\x80\xaf", kReplacement.repeated(3)},
        DecodeCase{"overlongFourBytes", "\xf0\x80\x80\xaf", kReplacement.repeated(4)},
        DecodeCase{"surrogateHalf", "%ed%a0%80", kReplacement.repeated(3)},
        DecodeCase{"loneContinuation",
                   "a\x80"
                   "b",
                   "a" + kReplacement + "b"},
        DecodeCase{"sequenceCutByEnd", "\xe2\x82", kReplacement.repeated(2)},
        DecodeCase{"leadingByteOrderMarkDropped",
                   "\xef\xbb\xbf"
                   "a",
                   "a"},
        DecodeCase{"escapedByteOrderMarkDropped", "%EF%BB%BFa", "a"},
        DecodeCase{"innerByteOrderMarkKept", "a\xef\xbb\xbf", "a\xef\xbb\xbf"},
        DecodeCase{"zeroCutsBeforeInvalidByte", bytes("a\0\xff", 3), "a"},
        DecodeCase{"invalidByteBeforeZero", bytes("\xff\0a", 3), kReplacement}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.label); });

TEST(UrlDecode, VeryLongInput)
{
    // 300000 bytes go in and 100000 come out, since each three-byte escape shrinks to one letter.
    const QByteArray encoded = QByteArray("%41").repeated(100000);
    EXPECT_EQ(framix::request::urldecode(encoded), QByteArray(100000, 'A'));
}

}  // namespace
