// HTTP requests of the script against real loopback servers, directly and through proxies.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "TransferFixture.h"

namespace {

// Runs a fresh plain HTTP server for each test, so the request lines read from it belong to that
// test alone.
class HttpTransfer : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        server = startServer({QStringLiteral("http")});
        // A fatal failure in SetUp keeps the test body from running, so the tests use server
        // without checking it again.
        ASSERT_TRUE(server);
    }

    // The host can be replaced while the port stays the server's own: the proxy test passes a name
    // that only the proxy can connect.
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(server->port()).arg(path);
    }

    // Sets an option for the transfers that follow and checks that the script gets an empty object
    // back. A test calls it before the ajax() it is meant for.
    void option(const QString& kind, const QString& data = QString())
    {
        EXPECT_EQ(js(QStringLiteral("fmx.ajaxOption(%1, %2)").arg(jsString(kind), jsString(data)))
                      .toString(),
                  QStringLiteral("{}"));
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(HttpTransfer, GetDeliversTheBodyWithProgress)
{
    // The spy must exist before the request starts, or early progress is missed. SIGNAL() is
    // matched by text at run time, so a changed signature leaves the spy empty and fails the
    // isEmpty check below.
    QSignalSpy progress(fmx, SIGNAL(ajaxProgress(qlonglong, qlonglong)));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:hello caf\u00e9")});
    ASSERT_FALSE(progress.isEmpty());
    // Progress counts bytes, not characters: "hello café" has 10 characters, but é takes two bytes
    // in UTF-8, which makes 11.
    EXPECT_EQ(progress.last().at(0).toLongLong(), 11);
    EXPECT_EQ(progress.last().at(1).toLongLong(), 11);
}

TEST_F(HttpTransfer, MethodsBodiesAndHeaders)
{
    // The name in lower case: the form type still replaces it.
    option(QStringLiteral("header"), QStringLiteral("content-type: text/plain"));
    // Both headers are set once, before the loop, and are expected in every case: header options
    // outlast a single transfer. The é also checks that a value beyond ASCII reaches the server
    // intact.
    option(QStringLiteral("header"), QStringLiteral("X-Test: t\u00e9"));
    // The expected reply reads method|content type|X-Test|body. With the script's text/plain set,
    // PUT, DELETE and GET show it, while POST shows the form type.
    const struct
    {
        const char* method;
        QString data;
        QString reply;
    } cases[] = {
        // POST always goes out as a form, whatever the script's headers say.
        {"POST", QStringLiteral("a=1&b=2"),
         QStringLiteral("POST|application/x-www-form-urlencoded|t\u00e9|a=1&b=2")},
        // Bodies end at their first zero byte.
        {"POST", QStringLiteral("a=1\u0000b=2"),
         QStringLiteral("POST|application/x-www-form-urlencoded|t\u00e9|a=1")},
        {"PUT", QStringLiteral("x\u0000y"), QStringLiteral("PUT|text/plain|t\u00e9|x")},
        {"DELETE", QString(), QStringLiteral("DELETE|text/plain|t\u00e9|")},
        {"GET", QString(), QStringLiteral("GET|text/plain|t\u00e9|")},
    };
    for (const auto& c : cases) {
        // Emptying the log lets waitForLog(1) count from zero again for this case.
        js(QStringLiteral("log = []"));
        ajax(QString::fromLatin1(c.method), url(QStringLiteral("/echo")), c.data);
        EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:") + c.reply}) << c.method;
    }
}

TEST_F(HttpTransfer, UnknownMethodSendsNothing)
{
    // Method names are matched by case, so "get" is as unknown as "PROPFIND" or an empty name.
    for (const char* method : {"get", "HEAD", "PROPFIND", ""})
        ajax(QString::fromLatin1(method), url(QStringLiteral("/echo")));
    // There is nothing to wait for after a request that is not sent, so a valid GET follows as a
    // marker. One log entry and one request line then show that the four calls before it left no
    // trace.
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:hello caf\u00e9")});
    EXPECT_EQ(server->lines(), QStringList{QStringLiteral("request GET /text")});
}

TEST_F(HttpTransfer, TextRepliesEndAtAZeroByteBinaryRepliesComeWhole)
{
    ajax(QStringLiteral("GET"), url(QStringLiteral("/zero")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:ab")});

    js(QStringLiteral("log = []"));
    option(QStringLiteral("binary"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/binary")));
    QByteArray body;
    // Four rounds of the values 0 to 255 give 1024 bytes, including zero bytes and sequences that
    // are not valid UTF-8, which a detour through text would damage.
    for (int round = 0; round < 4; ++round)
        for (int byte = 0; byte < 256; ++byte)
            body.append(static_cast<char>(byte));
    EXPECT_EQ(waitForLog(1),
              QStringList{QStringLiteral("success:") + QString::fromLatin1(body.toBase64())});

    // The option stays on for later transfers until the script clears it.
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/zero")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:YWIAY2Q=")});
    option(QStringLiteral("clear"));
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/zero")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:ab")});
}

// A failed request leaves two entries: the error object, then the empty success of the finishing
// step. Waiting for one entry would return before the second is checked.
TEST_F(HttpTransfer, HttpErrorsBecomeErrorObjectsThenAnEmptySuccess)
{
    ajax(QStringLiteral("GET"), url(QStringLiteral("/missing")));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression error(QStringLiteral(
        "^error:\\{\"error\": \"network error 203\",\"message\":\"[^\"]*Not Found[^\"]*\","
        "\"remote_message\":\"not &osi_quote;here&osi_quote;\\\\r&osi_newline;line 2\"\\}$"));
    EXPECT_TRUE(error.match(entries[0]).hasMatch()) << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));

    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/missing-empty")));
    const QStringList empty = waitForLog(2);
    ASSERT_EQ(empty.size(), 2);
    EXPECT_TRUE(
        empty[0].startsWith(QStringLiteral("error:{\"error\": \"network error 203\","
                                           "\"message\":\"")));
    // With an empty body the key is left out altogether, not sent with an empty value.
    EXPECT_FALSE(empty[0].contains(QStringLiteral("remote_message")));
    EXPECT_EQ(empty[1], QStringLiteral("success:"));
}

// In binary mode the server's body moves from the error's remote_message to the success entry,
// which is empty for a text transfer.
TEST_F(HttpTransfer, BinaryFailureStillDeliversTheBodyInBase64)
{
    option(QStringLiteral("binary"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/missing")));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 203\"")));
    EXPECT_FALSE(entries[0].contains(QStringLiteral("remote_message")));
    EXPECT_EQ(entries[1], QStringLiteral("success:") +
                              QString::fromLatin1(QByteArray("not \"here\"\r\nline 2").toBase64()));
}

TEST_F(HttpTransfer, RefusedConnection)
{
    // Port 0 makes the system pick a free port. The probe closes at the end of the block, so
    // nothing listens there when the request goes out and the connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ajax(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/text").arg(closedPort));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(
        entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 1\","
                                             "\"message\":\"")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

TEST_F(HttpTransfer, NewTransferStopsTheRunningOne)
{
    ajax(QStringLiteral("GET"), url(QStringLiteral("/slow")));
    // The pause lets the first request get under way, so that the second one has a running
    // transfer to stop.
    QTest::qWait(300);
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    const QStringList entries = waitForLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    // Code 5 is Qt's OperationCanceledError. The stopped transfer delivers its error and its empty
    // success before the new one's reply, so the page can tell them apart by order.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 5\",")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], QStringLiteral("success:hello caf\u00e9"));
}

TEST_F(HttpTransfer, ErrorHandlerIgnoresCodeZero)
{
    // The handler is called directly, without a transfer, because a reply that succeeds would add
    // an entry of its own.
    fmx->remoteRequestError(QNetworkReply::NoError);
    drain();
    EXPECT_TRUE(log().isEmpty());
}

// Proxies: the target's host name exists nowhere but in the proxy, which connects every target to
// 127.0.0.1; an answer therefore proves that the request went through it.
struct ProxyCase
{
    const char* mode;
    const char* type;
    // Name and password added to the proxy's command line. When empty, the proxy asks for none and
    // logs the user as "-".
    QStringList serverCredentials;
    const char* user;
    const char* password;
    // Also decides how many entries to wait for: one success, or an error followed by its closing
    // entry.
    bool delivered;
    const char* proxyLine;  // what the proxy logged, after its kind and target
};

// Passes the proxy settings through the environment, which is read when a transfer starts, and
// checks both ends: what the page received and what the proxy logged.
TEST_F(HttpTransfer, ThroughProxies)
{
    const ProxyCase cases[] = {
        {"http-proxy", "HttpProxy", {}, "", "", true, "user=-"},
        {"http-proxy", "HttpProxy", {"ann", "s3cret"}, "ann", "s3cret", true, "user=ann"},
        {"http-proxy", "HttpProxy", {"ann", "s3cret"}, "ann", "wrong", false, "refused"},
        // Without a user name the password is not used at all.
        {"http-proxy", "HttpProxy", {"ann", "s3cret"}, "", "s3cret", false, "refused"},
        {"socks5", "Socks5Proxy", {}, "", "", true, "user=-"},
        {"socks5", "Socks5Proxy", {"bob", "s3cret"}, "bob", "s3cret", true, "user=bob"},
        {"socks5", "Socks5Proxy", {"bob", "s3cret"}, "bob", "wrong", false, "refused"},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.user + ":" + c.password);
        // A new proxy for each case keeps the log lines of earlier cases out of the check below.
        auto proxy = startServer(QStringList{QString::fromLatin1(c.mode)} + c.serverCredentials);
        ASSERT_TRUE(proxy);
        // The environment outlives a case, so each one sets all five variables, empty ones
        // included; otherwise a password from the case before could make a refusal succeed.
        qputenv("tavesk.settings.proxy.type", c.type);
        qputenv("tavesk.settings.proxy.host", "127.0.0.1");
        qputenv("tavesk.settings.proxy.port", QByteArray::number(proxy->port()));
        qputenv("tavesk.settings.proxy.username", c.user);
        qputenv("tavesk.settings.proxy.password", c.password);
        js(QStringLiteral("log = []"));
        // Must be in place before the request, since it is to catch what is logged while the
        // transfer runs.
        MessageCapture messages;
        ajax(QStringLiteral("GET"), url(QStringLiteral("/text"), QStringLiteral("far.example")));
        const QStringList entries = waitForLog(c.delivered ? 1 : 2);
        if (c.delivered) {
            EXPECT_EQ(entries, QStringList{QStringLiteral("success:hello caf\u00e9")});
        } else {
            ASSERT_EQ(entries.size(), 2);
            // The text stops before the number, so the test does not depend on which code a
            // refusal by each kind of proxy gives.
            EXPECT_TRUE(
                entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error ")));
        }
        // For a refused case this shows that the proxy itself turned the request down, and that it
        // did not fail on the way there.
        EXPECT_TRUE(proxy->lines().filter(QString::fromLatin1(c.proxyLine)).size() > 0)
            << proxy->lines().join(QLatin1Char('\n')).toStdString();
        // The password must not show up in log messages, whether the proxy accepted it or not.
        EXPECT_TRUE(messages.messages().filter(QStringLiteral("s3cret")).isEmpty());
    }
}

// The proxy settings are global to the process, so a transfer that did not reset them would
// inherit those of the one before. The log is not emptied here, which is why the awaited count
// grows from 1 to 3.
TEST_F(HttpTransfer, EveryTransferSetsTheProxyAnew)
{
    qputenv("tavesk.settings.proxy.type", "DefaultProxy");
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    EXPECT_EQ(waitForLog(1).size(), 1);
    EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());

    qunsetenv("tavesk.settings.proxy.type");
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    EXPECT_EQ(waitForLog(2).size(), 2);
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

    qputenv("tavesk.settings.proxy.type", "HttpProxy");
    qputenv("tavesk.settings.proxy.host", "127.0.0.1");
    // A port setting of 65535 is not taken over; the proxy gets port 8080 instead, as checked
    // below.
    qputenv("tavesk.settings.proxy.port", "65535");
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    // Read without waiting for a reply: the proxy is in place by the time ajax() returns.
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 8080);
    // Lets the last transfer report before the test ends; its outcome does not matter here.
    waitForLog(3);
}

// Runs an HTTPS server whose certificate comes from the test's own authority. That authority is
// unknown to the control until a test calls trustTheAuthority, so both outcomes can be tested.
class TlsTransfer : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        // Has to come before the server starts, which is given the paths of the certificate and
        // key made here.
        ASSERT_TRUE(makeCertificates());
        server = startServer({QStringLiteral("https"), work.path() + QStringLiteral("/server.pem"),
                              work.path() + QStringLiteral("/server.key")});
        ASSERT_TRUE(server);
        url = QStringLiteral("https://127.0.0.1:%1/text").arg(server->port());
    }

    void trustTheAuthority()
    {
        // The path is relative, so the file lands in the folder the test process is running in. An
        // ASSERT failing here leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("ssl")));
        ASSERT_TRUE(
            QFile::copy(work.path() + QStringLiteral("/ca.pem"), QStringLiteral("ssl/ca.pem")));
    }

    std::unique_ptr<ServerProcess> server;
    QString url;
};

TEST_F(TlsTransfer, AuthorityFromTheCertificateFileIsTrusted)
{
    trustTheAuthority();
    ajax(QStringLiteral("GET"), url);
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:hello caf\u00e9")});
    // A second transfer reads the file again and still succeeds.
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url);
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:hello caf\u00e9")});
}

TEST_F(TlsTransfer, UnknownAuthorityFailsTheHandshake)
{
    ajax(QStringLiteral("GET"), url);
    const QStringList entries = waitForLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join(QLatin1Char('\n')).toStdString();
    // The certificate report arrives through the success handler, ahead of the error itself, which
    // makes three entries in place of the usual two. Code 6 is Qt's SslHandshakeFailedError.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:SSL-error:\n")));
    EXPECT_TRUE(entries[0].endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(entries[1].startsWith(QStringLiteral("error:{\"error\": \"network error 6\",")))
        << entries[1].toStdString();
    EXPECT_EQ(entries[2], QStringLiteral("success:"));
}

TEST_F(TlsTransfer, NoCertificateCheckReportsTheProblemAndGoesOn)
{
    // The option does not silence the report: the page still gets the SSL-error entry first, and
    // then the body in place of the error.
    js(QStringLiteral("fmx.ajaxOption('no-certificate-check', '')"));
    ajax(QStringLiteral("GET"), url);
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:SSL-error:\n")));
    EXPECT_EQ(entries[1], QStringLiteral("success:hello caf\u00e9"));
    // A second look at the log after draining catches an extra entry that arrives late, such as an
    // empty success.
    drain();
    EXPECT_EQ(log().size(), 2);
}

TEST_F(TlsTransfer, StorageTransfersShareTheCertificateHandling)
{
    const QString service = QStringLiteral("https://127.0.0.1:%1").arg(server->port());
    const QString data = QStringLiteral("service_host=%1&service_key=k1&resource_name=text")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(service)));
    // The local file lies under the data location, in a folder named after service_key, with
    // resource_name as its file name.
    const QString local =
        fmx->storageLocation(QStringLiteral("DataLocation")) + QStringLiteral("/k1/text");

    ajax(QStringLiteral("GET"), QStringLiteral("/sync"), data);
    const QStringList refused = waitForLog(3);
    ASSERT_EQ(refused.size(), 3) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("success:SSL-error:\n")));
    EXPECT_TRUE(refused[1].startsWith(QStringLiteral("error:{\"error\": \"network error 6\",")));
    EXPECT_EQ(refused[2], QStringLiteral("success:"));
    // A refused handshake must leave neither the finished file nor the .partial one behind.
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral(".partial")));
    EXPECT_FALSE(QFileInfo::exists(local));

    // The same control now succeeds with the same request, so the certificate file is looked up
    // for the new transfer and the earlier refusal is not remembered.
    trustTheAuthority();
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), QStringLiteral("/sync"), data);
    EXPECT_EQ(waitForLog(1),
              QStringList{QStringLiteral("success:{\"success\":\"transfer complete\"}")});
    // The stored file holds the server's bytes as they came, with é as its two UTF-8 bytes.
    EXPECT_EQ(fileContents(local), "hello caf\xc3\xa9");
}

}  // namespace
