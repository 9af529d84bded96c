/*
 * Runs a page script against the control and collects what comes back. Set-up isolates the process
 * first (proxy variables, data folder, current folder) and then loads the page, whose script
 * gathers results in its log array. Requests are sent as pieces of script and return at once;
 * their outcome shows up in log later, so a test has to let the event loop run until enough
 * entries are there.
 */
#include "TransferFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUrl>

void TransferFixture::SetUp()
{
    ASSERT_TRUE(work.isValid());
    // These variables belong to the process, so a proxy set by an earlier test or by the user's
    // shell would still steer the transfers of this one.
    for (const char* name : {"type", "host", "port", "username", "password"})
        qunsetenv((QByteArray("tavesk.settings.proxy.") + name).constData());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/xdg")).toUtf8());
    // ssl/ca.pem is looked up in the current folder: make it one of the test's own.
    previousCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The environment and the current folder are set by now, so the control is created with the
    // test's values and not the user's.
    ControlFixture::SetUp();
    createControl();
    ASSERT_TRUE(fillAndWait());
    // Lets what the page load has left over finish before log is emptied, so that entry 0 belongs
    // to the test's first transfer.
    drain();
    js(QStringLiteral("log = []"));
}

void TransferFixture::TearDown()
{
    // The control goes first, while the current folder is still the one it worked with.
    ControlFixture::TearDown();
    QDir::setCurrent(previousCurrent_);
}

// Makes an authority, then a server key with its signing request, then signs that request. The
// steps can't be swapped: the third reads ca.key, ca.pem and server.csr, which the first two
// write.
bool TransferFixture::makeCertificates()
{
    const QString folder = work.path();
    // openssl does not take the names over from the request by default when it signs, so they come
    // from this extension file. Clients check the host against subjectAltName.
    if (!writeFile(folder + QStringLiteral("/server.ext"),
                   "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:far.example\n"))
        return false;
    // -nodes leaves the keys without a passphrase, so a server can start unattended.
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QList<QStringList> steps = {
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Loopback Test Authority")},
        QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                        QStringLiteral("-out"), QStringLiteral("server.csr"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext")}};
    for (const QStringList& arguments : steps) {
        QProcess openssl;
        // The steps name their files without a folder and rely on this.
        openssl.setWorkingDirectory(folder);
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        // Also false when openssl could not be started or took over 20 seconds. The merged
        // channels put its error text into the failure message.
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << openssl.readAll().toStdString();
            return false;
        }
    }
    return true;
}

void TransferFixture::ajax(const QString& method, const QString& url, const QString& data)
{
    const QVariant returned = js(QStringLiteral("fmx.ajax(%1, %2, %3, 'json')")
                                     .arg(jsString(method), jsString(url), jsString(data)));
    // The call itself has to give back nothing; success or error reaches the page through its log.
    EXPECT_EQ(returned.toString(), QString()) << method.toStdString() << ' ' << url.toStdString();
}

// Encoding keeps a value from breaking the line apart: "a b&c" becomes a%20b%26c. Names are put in
// as they are, so they must not need encoding.
QString TransferFixture::formLine(const QList<QPair<QString, QString>>& parameters)
{
    QStringList pairs;
    for (const auto& parameter : parameters)
        pairs << parameter.first + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(parameter.second));
    return pairs.join(QLatin1Char('&'));
}

QStringList TransferFixture::waitForLog(int count)
{
    // One deadline for the whole wait. When it passes, the entries so far are returned, so the
    // caller must check the size before it reads by index.
    QDeadlineTimer deadline(10000);
    QStringList entries = log();
    while (entries.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        entries = log();
    }
    return entries;
}

QString TransferFixture::storageRoot()
{
    return fmx->storageLocation(QStringLiteral("DataLocation"));
}
