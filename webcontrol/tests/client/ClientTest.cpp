// The promise client in the real engine against the real control and real loopback servers: the
// page runs its table of cases and reports each one to the host.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include "ClientPages.h"
#include "TransferFixture.h"

namespace {

// This makes 2097169 bytes; the odd 17 keep the length off every larger power-of-two block size,
// so the last block is a partial one.
constexpr int bigSize = 2 * 1024 * 1024 + 17;

// Gives each test the client page and a host with known answers. The message receiver collects
// what the page reports; runCases starts the cases and keeps events running until the closing
// "done:" message has come or the time is up.
class Client : public TransferFixture
{
protected:
    // Handlers, receiver and page files are in place before fillAndWait, so that the page does not
    // meet a host that is half set up.
    void SetUp() override
    {
        TransferFixture::SetUp();
        // Returns the expression and the parameter text as the host received them, so that a page
        // can compare them with what it sent.
        kadro::Property::registerHandler("Echo::*", [](kadro::Property& self,
                                                       const kadro::String& expression) {
            QJsonObject echo{{"expression", QString::fromStdString(expression.str())},
                             {"parameters", QString::fromStdString(
                                                self.propertyContext().parameterText().str())}};
            return kadro::String(QJsonDocument(echo).toJson(QJsonDocument::Compact).constData());
        });
        kadro::Property::registerHandler("Fail::*", [](kadro::Property&, const kadro::String&) {
            throw kadro::Exception("host refused: no such document");
            // Not reached after the throw; it gives the lambda the return type the handler needs.
            return kadro::String();
        });
        // Succeeds on the host's side, yet its text does not parse as JSON.
        kadro::Property::registerHandler("Raw::*", [](kadro::Property&, const kadro::String&) {
            return kadro::String("plain words, not JSON");
        });
        kadro::Property::registerHandler(
            "Empty::*", [](kadro::Property&, const kadro::String&) { return kadro::String(""); });
        // The page asks the host to talk back; the answer comes after the request has returned.
        handle.setMessageReceiver([this](const std::string& text) {
            hostMessages.push_back(text);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (text.rfind("echo-back:", 0) == 0) {
                // With fmx as the context object, the pending call is dropped if fmx is destroyed
                // first.
                QTimer::singleShot(0, fmx, [this] {
                    control->message("back one");
                    control->message("back two");
                });
            }
        });
        ASSERT_TRUE(installClientPage(pageFolder(), QStringLiteral("page.html")));
        // Held until the page says it is ready.
        control->message("early");
        control->message("second");
        ASSERT_TRUE(fillAndWait());
    }

    // Runs the page's cases and gives the host messages of the run once it has ended.
    QStringList runCases(const QJsonObject& config, const QStringList& names = {})
    {
        // Without names the script gets the word undefined, as if the argument had been left out;
        // otherwise a JSON array, which is valid script as it stands.
        const QString nameList =
            names.isEmpty() ? QStringLiteral("undefined")
                            : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names))
                                                    .toJson(QJsonDocument::Compact));
        // Drops messages from before this run, since a leftover "done:" would end the wait at
        // once.
        hostMessages.clear();
        // One arg call fills both places together; chained calls would also look for placeholders
        // inside the JSON already inserted.
        js(QStringLiteral("runCases(%1, %2)")
               .arg(QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)),
                    nameList));
        // A hundred seconds for the whole run. When they are over, the messages so far are
        // returned without a "done:", and the caller's checks fail on what is absent.
        QDeadlineTimer deadline(100000);
        // The wait has to process events and not sleep, because the host's own timers run from
        // this loop.
        while (!deadline.hasExpired() && !finished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QStringList messages;
        for (const std::string& message : hostMessages)
            messages << QString::fromStdString(message);
        return messages;
    }

    // The closing message carries the number of cases after this prefix, as in "done:cases/16/".
    bool finished() const
    {
        for (const std::string& message : hostMessages) {
            if (message.rfind("done:", 0) == 0)
                return true;
        }
        return false;
    }

    // The system picks a free port, and the probe stops listening when it goes out of scope. A
    // connection there is then refused as long as nothing else takes the port.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The path follows the remote layout: the root folder "userdata", then key k1 and path docs,
    // so that a transfer with these parameters finds the files.
    void writeDavFiles()
    {
        QByteArray big(bigSize, '\0');
        // The pattern repeats after 251 bytes, a prime, so a block of 4096 lost or moved shows up
        // as a difference. Byte 1 is 7, and byte 36 is 252 % 251 = 1.
        for (int i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>((i * 7) % 251);
        const QString docs = webdavRoot() + QStringLiteral("/userdata/k1/docs/");
        ASSERT_TRUE(writeFile(docs + QStringLiteral("big.bin"), big));
        ASSERT_TRUE(writeFile(docs + QStringLiteral("hello world.txt"), "hello"));
        // Form encoding gives "&", "=" and "+" a meaning of their own, so this name arrives whole
        // only if they are encoded on the way.
        ASSERT_TRUE(writeFile(docs + QStringLiteral("R&D=1+1.txt"), "form characters"));
        ASSERT_TRUE(writeFile(docs + QStringLiteral("sub folder/inner.txt"), "deeper"));
    }
};

// Servers and files come first, because the ports go into the page's configuration. After the run
// the page's own verdicts are checked, then what the page does not report: the HTTP server's
// request log and the files on the disk.
TEST_F(Client, CasesPassInTheEngine)
{
    writeDavFiles();
    // Both https servers below are given the certificate and key files, so these have to exist
    // first.
    ASSERT_TRUE(makeCertificates());
    auto http = startServer({QStringLiteral("http")});
    auto https = startServer({QStringLiteral("https"), work.filePath(QStringLiteral("server.pem")),
                              work.filePath(QStringLiteral("server.key"))});
    // Uses the same certificate and key as the server above but has a port of its own, so that the
    // page can address the two apart.
    auto httpsUnchecked =
        startServer({QStringLiteral("https"), work.filePath(QStringLiteral("server.pem")),
                     work.filePath(QStringLiteral("server.key"))});
    auto dav = startWebdav();
    ServerProcess listing;
    ASSERT_TRUE(
        listing.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(LISTING_SERVER)}));
    ASSERT_TRUE(http && https && httpsUnchecked && dav);
    // The file a cancelled download must leave as it was, and a cancelled upload sends.
    const QString older = storageRoot() + QStringLiteral("/k2/cancel/slow");
    ASSERT_TRUE(writeFile(older, "the older local file"));

    // The "refused" entry names a port whose listener is already gone; bigSize gives the page the
    // length of big.bin.
    const QJsonObject config{
        {"http", QStringLiteral("http://127.0.0.1:%1").arg(http->port())},
        {"https", QStringLiteral("https://127.0.0.1:%1").arg(https->port())},
        {"httpsUnchecked", QStringLiteral("https://127.0.0.1:%1").arg(httpsUnchecked->port())},
        {"dav", QStringLiteral("http://127.0.0.1:%1").arg(dav->port())},
        {"refused", QStringLiteral("http://127.0.0.1:%1").arg(closedPort())},
        {"listing", QStringLiteral("http://127.0.0.1:%1").arg(listing.port())},
        {"bigSize", bigSize}};
    const QStringList messages = runCases(config);

    const QStringList names{"ready-delivers-held-host-messages",
                            "a-data-reload-request-reaches-the-reset-listeners",
                            "queued-transfers-run-one-at-a-time-in-order",
                            "each-promise-settles-with-its-own-outcome",
                            "progress-reaches-100-percent-before-the-result",
                            "storage-download-upload-and-listing",
                            "storage-removal-remote-and-local",
                            "a-cancelled-queued-transfer-never-runs",
                            "a-cancelled-running-transfer-ends-at-once",
                            "errors-of-every-kind-are-fmx-errors",
                            "refused-host-requests-carry-their-reason",
                            "a-cancel-tells-what-the-control-did",
                            "listings-keep-whole-names-and-read-large-ones",
                            "bodies-that-would-be-cut-are-refused",
                            "request-options-and-timeouts-stay-with-their-transfer",
                            "host-messages-wait-for-a-listener"};
    // Looks each case up by name, so that one that never ran fails here just like one that went
    // wrong.
    for (const QString& name : names)
        EXPECT_TRUE(messages.contains(QStringLiteral("pass:name/%1/").arg(name)))
            << name.toStdString() << " did not pass:\n"
            << messages.join('\n').toStdString();
    // Also catches a failure in a case that the list does not name.
    EXPECT_EQ(messages.filter(QStringLiteral("fail:")), QStringList());
    // The page's count must match the list, 16 here, so a case added to the page alone is noticed.
    EXPECT_TRUE(messages.contains(QStringLiteral("done:cases/%1/").arg(names.size())));

    // The queue held each transfer back until the one before it had ended: the server saw the
    // ordering case's requests in the order they were made, one after the other.
    const QStringList requests = http->lines();
    // Compares whole lines, not parts of them. The assertion after it stops the test when the line
    // is absent, as -1 would be no start for the slice.
    const int slow = requests.indexOf(QStringLiteral("request GET /slow"));
    ASSERT_GE(slow, 0) << requests.join('\n').toStdString();
    EXPECT_EQ(requests.mid(slow, 3),
              QStringList({"request GET /slow", "request POST /echo", "request GET /text"}));
    // The downloaded file must have kept the name's form characters in its local path as well as
    // its contents.
    EXPECT_EQ(fileContents(storageRoot() + QStringLiteral("/k1/docs/R&D=1+1.txt")),
              QByteArray("form characters"));

    // The cancelled queued transfer never reached the server.
    EXPECT_EQ(requests.filter(QStringLiteral("never")), QStringList());
    EXPECT_EQ(fileContents(older), QByteArray("the older local file"));
}

// The proxy is started with one password and the settings hold another, so it has to refuse. Only
// the case named here runs.
TEST_F(Client, RefusingProxyIsAProxyError)
{
    auto proxy = startServer(
        {QStringLiteral("http-proxy"), QStringLiteral("ann"), QStringLiteral("s3cret")});
    ASSERT_TRUE(proxy);
    qputenv("tavesk.settings.proxy.type", "HttpProxy");
    qputenv("tavesk.settings.proxy.host", "127.0.0.1");
    qputenv("tavesk.settings.proxy.port", QByteArray::number(proxy->port()));
    qputenv("tavesk.settings.proxy.username", "ann");
    qputenv("tavesk.settings.proxy.password", "wrong");
    // Loopback addresses bypass proxies; a name goes to the proxy, which refuses the password.
    const QStringList messages =
        runCases({{"http", QStringLiteral("http://behind-the-proxy.test")}},
                 {QStringLiteral("a-refusing-proxy-is-a-proxy-error")});
    // The environment belongs to the whole process, and values left behind would reach later
    // tests. They go before the check, and nothing between setting and removing them may return
    // early.
    for (const char* name : {"type", "host", "port", "username", "password"})
        qunsetenv((QByteArray("tavesk.settings.proxy.") + name).constData());
    EXPECT_TRUE(messages.contains(QStringLiteral("pass:name/a-refusing-proxy-is-a-proxy-error/")))
        << messages.join('\n').toStdString();
}

// The declarations name every script-visible member of the bridge, in the control's order, with
// the control's parameter names; the control's own slots are declared too, uncallable.
TEST(ClientTypes, DeclareEveryScriptVisibleMemberOfTheBridge)
{
    // Brings both sides to the same text form, "name(first,second)": the declarations by pattern
    // matching, the control's members from Qt's meta object.
    QFile file(QStringLiteral(CLIENT_TYPES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The interface may be declared in parts (the file members come in one of their own); the
    // parts are read in order.
    QString body;
    // A part ends at the first closing brace that starts a line, so an indented brace inside does
    // not end it. Searching from start + 1 finds the next part.
    for (int start = text.indexOf(QStringLiteral("interface Fmx {")); start >= 0;
         start = text.indexOf(QStringLiteral("interface Fmx {"), start + 1))
        body += text.mid(start, text.indexOf(QStringLiteral("\n}"), start) - start);
    ASSERT_FALSE(body.isEmpty());

    QStringList declared;
    // Two forms in one pattern: a signal is a readonly property with its parameters in a tuple
    // (groups 1 and 2), a slot a method on a line of its own (groups 3 and 4). "readonly done:
    // FmxSignal<[code: number]>" becomes "done(code)".
    const QRegularExpression member(
        QStringLiteral(R"(readonly (\w+): FmxSignal<\[([^\]]*)\]>|\n\s+(\w+)\(([^)]*)\)\s*:)"));
    // Takes the word before each colon and so drops the types: "name: string, size: number" gives
    // name and size.
    const QRegularExpression parameter(QStringLiteral(R"((\w+)\s*:)"));
    for (auto match = member.globalMatch(body); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Group 1 is filled only when the signal form matched, which decides the groups to read
        // below.
        const bool signal = !found.captured(1).isEmpty();
        QStringList names;
        for (auto p = parameter.globalMatch(found.captured(signal ? 2 : 4)); p.hasNext();) {
            // "this: never" marks the control's own slots; it is no parameter of the control's.
            const QString name = p.next().captured(1);
            if (name != QLatin1String("this"))
                names << name;
        }
        declared << found.captured(signal ? 1 : 3) + '(' + names.join(',') + ')';
    }

    QStringList visible;
    const QMetaObject& meta = Framix::staticMetaObject;
    // Starting at methodOffset leaves out inherited methods, such as QObject's deleteLater. Qt's
    // meta object lists signals before slots, so the declarations have to keep that order.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QStringList names;
        for (const QByteArray& name : method.parameterNames())
            names << QString::fromLatin1(name);
        visible << QString::fromLatin1(method.name()) + '(' + names.join(',') + ')';
    }
    // A member taken from both sides at once would leave the lists equal but change this number,
    // which has to be updated together with the bridge.
    EXPECT_EQ(visible.size(), 58);
    // Compares lists, so a different order fails as well as a different name.
    EXPECT_EQ(declared, visible);
}

}  // namespace
