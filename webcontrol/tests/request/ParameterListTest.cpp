/*
 * Checks that ParameterList gives the same results as parseUrl and parseData working on a
 * ParameterMap. Every case sends one URL and one data block down both paths, then compares
 * controller, action, body, host text, URL text and the map filled by addTo. The host text is also
 * compared with a literal, so a mistake common to both paths still shows.
 */
#include <string>

#include <gtest/gtest.h>

#include "Printers.h"
#include "request/RequestParsing.h"

using framix::request::ParameterList;
using framix::request::ParameterMap;

namespace {

// The router renders the host and URL parameter texts from the list, the control's own requests
// read the map it fills: both must say what the map path says, byte for byte.
struct ListCase
{
    const char* label;
    QByteArray url;
    QByteArray data;
    // Given without the suffix, which the test appends itself.
    QByteArray hostText;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.label;
}

class ParameterListTest : public testing::TestWithParam<ListCase>
{
};

TEST_P(ParameterListTest, AgreesWithTheMap)
{
    const ListCase& c = GetParam();
    const QByteArray suffix(",parent_loid,42");

    QByteArray mapController;
    QByteArray mapAction;
    ParameterMap map;
    framix::request::parseUrl(c.url, mapController, mapAction, map);
    // Starts as the whole data; parseData then cuts the form line off its front.
    QByteArray mapBody = c.data;
    framix::request::parseData(c.data, map, mapBody);

    // A list that held a larger request before, as the router's does.
    ParameterList list;
    QByteArray controller;
    QByteArray action;
    // Leftovers such as b=2 or r would turn up in the host text if parsing the next URL did not
    // reset the list.
    const QByteArray earlier("/app/X/y/a/%41%42/b/2/c/3/z/4");
    list.parseUrl(earlier, controller, action);
    list.parseData("q=1&r=%C3%A9");

    EXPECT_EQ(list.parseUrl(c.url, controller, action),
              !mapController.isEmpty() && !mapAction.isEmpty());
    // The result is the length of the form line: 3 for "x=1\r\nrest,of/it", which leaves
    // "\r\nrest,of/it" as the body, and 0 when the data starts with a line break.
    const int formLine = list.parseData(c.data);
    const QByteArray body = c.data.mid(formLine);
    EXPECT_EQ(controller, mapController);
    EXPECT_EQ(action, mapAction);
    EXPECT_EQ(body, mapBody);

    std::string hostText;
    list.writeHostText(hostText, body, suffix);
    EXPECT_EQ(QByteArray::fromStdString(hostText), c.hostText + suffix);
    EXPECT_EQ(QByteArray::fromStdString(hostText),
              framix::request::hostParameterText(map, mapBody, suffix));
    EXPECT_EQ(list.urlText(body), framix::request::urlParameterText(map, mapBody));
    ParameterMap filled;
    list.addTo(filled);
    EXPECT_EQ(filled, map);
}

// Names are expected in unsigned byte order, whatever the order of arrival: "%" (0x25) comes
// before "z" (0x7a), and that before 0xc3. In names, values and tail a comma becomes &#44; while a
// slash stays.
INSTANTIATE_TEST_SUITE_P(
    Requests, ParameterListTest,
    testing::Values(
        ListCase{"plain", "/app/Echo/get/id/7/name/x/mode/y", "", "id,7,mode,y,name,x,"},
        ListCase{"nothing", "/app/Echo/get", "", ""},
        ListCase{"noAction", "/app/Echo", "a=1", "a,1,"},
        ListCase{"laterUrlValueWins", "/app/D/l/k/1/k/2/j/0", "", "j,0,k,2,"},
        ListCase{"formFieldWinsOverUrl", "/app/D/l/page/2", "page=3&page=4", "page,4,"},
        ListCase{"prefixNamesOrdered", "/app/D/l/ab/1/a/2/abc/3/B/4", "", "B,4,a,2,ab,1,abc,3,"},
        ListCase{"namesNotDecodedHighBytesLast", "/app/D/l/%C3%A9/1/z/2", "\xc3\xa9=3",
                 "%C3%A9,1,z,2,\xc3\xa9,3,"},
        ListCase{"escapesDecoded", "/app/D/l/t/a%2Cb%2Fc/u/%41%2B+", "", "t,a&#44;b/c,u,A++,"},
        ListCase{"invalidUtf8Replaced", "/app/D/l/v/%FFx/w/\xc0", "",
                 "v,\xef\xbf\xbdx,w,\xef\xbf\xbd,"},
        ListCase{"escapedZeroCutsValue", "/app/D/l/v/ab%00cd", "", "v,ab,"},
        ListCase{"separatorInName", "/app/D/l", "a,b=1&=2", ",2,a&#44;b,1,"},
        ListCase{"tailAfterFormLine", "/app/D/l/p/1", "x=1\r\nrest,of/it",
                 "p,1,x,1,data,\r\nrest&#44;of/it"},
        ListCase{"onlyTail", "/app/D/l", "\nline", "data,\nline"}));

}  // namespace
