// Servers that misbehave, and what a transfer must hold against them: endless answers, cut-off
// bodies, silence, huge error pages and listings, credentials that must not travel, connections
// that go away under a request, proxies that refuse.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "StorageEdgeFixture.h"

namespace {

// What the page records when a sync ends well, for uploads and downloads alike. Tests compare it
// as a whole list, so an extra entry after it fails them too.
const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");

class TransferFaults : public StorageEdgeFixture
{
protected:
    // The page's entries once the transfer has ended (an error comes with an empty success).
    QStringList finished(int count = 2) { return settledLog(count); }

    // Addresses the fixture's own plain server. Tests that start a second server call url() with
    // that one, so the two can't be mixed up by path alone.
    QString edgesUrl(const QString& path) const { return url(*edges, path); }

    // The lines the edge server wrote for its /headers route.
    QStringList headerLines(ServerProcess& server)
    {
        // ServerProcess::lines() keeps what it has read, so this list grows during a test. Callers
        // look at last() for the newest request, or count the lines when no other request has been
        // made.
        return server.lines().filter(QRegularExpression(QStringLiteral("^headers ")));
    }

    QString localFile(const QString& name) { return localPath(name); }
};

// Proves two things at once: the transfer ends with an error although the answer never does, and
// events are still handled meanwhile. A ticker on the test's own thread measures the second, since
// it can fire only when the event loop gets a turn.
TEST_F(TransferFaults, EndlessAnswersAreRefusedWhileThePageStaysResponsive)
{
    for (const char* route : {"/interim-flood/x", "/trailer-flood/x"}) {
        SCOPED_TRACE(route);
        js(QStringLiteral("log = []"));
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        // Keeps the widest distance between two ticks. Ticks at 5, 10 and 320 ms give distances of
        // 5, 5 and 310, so longestGap ends at 310 and the check against 500 still passes.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        // Starting the ticker before the clock is harmless: the callback needs a pass of the event
        // loop, and none runs before clock.start() on the next line.
        ticker.start(5);
        clock.start();
        ajax(QStringLiteral("GET"), edgesUrl(QString::fromLatin1(route)));
        const QStringList entries = finished();
        ticker.stop();
        // Must be an ASSERT, since entries[0] is read right after it. It leaves the whole test, so
        // a failure on the first route means the second is not tried.
        ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
        EXPECT_TRUE(
            entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 399\"")))
            << entries[0].toStdString();
        EXPECT_LT(clock.elapsed(), 5000);
        // The GUI thread had its turns all along.
        EXPECT_LT(longestGap, 500) << longestGap << " ms without a turn";
    }
}

// Sends the same 300000-byte download through four endings. What differs is whether the connection
// is reset or closed and whether TLS is in between, and from that follows whether the new body may
// replace the file already there.
TEST_F(TransferFaults, BodyWhoseEndCannotBeToldFromACutKeepsTheOldFile)
{
    ASSERT_TRUE(makeCertificates());
    trustTheAuthority();
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    const struct
    {
        ServerProcess* server;
        const char* scheme;
        const char* route;
        // Decides what the loop expects: true means one log entry and the new file in place, false
        // means an error, the empty success after it, and the old file untouched.
        bool complete;
    } cases[] = {
        {edges.get(), "http", "dl-reset-300000", false},
        {tls.get(), "https", "dl-reset-300000", false},
        // The closing alert tells the end: the same body is complete.
        {tls.get(), "https", "dl-close-300000", true},
        {edges.get(), "http", "dl-close-300000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.route);
        const QString name = QStringLiteral("notes.bin");
        // Written anew for each case. The third case leaves 300000 bytes behind, and without this
        // line the fourth would find the size it expects even if it had stored nothing.
        ASSERT_TRUE(writeFile(localFile(name), "the old notes"));
        js(QStringLiteral("log = []"));
        sync(QStringLiteral("GET"),
             url(*c.server, QLatin1Char('/') + QLatin1String(c.route), QLatin1String(c.scheme)),
             name);
        const QStringList entries = finished(c.complete ? 1 : 2);
        // Checked before the outcomes part, because the temporary file has to be gone after a
        // finished download as well as after a failed one.
        EXPECT_FALSE(QFileInfo::exists(localFile(name) + QStringLiteral(".partial")));
        if (c.complete) {
            EXPECT_EQ(entries, QStringList{transferComplete});
            EXPECT_EQ(fileContents(localFile(name)).size(), 300000);
            continue;
        }
        ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
        // The closing quote belongs to the match: it makes the number exact, so "network error
        // 203" would not pass for 2. The text after it is left open.
        EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 2\"")))
            << entries[0].toStdString();
        EXPECT_EQ(fileContents(localFile(name)), "the old notes");
    }
}

// Uses two servers on the same address that differ in port alone, which is the narrowest
// difference that must still count as another server. The first half follows header fields set by
// the page, the second a cookie set by a server.
TEST_F(TransferFaults, CredentialsAndCookiesStayWithTheirServer)
{
    auto other = startEdges();
    ASSERT_TRUE(other);
    option(QStringLiteral("header"), QStringLiteral("Authorization: Basic c2VjcmV0"));
    option(QStringLiteral("header"), QStringLiteral("Cookie: page=1"));
    // The page names the first server in its own Host field. After the redirect the second server
    // must see its own port there, which shows that this field was not carried along either.
    option(QStringLiteral("header"), QStringLiteral("Host: 127.0.0.1:%1").arg(edges->port()));
    const QString elsewhere = url(*other, QStringLiteral("/headers/far"));
    const struct
    {
        QString start;
        ServerProcess* arrives;
        // The ports are known only at run time, so PORT_A and PORT_B stand in for them and are
        // replaced before the comparison. A "-" is what the server writes for a field it did not
        // get.
        const char* fields;
    } cases[] = {
        // The same server keeps what the page gave it.
        {edgesUrl(QStringLiteral("/redirect?status=302&to=/headers/near")), edges.get(),
         "auth=Basic c2VjcmV0 cookie=page=1 host=127.0.0.1:PORT_A"},
        // Another port is another server: nothing of the page's goes there.
        {edgesUrl(QStringLiteral("/redirect?status=307&to=") + elsewhere), other.get(),
         "auth=- cookie=- host=127.0.0.1:PORT_B"},
    };
    for (const auto& c : cases) {
        js(QStringLiteral("log = []"));
        ajax(QStringLiteral("GET"), c.start);
        EXPECT_EQ(finished(1), QStringList{QStringLiteral("success:ok")});
        const QStringList lines = headerLines(*c.arrives);
        ASSERT_FALSE(lines.isEmpty());
        const QString fields =
            QString::fromLatin1(c.fields)
                .replace(QStringLiteral("PORT_A"), QString::number(edges->port()))
                .replace(QStringLiteral("PORT_B"), QString::number(other->port()));
        // The last line belongs to this case's request, because the log has just reported its end
        // and earlier lines stay in the list.
        EXPECT_TRUE(lines.last().contains(fields)) << lines.last().toStdString();
    }
    // The page's own Cookie field has to be out of the way first, or the checks below could not
    // tell it from the cookie that the server sets.
    option(QStringLiteral("clear"));

    // Cookies the server set come back to it, and to it only.
    for (const QString& start : {edgesUrl(QStringLiteral("/headers/set?setcookie=sid")),
                                 edgesUrl(QStringLiteral("/headers/again")),
                                 edgesUrl(QStringLiteral("/redirect?status=302&to=") +
                                          url(*other, QStringLiteral("/headers/moved")))}) {
        // The order of the three requests matters: the first makes the server set sid, the second
        // should bring it back, and the third is redirected to the other server, which should not
        // see it.
        js(QStringLiteral("log = []"));
        ajax(QStringLiteral("GET"), start);
        EXPECT_EQ(finished(1), QStringList{QStringLiteral("success:ok")});
    }
    // The last /headers line of this server comes from the second request. The third one reached
    // it under /redirect and was logged under /headers by the other server.
    EXPECT_TRUE(headerLines(*edges).last().contains(QStringLiteral("cookie=sid=42")))
        << headerLines(*edges).join('\n').toStdString();
    EXPECT_TRUE(headerLines(*other).last().contains(QStringLiteral("cookie=-")))
        << headerLines(*other).join('\n').toStdString();
}

// The server logs the client's port as peer. One connection keeps one client port, so equal peers
// in requests made one after another mean that the connection was reused.
TEST_F(TransferFaults, TransfersToOneServerShareAConnection)
{
    for (int i = 0; i < 3; ++i) {
        js(QStringLiteral("log = []"));
        ajax(QStringLiteral("GET"), edgesUrl(QStringLiteral("/headers/%1").arg(i)));
        EXPECT_EQ(finished(1), QStringList{QStringLiteral("success:ok")});
    }
    QStringList peers;
    for (const QString& line : headerLines(*edges))
        peers += QRegularExpression(QStringLiteral("peer=(\\d+)")).match(line).captured(1);
    // Guards peers[0] below, and makes sure that all three requests were logged before they are
    // compared.
    ASSERT_EQ(peers.size(), 3);
    // Counts how often the first port occurs: 41000 three times gives 3, while 41000, 41002, 41000
    // gives 2 and fails.
    EXPECT_EQ(peers.count(peers[0]), 3) << peers.join(' ').toStdString();
}

// Checks that the body goes out at once, without an Expect field that would have the client wait
// for the server's consent. The size is 1048576 + 5 = 1048581, so the last piece is not a round
// one.
TEST_F(TransferFaults, UploadsSendTheirBodyWithoutAskingFirst)
{
    const QByteArray body(1024 * 1024 + 5, 'u');
    ASSERT_TRUE(writeFile(localFile(QStringLiteral("up.bin")), body));
    sync(QStringLiteral("PUT"), edgesUrl(QStringLiteral("/headers")), QStringLiteral("up.bin"));
    EXPECT_EQ(finished(1), QStringList{transferComplete});
    const QStringList lines = headerLines(*edges);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("body=1048581"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("expect=-"))) << lines[0].toStdString();
}

TEST_F(TransferFaults, ABlankBeforeAFieldsColonIsTolerated)
{
    ajax(QStringLiteral("GET"), edgesUrl(QStringLiteral("/colon/x")));
    EXPECT_EQ(finished(1), QStringList{QStringLiteral("success:hello")});
}

// Runs a request, a download and an upload through the same checks, because each has its own way
// to start but must end in the same error. For the upload kept.txt is the source, and for the
// download the target; it must survive both.
TEST_F(TransferFaults, ASilentServerEndsInATimeoutAndTheOldFileStays)
{
    option(QStringLiteral("header"), QStringLiteral("Fmx-Idle-Timeout: 1"));
    ASSERT_TRUE(writeFile(localFile(QStringLiteral("kept.txt")), "kept"));
    const struct
    {
        const char* label;
        // A callable lets the loop start its clock directly before the transfer, whichever kind it
        // is. The lambdas refer to the running test and are used only inside it.
        std::function<void()> start;
    } cases[] = {
        {"request", [&] { ajax(QStringLiteral("GET"), edgesUrl(QStringLiteral("/silent/x"))); }},
        {"download",
         [&] {
             sync(QStringLiteral("GET"), edgesUrl(QStringLiteral("/silent")),
                  QStringLiteral("kept.txt"));
         }},
        {"upload",
         [&] {
             sync(QStringLiteral("PUT"), edgesUrl(QStringLiteral("/silent")),
                  QStringLiteral("kept.txt"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        js(QStringLiteral("log = []"));
        QElapsedTimer clock;
        clock.start();
        c.start();
        const QStringList entries = finished();
        ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
        EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 4\"")))
            << entries[0].toStdString();
        // The lower bound tells a real wait from a connection that failed at once. It sits a
        // little under the second asked for, to leave room for timer rounding, and the upper bound
        // shows that the option was followed.
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_LT(clock.elapsed(), 6000);
        EXPECT_EQ(fileContents(localFile(QStringLiteral("kept.txt"))), "kept");
        EXPECT_FALSE(QFileInfo::exists(localFile(QStringLiteral("kept.txt.partial"))));
    }
    // The option is the control's own: no server sees it.
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), edgesUrl(QStringLiteral("/headers/option")));
    // The result is not looked at, but the wait is needed: the server's line must exist before
    // last() is called on the list.
    finished(1);
    EXPECT_TRUE(headerLines(*edges).last().contains(QStringLiteral("option=-")));
}

TEST_F(TransferFaults, ErrorPagesAndListingsAreBounded)
{
    QElapsedTimer clock;
    clock.start();
    // 16 << 20 is 16777216 bytes of error page, far above the 65536 characters the entry may have
    // further down.
    ajax(QStringLiteral("GET"), edgesUrl(QStringLiteral("/big-error/x?bytes=%1").arg(16 << 20)));
    QStringList entries = finished();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 203\"")))
        << entries[0].left(200).toStdString();
    // A few kilobytes of the page are kept, escaped at once.
    EXPECT_LT(entries[0].size(), 64 * 1024);
    // Quotes in the page have to arrive escaped, or they would end the JSON string that the error
    // text is put into.
    EXPECT_TRUE(entries[0].contains(QStringLiteral("&osi_quote;quoted&osi_quote;")));
    EXPECT_LT(clock.elapsed(), 8000);

    js(QStringLiteral("log = []"));
    sync(QStringLiteral("PROPFIND"), edgesUrl(QStringLiteral("/big-listing")), QString());
    // Reuses the variable after the log was emptied, so these two entries belong to the listing
    // alone. The limit shows up as an error, and the success after it carries no part of the
    // listing.
    entries = finished();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 99\"")))
        << entries[0].left(200).toStdString();
    EXPECT_TRUE(entries[0].contains(QStringLiteral("limit of 64 MB")))
        << entries[0].left(300).toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

// Uploads the same file several times to a route whose connections do not last. The page must see
// one plain success each time, with no trace of a connection that had to be opened again, both
// directly and through SOCKS.
TEST_F(TransferFaults, AConnectionTheServerGaveUpIsReplacedUnseen)
{
    auto socks = startProxy(Proxy::Microsocks);
    ASSERT_TRUE(socks);
    ASSERT_TRUE(writeFile(localFile(QStringLiteral("twice.bin")), QByteArray(300000, 't')));
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "through SOCKS" : "direct");
        useSocksProxy(proxied ? socks->port() : 0);
        // Names under .example are reserved and not found in public DNS, so the proxied round
        // depends on the name being left to the proxy. The direct round has to use the address.
        const QString host = proxied ? QStringLiteral("far.example") : QStringLiteral("127.0.0.1");
        // The first upload finds no earlier connection to this host; the second and third are the
        // ones that can run into one that the server has dropped.
        for (int i = 0; i < 3; ++i) {
            js(QStringLiteral("log = []"));
            sync(QStringLiteral("PUT"),
                 QStringLiteral("http://%1:%2/brief").arg(host).arg(edges->port()),
                 QStringLiteral("twice.bin"));
            EXPECT_EQ(finished(1), QStringList{transferComplete}) << i;
        }
    }
    useSocksProxy(0);
}

// Covers both ways through an HTTP proxy: https asks it for a tunnel with CONNECT, http hands it
// the request itself. The refusal must look the same for both.
TEST_F(TransferFaults, AProxyThatWantsCredentialsIsAnErrorEveryTime)
{
    ASSERT_TRUE(makeCertificates());
    trustTheAuthority();
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    auto squid = startProxy(Proxy::Squid, QStringLiteral("user"), QStringLiteral("pass word"));
    ASSERT_TRUE(squid);
    useProxy("HttpProxy", squid->port());
    for (const char* scheme : {"https", "http"}) {
        SCOPED_TRACE(scheme);
        const quint16 port =
            QLatin1String(scheme) == QLatin1String("https") ? tls->port() : edges->port();
        // Repeated because a refused attempt could leave something behind, such as a connection or
        // a remembered refusal, that changes how the next one ends.
        for (int i = 0; i < 5; ++i) {
            js(QStringLiteral("log = []"));
            ajax(QStringLiteral("GET"),
                 QStringLiteral("%1://far.example:%2/echo").arg(QLatin1String(scheme)).arg(port));
            const QStringList entries = finished();
            ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
            EXPECT_TRUE(
                entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 105\"")))
                << entries[0].toStdString();
        }
    }
    // With the credentials, the same requests go through.
    useProxy("HttpProxy", squid->port(), "user", "pass word");
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), QStringLiteral("https://far.example:%1/echo").arg(tls->port()));
    EXPECT_EQ(finished(1), QStringList{QStringLiteral("success:GET|")});
    // The proxy settings live in the environment of the process and would otherwise outlast this
    // test.
    useProxy("HttpProxy", 0);
}

}  // namespace
