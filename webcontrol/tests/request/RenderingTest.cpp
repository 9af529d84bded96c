#include <gtest/gtest.h>

#include "Printers.h"
#include "request/RequestParsing.h"

using framix::request::ParameterMap;

namespace {

struct RenderCase
{
    const char* label;
    ParameterMap parameters;
    QByteArray body;
    QByteArray hostText;
    QByteArray urlText;
};

void PrintTo(const RenderCase& c, std::ostream* out)
{
    *out << c.label;
}

class RenderingTest : public testing::TestWithParam<RenderCase>
{
};

TEST_P(RenderingTest, HostAndUrlText)
{
    const RenderCase& c = GetParam();
    EXPECT_EQ(framix::request::hostParameterText(c.parameters, c.body), c.hostText);
    // The suffix, the parent's loid in practice, follows everything as it is.
    EXPECT_EQ(framix::request::hostParameterText(c.parameters, c.body, ",parent_loid,4,2"),
              c.hostText + ",parent_loid,4,2");
    EXPECT_EQ(framix::request::urlParameterText(c.parameters, c.body), c.urlText);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, RenderingTest,
    testing::Values(
        RenderCase{"separatorInValue",
                   {{"id", "5"}, {"title", "a,b,,c"}},
                   "",
                   "id,5,title,a&#44;b&#44;&#44;c,",
                   "id/5/title/a,b,,c/"},
        RenderCase{
            "slashInValue", {{"path", "a/b//c"}}, "", "path,a/b//c,", "path/a&#47;b&#47;&#47;c/"},
        RenderCase{"nothing", {}, "", "", ""},
        RenderCase{"bodyOnly", {}, "rest", "data,rest", "data/rest"},
        RenderCase{"bodyEscapedLikeValues",
                   {{"page", "2"}},
                   "\r\nx,y/z",
                   "page,2,data,\r\nx&#44;y/z",
                   "page/2/data/\r\nx,y&#47;z"},
        RenderCase{"bodyOfSeparatorsOnly", {}, ",,/", "data,&#44;&#44;/", "data/,,&#47;"},
        RenderCase{"ascendingByteOrder",
                   {{"b", "1"}, {"B", "2"}, {"a", "3"}, {"_", "4"}},
                   "",
                   "B,2,_,4,a,3,b,1,",
                   "B/2/_/4/a/3/b/1/"},
        RenderCase{"emptyNameAndValue", {{"", "x"}, {"y", ""}}, "", ",x,y,,", "/x/y//"},
        RenderCase{"separatorInNameEscaped",
                   {{"x,parent_loid", "7"}, {"a/b", "1"}},
                   "",
                   "a/b,1,x&#44;parent_loid,7,",
                   "a&#47;b/1/x,parent_loid/7/"}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.label); });

// The host splits its parameter text at every ",": no name or value from the script may add an
// element of its own, whichever way it arrives.
TEST(Rendering, ScriptCannotForgeHostParameters)
{
    const struct
    {
        QByteArray url;
        QByteArray data;
    } requests[] = {
        {"/app/Doc/list/x,parent_loid,99,y/1", ""},
        {"/app/Doc/list/id/1,parent_loid,99", ""},
        {"/app/Doc/list", "x,parent_loid,99,y=1"},
        {"/app/Doc/list", "id=1%2Cparent_loid%2C99"},
        // The data tail, what follows the form line.
        {"/app/Doc/list", "x=1\n,parent_loid,7,z"},
        {"/app/Doc/list/id/1", "\n,id,2"},
        {"/app/Doc/list/id/1", "\r\n,,id,2,"},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.url.toStdString() + " " + request.data.toStdString());
        QByteArray controller, action;
        // As the router does: the whole data, of which parsing leaves the tail.
        QByteArray body = request.data;
        ParameterMap parameters;
        framix::request::parseUrl(request.url, controller, action, parameters);
        framix::request::parseData(request.data, parameters, body);
        ASSERT_EQ(parameters.size(), 1);
        const QList<QByteArray> elements =
            framix::request::hostParameterText(parameters, body).split(',');
        EXPECT_FALSE(elements.contains("parent_loid"));
        EXPECT_LE(elements.count("id"), 1);
        // name and value, then the empty piece after the final separator or "data" and the tail
        EXPECT_EQ(elements.size(), body.isEmpty() ? 3 : 4);
    }
}

TEST(Rendering, UrlTextCannotGainSegments)
{
    const ParameterMap parameters{{"a/b", "c/d"}};
    EXPECT_EQ(framix::request::urlParameterText(parameters, "").split('/').size(), 3);
    EXPECT_EQ(framix::request::urlParameterText(parameters, "\n/x/1/").split('/').size(), 4);
}

}  // namespace
