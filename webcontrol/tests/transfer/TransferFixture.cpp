#include "TransferFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

ServerProcess::~ServerProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool ServerProcess::start(const QString& program, const QStringList& arguments, quint16 knownPort)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    if (knownPort) {
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, knownPort);
            if (probe.waitForConnected(500)) {
                listening_ = knownPort;
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    while (!output_.contains('\n') && !deadline.hasExpired()) {
        if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        output_ += process_.readAllStandardOutput();
    }
    const int end = output_.indexOf('\n');
    if (end < 0)
        return false;
    listening_ = static_cast<quint16>(output_.left(end).trimmed().toUInt());
    output_.remove(0, end + 1);
    return listening_ != 0;
}

QStringList ServerProcess::lines()
{
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

void TransferFixture::SetUp()
{
    ASSERT_TRUE(work.isValid());
    for (const char* name : {"type", "host", "port", "username", "password"})
        qunsetenv((QByteArray("tavesk.settings.proxy.") + name).constData());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/xdg")).toUtf8());
    // ssl/ca.pem is looked up in the current folder: make it one of the test's own.
    previousCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    ControlFixture::SetUp();
    createControl();
    ASSERT_TRUE(fillAndWait());
    drain();
    js(QStringLiteral("log = []"));
}

void TransferFixture::TearDown()
{
    ControlFixture::TearDown();
    if (previousUmask_ >= 0)
        umask(static_cast<mode_t>(previousUmask_));
    QDir::setCurrent(previousCurrent_);
}

std::unique_ptr<ServerProcess> TransferFixture::startServer(const QStringList& arguments)
{
    auto server = std::make_unique<ServerProcess>();
    if (!server->start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(TRANSFER_SERVERS)} + arguments))
        return nullptr;
    return server;
}

const char* webdavName(int kind)
{
    static const char* const names[] = {"lighttpd", "apache", "rclone"};
    return names[kind];
}

std::unique_ptr<ServerProcess> TransferFixture::startWebdav(Webdav kind)
{
    // The servers take their port from the command line or configuration: ask the system for a
    // free one first.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        port = probe.serverPort();
    }
    if (!QDir().mkpath(webdavRoot()))
        return nullptr;
    switch (kind) {
        case Webdav::Lighttpd:
            return startLighttpd(port);
        case Webdav::Apache:
            return startApache(port);
        case Webdav::Rclone:
            return startRclone(port);
    }
    return nullptr;
}

std::unique_ptr<ServerProcess> TransferFixture::startLighttpd(quint16 port)
{
    const QString folder = work.path();
    QDir().mkpath(folder + QStringLiteral("/dav-uploads"));
    const QByteArray configuration = QStringLiteral(
                                         "server.document-root = \"%1\"\n"
                                         "server.bind = \"127.0.0.1\"\n"
                                         "server.port = %2\n"
                                         "server.modules = (\"mod_webdav\")\n"
                                         "server.errorlog = \"%3/dav-error.log\"\n"
                                         "server.upload-dirs = (\"%3/dav-uploads\")\n"
                                         "webdav.activate = \"enable\"\n"
                                         "webdav.is-readonly = \"disable\"\n")
                                         .arg(webdavRoot())
                                         .arg(port)
                                         .arg(folder)
                                         .toUtf8();
    const QString configurationFile = folder + QStringLiteral("/lighttpd.conf");
    if (!writeFile(configurationFile, configuration))
        return nullptr;
    auto server = std::make_unique<ServerProcess>();
    if (!server->start(QStringLiteral("/usr/sbin/lighttpd"),
                       {QStringLiteral("-D"), QStringLiteral("-f"), configurationFile}, port))
        return nullptr;
    return server;
}

std::unique_ptr<ServerProcess> TransferFixture::startApache(quint16 port)
{
    const QString folder = work.path() + QStringLiteral("/apache");
    if (!QDir().mkpath(folder))
        return nullptr;
    // Started as root, httpd serves as an unprivileged user, which must be able to write the
    // test's folders: everything made from here on is open to all, and so are the folders above.
    QString user = QStringLiteral("#%1").arg(getuid());
    QString group = QStringLiteral("#%1").arg(getgid());
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            return nullptr;
        user = QStringLiteral("#%1").arg(nobody->pw_uid);
        group = QStringLiteral("#%1").arg(nobody->pw_gid);
        previousUmask_ = static_cast<int>(umask(0));
        for (const QString& path : {work.path(), webdavRoot(), folder})
            chmod(QFile::encodeName(path).constData(), 0777);
    }
    const QString modules = QStringLiteral("/usr/lib/apache2/modules");
    const QByteArray configuration = QStringLiteral(
                                         "ServerRoot \"%1\"\n"
                                         "Listen 127.0.0.1:%2\n"
                                         "ServerName 127.0.0.1\n"
                                         "PidFile \"%1/httpd.pid\"\n"
                                         "ErrorLog \"%1/error.log\"\n"
                                         "User %3\n"
                                         "Group %4\n"
                                         "LoadModule mpm_event_module %5/mod_mpm_event.so\n"
                                         "LoadModule authz_core_module %5/mod_authz_core.so\n"
                                         "LoadModule dav_module %5/mod_dav.so\n"
                                         "LoadModule dav_fs_module %5/mod_dav_fs.so\n"
                                         "DavLockDB \"%1/davlock\"\n"
                                         "DocumentRoot \"%6\"\n"
                                         "<Directory \"%6\">\n"
                                         "  Dav On\n"
                                         "  Require all granted\n"
                                         "</Directory>\n")
                                         .arg(folder)
                                         .arg(port)
                                         .arg(user, group, modules, webdavRoot())
                                         .toUtf8();
    const QString configurationFile = folder + QStringLiteral("/httpd.conf");
    if (!writeFile(configurationFile, configuration))
        return nullptr;
    auto server = std::make_unique<ServerProcess>();
    if (!server->start(QStringLiteral("/usr/sbin/apache2"),
                       {QStringLiteral("-f"), configurationFile, QStringLiteral("-DFOREGROUND")},
                       port))
        return nullptr;
    return server;
}

std::unique_ptr<ServerProcess> TransferFixture::startRclone(quint16 port)
{
    auto server = std::make_unique<ServerProcess>();
    // No configuration file of the user's, and no cached listings: the tests change the folder
    // behind the server's back.
    if (!server->start(QStringLiteral("/usr/bin/rclone"),
                       {QStringLiteral("serve"), QStringLiteral("webdav"), webdavRoot(),
                        QStringLiteral("--addr"), QStringLiteral("127.0.0.1:%1").arg(port),
                        QStringLiteral("--config"), work.path() + QStringLiteral("/rclone.conf"),
                        QStringLiteral("--dir-cache-time"), QStringLiteral("0s"),
                        QStringLiteral("--log-level"), QStringLiteral("ERROR")},
                       port))
        return nullptr;
    return server;
}

bool TransferFixture::makeCertificates()
{
    const QString folder = work.path();
    if (!writeFile(folder + QStringLiteral("/server.ext"),
                   "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"))
        return false;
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
        openssl.setWorkingDirectory(folder);
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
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
    EXPECT_EQ(returned.toString(), QString()) << method.toStdString() << ' ' << url.toStdString();
}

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
