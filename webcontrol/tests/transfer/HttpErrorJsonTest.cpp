// Every kind of failure reaches the page as an error text that the page's own JSON.parse reads,
// whatever the server put into it, with the fields the page has always read.
#include <functional>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "HttpEdgeFixture.h"

namespace {

struct ErrorCase
{
    const char* label;
    std::function<void()> start;
    int entries;       // log entries the failure ends with
    int errorAt;       // the index of the error among them
    const char* code;  // the "error" field
    const char* keys;
    const char* message;  // a pattern the "message" field must match, when there is one
    QString remoteMessage;
};

class HttpErrorJson : public HttpEdgeFixture
{
protected:
    void check(const ErrorCase& c)
    {
        SCOPED_TRACE(c.label);
        js(QStringLiteral("log = []"));
        c.start();
        const QStringList entries = waitForLog(c.entries);
        ASSERT_EQ(entries.size(), c.entries) << entries.join(QLatin1Char('\n')).toStdString();
        const QVariantMap parsed = parsedError(c.errorAt);
        EXPECT_FALSE(parsed.contains(QStringLiteral("thrown")))
            << parsed.value(QStringLiteral("thrown")).toString().toStdString() << "\n"
            << entries.value(c.errorAt).toStdString();
        EXPECT_EQ(parsed.value(QStringLiteral("keys")).toString(), QString::fromLatin1(c.keys));
        EXPECT_EQ(parsed.value(QStringLiteral("error")).toString(), QString::fromLatin1(c.code));
        if (c.message) {
            const QString message = parsed.value(QStringLiteral("message")).toString();
            EXPECT_TRUE(
                QRegularExpression(QString::fromLatin1(c.message)).match(message).hasMatch())
                << message.toStdString();
        }
        EXPECT_EQ(parsed.value(QStringLiteral("remote_message")).toString(), c.remoteMessage);
        // A transfer that was under way ends after its error with the finishing step's empty
        // success; a storage request refused before sending ends with the error.
        if (c.entries > c.errorAt + 1) {
            EXPECT_EQ(entries.last(), QStringLiteral("success:"));
        }
    }
};

TEST_F(HttpErrorJson, EveryKindOfFailureParses)
{
    ASSERT_TRUE(makeCertificates());
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    auto proxy = startServer(
        {QStringLiteral("http-proxy"), QStringLiteral("ann"), QStringLiteral("s3cret")});
    ASSERT_TRUE(proxy);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString localFile = storageRoot() + QStringLiteral("/k1/absent.txt");
    const ErrorCase cases[] = {
        {"server error page with CR LF, quotes, a backslash and a tab",
         [&] { ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/error-page"))); }, 2, 0,
         "network error 401", "error,message,remote_message", "Internal Server Error",
         QStringLiteral("<h1>&osi_quote;Oops&osi_quote;</h1>\r&osi_newline;"
                        "<p>C:\\temp\tfull</p>\r&osi_newline;")},
        {"status the network library lets pass",
         [&] { ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/status?code=300"))); }, 2,
         0, "network error 299", "error,message,remote_message", "status 300", "status page"},
        {"refused connection",
         [&] {
             ajax(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
         },
         2, 0, "network error 1", "error,message", ".+", QString()},
        {"unknown certificate authority",
         [&] {
             ajax(QStringLiteral("GET"),
                  url(*tls, QStringLiteral("/echo"), QStringLiteral("https")));
         },
         3, 1, "network error 6", "error,message", ".+", QString()},
        {"proxy refusing the credentials",
         [&] {
             qputenv("tavesk.settings.proxy.type", "HttpProxy");
             qputenv("tavesk.settings.proxy.host", "127.0.0.1");
             qputenv("tavesk.settings.proxy.port", QByteArray::number(proxy->port()));
             qputenv("tavesk.settings.proxy.username", "ann");
             qputenv("tavesk.settings.proxy.password", "wrong \"quoted\\\"");
             // Only a name the proxy resolves: loopback addresses never go through a proxy.
             ajax(QStringLiteral("GET"),
                  QStringLiteral("http://far.example:%1/echo").arg(edges->port()));
             qunsetenv("tavesk.settings.proxy.type");
         },
         2, 0, "network error 105", "error,message", ".+", QString()},
        {"storage failure of the control's own",
         [&] {
             ajax(QStringLiteral("PUT"), QStringLiteral("/sync"),
                  QStringLiteral("service_host=localhost&service_key=k1&resource_name=absent.txt"));
         },
         1, 0, "network error 99", "error,remote_message", nullptr,
         QStringLiteral("{&osi_quote;error&osi_quote;:&osi_quote;error during open resource for "
                        "reading&osi_quote;}")},
        // What the stopped transfer had collected goes with its error.
        {"transfer stopped by the next one",
         [&] {
             // The first piece comes at once, the second two seconds later.
             ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/drip?pieces=5&gap=2000")));
             QTest::qWait(700);
             ajax(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
         },
         4, 0, "network error 5", "error,message,remote_message", ".+", QStringLiteral("piece;")},
    };
    for (const ErrorCase& c : cases)
        check(c);
    EXPECT_FALSE(QFile::exists(localFile));
}

}  // namespace
