// Storage uploads against a server that answers in every way a server may: the page sees what it
// would see from the network library, the server gets the whole file or the page hears why not.
#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "StorageEdgeFixture.h"

namespace {

// The page's whole log entry for an upload that worked. Tests compare it exactly; the answer table
// passes it through QRegularExpression::escape, since its braces would otherwise be read as
// pattern syntax.
const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");

// Adds local files with known hashes to the fixture. The server's line for an upload carries the
// body's length and SHA-1, so a test can hold what arrived against what was written here.
class UploadEdges : public StorageEdgeFixture
{
protected:
    // A local file of `size` bytes that no two offsets of a piece share; its SHA-1 in hex.
    QByteArray writeLocal(const QString& name, qint64 size)
    {
        // The shrinking test spells out this same folder to reach its file, so the two paths must
        // change together.
        const QString folder = storageRoot() + QStringLiteral("/k1");
        // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function
        // with a result cannot do.
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        QByteArray block(1 << 20, '\0');
        for (qint64 written = 0, n = 0; written < size; ++n) {
            for (int i = 0; i + 8 <= block.size(); i += 8) {
                // Each 8-byte word holds its own offset in the file: word 16 of block 2 is 2 *
                // 1048576 + 16 = 2097168. Blocks swapped or sent twice therefore change the hash,
                // which a constant filling would hide.
                const qint64 value = n * block.size() + i;
                std::memcpy(block.data() + i, &value, 8);
            }
            // The last piece is cut to what is left: 3 * 1024 * 1024 + 17 bytes make three full
            // blocks and one of 17. For size 0 the loop does not run, leaving an empty file and
            // the hash of no bytes.
            const QByteArray piece = block.left(int(qMin<qint64>(block.size(), size - written)));
            file.write(piece);
            hash.addData(piece);
            written += piece.size();
        }
        // `file` closes on return, and only then are its buffered bytes sure to be on disk, so an
        // upload may start only after this function is done.
        return hash.result().toHex();
    }

    // The transfer may still be running when this returns: a test waits for the page's entries
    // with settledLog, or steps in meanwhile.
    void upload(const QString& service, const QString& name)
    {
        sync(QStringLiteral("PUT"), service, name);
    }

    // The number after "body=" in a server line. Without a match the capture is empty and converts
    // to 0.
    static qint64 bodyRead(const QString& line)
    {
        return QRegularExpression(QStringLiteral("body=(\\d+)"))
            .match(line)
            .captured(1)
            .toLongLong();
    }
};

// How much of the file the server read.
enum class Read { Whole, Part, Either };

struct AnswerCase
{
    const char* kind;  // the edge server's route
    qint64 size;
    // match() finds a pattern anywhere in the entry, so one that must sit at the start or end
    // needs its own ^ or $. The number of patterns is also the number of entries expected.
    QStringList entries;  // patterns, one per entry the page gets
    Read read;
};

// An upload that works leaves one entry; one that fails leaves two, the error and then an empty
// success. The number in "network error" is the value of QNetworkReply::NetworkError, such as 2
// for RemoteHostClosedError.
TEST_F(UploadEdges, EveryKindOfAnswerEndsTheUploadAsTheServerSaid)
{
    const AnswerCase cases[] = {
        {"interim",
         3 * 1024 * 1024 + 17,
         {QRegularExpression::escape(transferComplete)},
         Read::Whole},
        {"until-close", 1, {QRegularExpression::escape(transferComplete)}, Read::Whole},
        {"until-close", 0, {QRegularExpression::escape(transferComplete)}, Read::Whole},
        {"slow", 300 * 1024, {QRegularExpression::escape(transferComplete)}, Read::Whole},
        // The answer comes before the server has read the body: it counts, not the failed rest.
        {"early",
         4 * 1024 * 1024,
         {QStringLiteral("^error:\\{\"error\": \"network error 299\",\"message\":\"[^\"]*"
                         "server replied: [^\"]*Too Large\""),
          QStringLiteral("^success:$")},
         Read::Either},
        {"hangup",
         4 * 1024 * 1024,
         {QStringLiteral("^error:\\{\"error\": \"network error 2\",\"message\":\"Connection "
                         "closed\""),
          QStringLiteral("^success:$")},
         Read::Part},
    };
    for (const AnswerCase& c : cases) {
        // Kind and size together keep the names apart, as in until-close-1.bin and
        // until-close-0.bin, so that the server's line can be looked up by name.
        const QString name = QStringLiteral("%1-%2.bin").arg(QLatin1String(c.kind)).arg(c.size);
        SCOPED_TRACE(name.toStdString());
        // Emptied before the upload starts, or the entries of the case before would be counted
        // with this one's.
        js(QStringLiteral("log = []"));
        const QByteArray hash = writeLocal(name, c.size);
        upload(url(*edges, QLatin1Char('/') + QLatin1String(c.kind)), name);
        const QStringList entries = settledLog(c.entries.size());
        // Must stop the test on a mismatch: the loop below uses the same index for both lists.
        ASSERT_EQ(entries.size(), c.entries.size()) << entries.join('\n').toStdString();
        for (int i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(QRegularExpression(c.entries[i]).match(entries[i]).hasMatch())
                << entries[i].toStdString();
        const QString line = serverLine(*edges, name);
        // Checked before the line is used, because bodyRead gives 0 for an empty line and that
        // would pass as a partly read body.
        ASSERT_FALSE(line.isEmpty()) << edges->lines().join('\n').toStdString();
        // Read::Either has no branch: for it the server only has to have logged the upload.
        if (c.read == Read::Whole) {
            EXPECT_TRUE(line.endsWith(
                QStringLiteral("body=%1 sha1=%2").arg(c.size).arg(QString::fromLatin1(hash))))
                << line.toStdString();
        } else if (c.read == Read::Part) {
            EXPECT_LT(bodyRead(line), c.size) << line.toStdString();
        }
    }
}

// The same uploads through a SOCKS proxy: the page must not tell the two apart.
TEST_F(UploadEdges, ThePageSeesWhatTheNetworkLibraryWouldShow)
{
    auto proxy = startServer({QStringLiteral("socks5")});
    ASSERT_TRUE(proxy);
    const char* kinds[] = {"interim", "continue", "until-close", "slow",
                           "missing", "early",    "auth"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        // Index 0 holds the entries of the direct upload, index 1 those of the one through the
        // proxy.
        QStringList seen[2];
        for (int proxied = 0; proxied < 2; ++proxied) {
            const QString name = QStringLiteral("%1-%2.bin").arg(QLatin1String(kind)).arg(proxied);
            const QByteArray hash = writeLocal(name, 2 * 1024 * 1024 + 3);
            // Port 0 means no proxy. The setting has to be in place before the upload below
            // starts.
            useSocksProxy(proxied ? proxy->port() : 0);
            js(QStringLiteral("log = []"));
            // Loopback addresses never go through a proxy: only a name the proxy resolves.
            const QString host =
                proxied ? QStringLiteral("far.example") : QStringLiteral("127.0.0.1");
            upload(QStringLiteral("http://%1:%2/%3")
                       .arg(host)
                       .arg(edges->port())
                       .arg(QLatin1String(kind)),
                   name);
            seen[proxied] = settledLog(1)
                                .replaceInStrings(host, QStringLiteral("HOST"))
                                .replaceInStrings(name, QStringLiteral("NAME"));
            // A body refused before it was sent need not reach the server whole.
            if (QLatin1String(kind) != QLatin1String("missing") &&
                QLatin1String(kind) != QLatin1String("early")) {
                const QString line = serverLine(*edges, name);
                EXPECT_TRUE(line.endsWith(QString::fromLatin1(hash))) << line.toStdString();
            }
        }
        // The second run left the proxy set; without this, transfers after the last kind would
        // still be sent to it.
        useSocksProxy(0);
        EXPECT_EQ(seen[0], seen[1]);
        // Two empty logs would also be equal, so the comparison above needs this check beside it.
        EXPECT_FALSE(seen[0].isEmpty());
        // The proxy has to have been asked for the name; otherwise both runs could have gone
        // straight to the server and agreed for that reason.
        EXPECT_EQ(proxy->lines().filter(QStringLiteral("far.example")).size() > 0, true);
    }
}

TEST_F(UploadEdges, RefusedConnection)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so nothing of this test listens there when the upload starts.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    writeLocal(QStringLiteral("refused.bin"), 1000);
    upload(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), QStringLiteral("refused.bin"));
    const QStringList entries = settledLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
    // Error 1 is QNetworkReply::ConnectionRefusedError.
    EXPECT_TRUE(entries[0].startsWith(
        QStringLiteral("error:{\"error\": \"network error 1\",\"message\":\"Connection refused\"")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

TEST_F(UploadEdges, ANewTransferStopsTheRunningUpload)
{
    const qint64 size = 8 * 1024 * 1024;
    writeLocal(QStringLiteral("stopped.bin"), size);
    upload(url(*edges, QStringLiteral("/slow")), QStringLiteral("stopped.bin"));
    // qWait keeps the event loop running. The upload must have begun but not ended when the wait
    // is over: a finished one would log its success instead of the cancellation.
    QTest::qWait(400);
    ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/echo")));
    // Two entries for the stopped upload and one for the GET, in that order: the old transfer
    // reports its end before the new one reports its answer. Error 5 is
    // QNetworkReply::OperationCanceledError.
    const QStringList entries = settledLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 5\"")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(entries[2], QStringLiteral("success:GET|"));
    // The server must have read less than the 8388608 bytes of the file, which shows that sending
    // stopped and not just the reporting.
    EXPECT_LT(bodyRead(serverLine(*edges, QStringLiteral("stopped.bin"))), size);
}

// Guards a file that shrinks while it is sent: the server would wait for bytes that never come,
// and the page for an answer.
TEST_F(UploadEdges, AFileThatShrinksWhileSentFailsTheUpload)
{
    const qint64 size = 32 * 1024 * 1024;
    writeLocal(QStringLiteral("shrinking.bin"), size);
    upload(url(*edges, QStringLiteral("/slow")), QStringLiteral("shrinking.bin"));
    QTest::qWait(300);
    // Cut while the upload is still reading: past offset 1024 there is nothing left of the
    // 33554432 bytes the file had at the start. The wait above must be long enough to begin and
    // too short to finish.
    ASSERT_TRUE(QFile::resize(storageRoot() + QStringLiteral("/k1/shrinking.bin"), 1024));
    const QStringList entries = settledLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
    // Error 99 is QNetworkReply::UnknownNetworkError, the code that curlFailure is expected to
    // give for CURLE_READ_ERROR.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error 99\"")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
}

// Three uploads to one server whose certificate is at first unknown: refused, then let through by
// an option, then accepted because its authority is trusted. Each has its own file name, so the
// server's lines tell them apart.
TEST_F(UploadEdges, CertificatesAreCheckedAsForEveryOtherTransfer)
{
    ASSERT_TRUE(makeCertificates());
    auto tls = startEdges(QStringLiteral("https"));
    ASSERT_TRUE(tls);
    const QString service = url(*tls, QStringLiteral("/interim"), QStringLiteral("https"));
    const qint64 size = 3 * 1024 * 1024 + 5;

    writeLocal(QStringLiteral("refused.bin"), size);
    upload(service, QStringLiteral("refused.bin"));
    // Three entries: the report of the certificate problem, error 6 (SslHandshakeFailedError) and
    // the empty success that ends a failed upload.
    QStringList entries = settledLog(3);
    ASSERT_EQ(entries.size(), 3) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:SSL-error:\n")));
    EXPECT_TRUE(entries[1].startsWith(QStringLiteral("error:{\"error\": \"network error 6\",")))
        << entries[1].toStdString();
    EXPECT_EQ(entries[2], QStringLiteral("success:"));
    // The server must not have logged the request at all: the transfer has to end before anything
    // about the file is sent.
    EXPECT_TRUE(tls->lines().filter(QStringLiteral("refused.bin")).isEmpty());

    js(QStringLiteral("log = []; fmx.ajaxOption('no-certificate-check', '')"));
    const QByteArray waivedHash = writeLocal(QStringLiteral("waived.bin"), size);
    upload(service, QStringLiteral("waived.bin"));
    // The option lets the upload finish but does not silence the report, hence two entries.
    entries = settledLog(2);
    ASSERT_EQ(entries.size(), 2) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("success:SSL-error:\n")));
    EXPECT_EQ(entries[1], transferComplete);
    EXPECT_TRUE(
        serverLine(*tls, QStringLiteral("waived.bin")).endsWith(QString::fromLatin1(waivedHash)));

    // The option is dropped before the authority is trusted; left on, it would let the upload
    // complete even if the trust had no effect.
    js(QStringLiteral("log = []; fmx.ajaxOption('clear', '')"));
    trustTheAuthority();
    const QByteArray trustedHash = writeLocal(QStringLiteral("trusted.bin"), size);
    upload(service, QStringLiteral("trusted.bin"));
    // Comparing the whole list also shows that no certificate report came this time.
    EXPECT_EQ(settledLog(1), QStringList{transferComplete});
    EXPECT_TRUE(
        serverLine(*tls, QStringLiteral("trusted.bin")).endsWith(QString::fromLatin1(trustedHash)));
}

}  // namespace
