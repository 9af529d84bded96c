// Redirects of plain HTTP requests: followed when they keep the scheme or move to https, a few
// in a row at most, with the body sent again where the method stays; anything that does not end
// in a 2xx status is an error, never a success.
#include <QUrl>

#include "HttpEdgeFixture.h"

namespace {

QString redirect(int status, const QString& to)
{
    return QStringLiteral("/redirect?status=%1&to=%2")
        .arg(status)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(to)));
}

// A chain of count redirects that ends at /echo.
QString chain(int count)
{
    QString target = QStringLiteral("/echo");
    for (int i = 0; i < count; ++i)
        target = redirect(302, target);
    return target;
}

class HttpRedirect : public HttpEdgeFixture
{
};

TEST_F(HttpRedirect, FollowedOnTheSameSchemeWithTheMethodAndBodyTheStatusAsks)
{
    const struct
    {
        int status;
        const char* method;
        const char* delivered;  // what /echo saw: method and body
    } cases[] = {
        {301, "GET", "GET|"},      {302, "GET", "GET|"},       {303, "GET", "GET|"},
        {307, "GET", "GET|"},      {308, "GET", "GET|"},       {303, "POST", "GET|"},
        {307, "POST", "POST|a=1"}, {308, "POST", "POST|a=1"},  {307, "PUT", "PUT|a=1"},
        {308, "PUT", "PUT|a=1"},   {307, "DELETE", "DELETE|"}, {303, "PUT", "GET|"},
        {301, "POST", "GET|"},     {302, "POST", "GET|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        js(QStringLiteral("log = []"));
        ajax(QString::fromLatin1(c.method),
             url(*edges, redirect(c.status, QStringLiteral("/echo"))), QStringLiteral("a=1"));
        EXPECT_EQ(waitForLog(1),
                  QStringList{QStringLiteral("success:") + QString::fromLatin1(c.delivered)});
        drain();
        EXPECT_EQ(log().size(), 1);
    }
}

TEST_F(HttpRedirect, FiveInARowAreFollowedASixthIsAnError)
{
    ajax(QStringLiteral("GET"), url(*edges, chain(5)));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:GET|")});

    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(*edges, chain(6)));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(parsedError(0).value(QStringLiteral("error")).toString(),
              QStringLiteral("network error 10"));
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    // The sixth redirect is not followed: /echo is never asked.
    EXPECT_TRUE(edges->lines().filter(QStringLiteral("GET /echo")).size() == 1);
}

TEST_F(HttpRedirect, RedirectsThatAreNotFollowedAreErrors)
{
    ASSERT_TRUE(makeCertificates());
    trustTheAuthority();
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    const struct
    {
        const char* label;
        const char* method;
        QString start;
        const char* code;
    } cases[] = {
        {"loop", "GET", url(*edges, QStringLiteral("/loop")), "network error 10"},
        {"https to http", "GET",
         url(*tls, redirect(302, url(*edges, QStringLiteral("/echo"))), QStringLiteral("https")),
         "network error 11"},
        {"http to another scheme", "GET",
         url(*edges, redirect(301, QStringLiteral("ftp://127.0.0.1:1/echo"))), "network error 301"},
        // The library would send a GET in their place and take its answer for theirs.
        {"PUT moved for good", "PUT", url(*edges, redirect(301, QStringLiteral("/echo"))),
         "network error 299"},
        {"DELETE moved for a while", "DELETE", url(*edges, redirect(302, QStringLiteral("/echo"))),
         "network error 299"},
        {"a redirect status without a place to go", "GET", url(*edges, redirect(301, QString())),
         "network error 301"},
        {"not modified, never asked for", "GET", url(*edges, QStringLiteral("/status?code=304")),
         "network error 299"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        js(QStringLiteral("log = []"));
        ajax(QString::fromLatin1(c.method), c.start, QStringLiteral("a=1"));
        const QStringList entries = waitForLog(2);
        ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
        const QVariantMap error = parsedError(0);
        EXPECT_EQ(error.value(QStringLiteral("error")).toString(), QString::fromLatin1(c.code))
            << entries[0].toStdString();
        EXPECT_FALSE(error.value(QStringLiteral("message")).toString().isEmpty());
        EXPECT_EQ(entries[1], QStringLiteral("success:"));
    }
    // A GET may have gone out in place of the PUT or DELETE: the library sets off before it
    // tells. The PUT and DELETE themselves never reach the new place.
    const QStringList lines = edges->lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("PUT /echo")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("DELETE /echo")).isEmpty());
}

TEST_F(HttpRedirect, FromHttpToHttpsIsFollowed)
{
    ASSERT_TRUE(makeCertificates());
    trustTheAuthority();
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    ajax(QStringLiteral("PUT"),
         url(*edges, redirect(308, url(*tls, QStringLiteral("/echo"), QStringLiteral("https")))),
         QStringLiteral("b=2"));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:PUT|b=2")});
    EXPECT_EQ(tls->lines(), QStringList{QStringLiteral("PUT /echo body=3")});
}

}  // namespace
