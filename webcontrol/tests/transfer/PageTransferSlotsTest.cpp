// What the page can do to a transfer through the control's script-visible slots and options:
// the transfer handlers act only for the running reply, header options cannot add header lines.
#include <QTest>

#include "HttpEdgeFixture.h"

namespace {

// Each handler as the page can call it; the ones whose arguments the bridge cannot make from a
// script value are still tried.
const char* const pageCalls[] = {
    "fmx.remoteRequestFinished()", "fmx.remoteRequestReadyRead()",    "fmx.remoteRequestError(5)",
    "fmx.remoteRequestError(99)",  "fmx.remoteRequestProgress(1, 2)", "fmx.remoteSslErrors([])",
};

class PageTransferSlots : public HttpEdgeFixture
{
protected:
    // Calls every handler from the page, ignoring what the bridge throws.
    void callEveryHandler()
    {
        for (const char* call : pageCalls)
            js(QStringLiteral("try { %1; } catch (e) {}").arg(QLatin1String(call)));
    }
};

TEST_F(PageTransferSlots, CalledWhileIdleTheyDoNothing)
{
    callEveryHandler();
    // Once more after a finished transfer, whose reply is gone by now.
    ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/echo")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:GET|")});
    drain();
    callEveryHandler();
    drain();
    EXPECT_EQ(log(), QStringList{QStringLiteral("success:GET|")});
}

TEST_F(PageTransferSlots, CalledMidTransferTheyChangeNothing)
{
    js(
        QStringLiteral("progress = 0;"
                       "fmx.ajaxProgress.connect(function() { progress++; })"));
    ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/drip?pieces=6")));
    // While the pieces come in, over and over.
    for (int round = 0; round < 6; ++round) {
        QTest::qWait(250);
        callEveryHandler();
    }
    waitForLog(1);
    drain();
    EXPECT_EQ(log(),
              QStringList{QStringLiteral("success:") + QStringLiteral("piece;").repeated(6)});
    EXPECT_GT(js(QStringLiteral("progress")).toInt(), 0);
}

TEST_F(PageTransferSlots, CalledFromTheProgressHandlerTheyChangeNothing)
{
    // Inside the progress signal the running reply is still the caller as far as the control
    // can tell; the page's calls from there must not finish the transfer or loop.
    js(
        QStringLiteral("progress = 0;"
                       "fmx.ajaxProgress.connect(function() {"
                       "  progress++;"
                       "  try { fmx.remoteRequestProgress(1, 2); } catch (e) {}"
                       "  try { fmx.remoteRequestFinished(); } catch (e) {}"
                       "  try { fmx.remoteRequestReadyRead(); } catch (e) {}"
                       "  try { fmx.remoteRequestError(5); } catch (e) {}"
                       "  try { fmx.remoteSslErrors([]); } catch (e) {}"
                       "})"));
    ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/drip?pieces=4")));
    waitForLog(1);
    QTest::qWait(200);
    drain();
    EXPECT_EQ(log(),
              QStringList{QStringLiteral("success:") + QStringLiteral("piece;").repeated(4)});
    const int progress = js(QStringLiteral("progress")).toInt();
    EXPECT_GT(progress, 0);
    EXPECT_LT(progress, 20);
}

TEST_F(PageTransferSlots, HeaderOptionsWithLineBreaksAreRefused)
{
    auto echo = startServer({QStringLiteral("http")});
    ASSERT_TRUE(echo);
    const QString badFormat = QStringLiteral("{\"error\":\"bad header format, use name: value\"}");
    const struct
    {
        const char* label;
        QString option;
    } cases[] = {
        {"CR LF", QStringLiteral("X-Test: a\r\nCookie: stolen=1")},
        {"bare LF", QStringLiteral("X-Test: a\nCookie: stolen=1")},
        {"bare CR", QStringLiteral("X-Test: a\rCookie: stolen=1")},
        {"NUL", QStringLiteral("X-Test: a") + QChar(0) + QStringLiteral("Cookie: stolen=1")},
        {"line break in the name", QStringLiteral("Cookie: stolen=1\r\nX-Test: a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(option(QStringLiteral("header"), c.option), badFormat);
        js(QStringLiteral("log = []"));
        // servers.py echoes the method, the content type, X-Test and the body.
        ajax(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/echo").arg(echo->port()));
        EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:GET|||")});
    }
    // A good header still goes out, and the refused ones left nothing behind.
    EXPECT_EQ(option(QStringLiteral("header"), QStringLiteral("X-Test: fine")),
              QStringLiteral("{}"));
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/echo").arg(echo->port()));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:GET||fine|")});
}

}  // namespace
