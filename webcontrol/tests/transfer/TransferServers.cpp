#include "TransferServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Asks politely first and kills after three seconds. The second wait lets the process really end
// before its QProcess goes away, so the destructor can take about six seconds at worst.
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

// Returns when the server can be used, not merely when it runs. With a known port that is the
// first connection it accepts; with 0 it is the line in which it prints its port.
bool ServerProcess::start(const QString& program, const QStringList& arguments, quint16 knownPort)
{
    // Error output goes straight to the test's own, where it can be read on a failure. Standard
    // output is kept back, since the port and the log lines are read from it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    if (knownPort) {
        // Stops early when the process has ended, for instance over a faulty configuration, and
        // does not use up the ten seconds.
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            // A new socket for each attempt, so nothing of a refused connection is carried into
            // the next.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, knownPort);
            if (probe.waitForConnected(500)) {
                listening_ = knownPort;
                return true;
            }
            // A refusal on loopback comes at once, so without the pause this loop would spin until
            // the server listens.
            QThread::msleep(50);
        }
        return false;
    }
    while (!output_.contains('\n') && !deadline.hasExpired()) {
        // Waits for what is left of the ten seconds, not ten seconds per read. False means that
        // time ran out or the process ended, and then the check for a full line below decides.
        if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        // Appended, because the line may arrive in pieces: "41" and then "237\n" make 41237.
        output_ += process_.readAllStandardOutput();
    }
    const int end = output_.indexOf('\n');
    if (end < 0)
        return false;
    // Text that is no number gives 0, which the return value turns into a failure.
    listening_ = static_cast<quint16>(output_.left(end).trimmed().toUInt());
    // Takes the port line out but keeps what came after it, so lines() begins with the server's
    // first log line.
    output_.remove(0, end + 1);
    return listening_ != 0;
}

QStringList ServerProcess::lines()
{
    // Takes what has arrived by now and does not wait for more. The buffer is not emptied, so each
    // call returns all the lines since the start, blank ones left out.
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TransferServers::~TransferServers()
{
    // A negative value means that openToNobody never changed the umask, so there is nothing to put
    // back.
    if (previousUmask_ >= 0)
        umask(static_cast<mode_t>(previousUmask_));
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    // The marker tells a file that can't be opened from an empty one, so a comparison with empty
    // contents does not pass for a file that is gone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders too, so callers can name a file in a folder that does not exist
    // yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // A short write counts as a failure, not just a file that can't be opened.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

namespace {

// The servers take their port from the command line or configuration: ask the system for a free
// one first.
quint16 freePort()
{
    // Port 0 has the system choose. The probe closes when the function returns, which leaves the
    // number for the server to bind; a result of 0 means that none was found.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The server, once it is up; null when it does not come up.
std::unique_ptr<ServerProcess> launch(
    const QString& program, const QStringList& arguments, quint16 port = 0,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    auto server = std::make_unique<ServerProcess>();
    // Has to come before start, because a process gets its environment when it is started.
    server->setEnvironment(environment);
    // On failure the object is destroyed here, and its destructor stops a process that did start
    // but never listened.
    if (!server->start(program, arguments, port))
        return nullptr;
    return server;
}

}  // namespace

// Passes no port, so launch waits for the script to print the one it has chosen.
std::unique_ptr<ServerProcess> TransferServers::startServer(const QStringList& arguments)
{
    return launch(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(TRANSFER_SERVERS)} + arguments);
}

// One row for each way to reach a server, with the user and password its proxy asks for; empty
// ones mean that it asks for none. The direct row has null in place of a proxy type.
const Route routes[routeCount] = {
    {"direct", nullptr, TransferServers::Proxy::Squid, "", ""},
    {"squid", "HttpProxy", TransferServers::Proxy::Squid, "", ""},
    {"squid_credentials", "HttpProxy", TransferServers::Proxy::Squid, "ann", "s3cret"},
    {"microsocks", "Socks5Proxy", TransferServers::Proxy::Microsocks, "", ""},
    {"microsocks_credentials", "Socks5Proxy", TransferServers::Proxy::Microsocks, "bob", "s3cret"},
};

// Uses kind as an index without checking it, so it has to lie between 0 and 3; 2 gives "rclone". A
// new kind needs its name at the matching place.
const char* webdavName(int kind)
{
    static const char* const names[] = {"lighttpd", "apache", "rclone", "nginx"};
    return names[kind];
}

// Null also stands for a combination that is not offered, not just for a failed start. With tls
// the servers read server.pem and server.key from the work folder, so makeCertificates must have
// run before.
std::unique_ptr<ServerProcess> TransferServers::startWebdav(Webdav kind, bool tls)
{
    const quint16 port = freePort();
    if (!port || !QDir().mkpath(webdavRoot()))
        return nullptr;
    switch (kind) {
        case Webdav::Lighttpd:
            // The lighttpd configuration has no TLS part, so this pairing is turned down.
            return tls ? nullptr : startLighttpd(port);
        case Webdav::Apache:
            return startApache(port, tls);
        case Webdav::Rclone:
            return startRclone(port, tls);
        case Webdav::Nginx:
            return startNginx(port, tls);
    }
    return nullptr;
}

// Lets a server that gives up root reach the test's folders. Returns true only when the test
// itself runs as root; otherwise nothing is changed and the server keeps the user's own identity.
bool TransferServers::openToNobody(const QStringList& folders)
{
    if (geteuid() != 0)
        return false;
    // The first call alone saves the old value. A second one would save the 0 set here, and the
    // destructor would then restore the wrong mask. The umask holds for the whole process and is
    // inherited by servers started later.
    if (previousUmask_ < 0)
        previousUmask_ = static_cast<int>(umask(0));
    // The umask affects new files only; folders that are there already need their mode changed.
    for (const QString& path : folders)
        chmod(QFile::encodeName(path).constData(), 0777);
    return true;
}

std::unique_ptr<ServerProcess> TransferServers::startLighttpd(quint16 port)
{
    const QString folder = work.path();
    // The configuration names this folder for uploads in progress, so it is made before the server
    // starts.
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
    // -D keeps lighttpd in the foreground. If it went into the background, the process held here
    // would end and the destructor could not stop the real server.
    return launch(QStringLiteral("/usr/sbin/lighttpd"),
                  {QStringLiteral("-D"), QStringLiteral("-f"), configurationFile}, port);
}

std::unique_ptr<ServerProcess> TransferServers::startApache(quint16 port, bool tls)
{
    const QString folder = work.path() + QStringLiteral("/apache");
    if (!QDir().mkpath(folder))
        return nullptr;
    // The "#" form gives httpd a numeric id, so the user needs no name in the system's list. These
    // values stay when the test does not run as root.
    QString user = QStringLiteral("#%1").arg(getuid());
    QString group = QStringLiteral("#%1").arg(getgid());
    // The work folder is included because the other two may lie below it: nobody has to pass
    // through the parent folders as well.
    if (openToNobody({work.path(), webdavRoot(), folder})) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            return nullptr;
        user = QStringLiteral("#%1").arg(nobody->pw_uid);
        group = QStringLiteral("#%1").arg(nobody->pw_gid);
    }
    const QString modules = QStringLiteral("/usr/lib/apache2/modules");
    // The key is read before httpd becomes the unprivileged user.
    const QString secure = tls ? QStringLiteral(
                                     "LoadModule ssl_module %1/mod_ssl.so\n"
                                     "SSLEngine on\n"
                                     "SSLCertificateFile \"%2/server.pem\"\n"
                                     "SSLCertificateKeyFile \"%2/server.key\"\n")
                                     .arg(modules, work.path())
                               : QString();
    // The first two arg calls fill %1 and %2, and the last fills %3 to %7 in one go: user, group,
    // modules folder, document root, TLS part. Without TLS %7 is empty and its lines vanish. A new
    // placeholder has to keep to this order.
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
                                         "%7"
                                         "DavLockDB \"%1/davlock\"\n"
                                         "DocumentRoot \"%6\"\n"
                                         "<Directory \"%6\">\n"
                                         "  Dav On\n"
                                         "  Require all granted\n"
                                         "</Directory>\n")
                                         .arg(folder)
                                         .arg(port)
                                         .arg(user, group, modules, webdavRoot(), secure)
                                         .toUtf8();
    const QString configurationFile = folder + QStringLiteral("/httpd.conf");
    if (!writeFile(configurationFile, configuration))
        return nullptr;
    // FOREGROUND keeps the parent httpd attached, so terminating it takes its children along.
    return launch(QStringLiteral("/usr/sbin/apache2"),
                  {QStringLiteral("-f"), configurationFile, QStringLiteral("-DFOREGROUND")}, port);
}

std::unique_ptr<ServerProcess> TransferServers::startRclone(quint16 port, bool tls)
{
    // No configuration file of the user's, and no cached listings: the tests change the folder
    // behind the server's back.
    QStringList arguments{QStringLiteral("serve"),
                          QStringLiteral("webdav"),
                          webdavRoot(),
                          QStringLiteral("--addr"),
                          QStringLiteral("127.0.0.1:%1").arg(port),
                          QStringLiteral("--config"),
                          work.path() + QStringLiteral("/rclone.conf"),
                          QStringLiteral("--dir-cache-time"),
                          QStringLiteral("0s"),
                          QStringLiteral("--log-level"),
                          QStringLiteral("ERROR")};
    // Serves https as soon as both files are named; without them the same command serves plain
    // http.
    if (tls)
        arguments << QStringLiteral("--cert") << work.path() + QStringLiteral("/server.pem")
                  << QStringLiteral("--key") << work.path() + QStringLiteral("/server.key");
    return launch(QStringLiteral("/usr/bin/rclone"), arguments, port);
}

std::unique_ptr<ServerProcess> TransferServers::startNginx(quint16 port, bool tls)
{
    const QString folder = work.path() + QStringLiteral("/nginx");
    if (!QDir().mkpath(folder))
        return nullptr;
    // One process, as the user that starts it; every path it would write outside the folder is
    // moved into it. No size limit (1 MB by default), and no folders made for a PUT: making
    // them is the client's part.
    const QString secure = tls ? QStringLiteral(
                                     " ssl;\n"
                                     "    ssl_certificate \"%1/server.pem\";\n"
                                     "    ssl_certificate_key \"%1/server.key\"")
                                     .arg(work.path())
                               : QString();
    const QByteArray configuration =
        QStringLiteral(
            "daemon off;\n"
            "master_process off;\n"
            "pid \"%1/nginx.pid\";\n"
            "error_log \"%1/error.log\";\n"
            "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log off;\n"
            "  client_body_temp_path \"%1/body\";\n"
            "  proxy_temp_path \"%1/proxy\";\n"
            "  fastcgi_temp_path \"%1/fastcgi\";\n"
            "  uwsgi_temp_path \"%1/uwsgi\";\n"
            "  scgi_temp_path \"%1/scgi\";\n"
            "  server {\n"
            "    listen 127.0.0.1:%2%3;\n"
            "    root \"%4\";\n"
            "    client_max_body_size 0;\n"
            "    dav_methods PUT DELETE MKCOL COPY MOVE;\n"
            "    dav_ext_methods PROPFIND OPTIONS;\n"
            "  }\n"
            "}\n")
            .arg(folder)
            .arg(port)
            .arg(secure, webdavRoot())
            .toUtf8();
    const QString configurationFile = folder + QStringLiteral("/nginx.conf");
    if (!writeFile(configurationFile, configuration))
        return nullptr;
    // The prefix and the error log are given on the command line too, because nginx opens a log
    // before it has read the configuration, and its built-in path may not be writable for this
    // user.
    return launch(QStringLiteral("/usr/sbin/nginx"),
                  {QStringLiteral("-c"), configurationFile, QStringLiteral("-p"), folder,
                   QStringLiteral("-e"), folder + QStringLiteral("/error.log")},
                  port);
}

std::unique_ptr<ServerProcess> TransferServers::startProxy(Proxy kind, const QString& user,
                                                           const QString& password)
{
    const quint16 port = freePort();
    if (!port)
        return nullptr;
    if (kind == Proxy::Squid)
        return startSquid(port, user, password);
    // microsocks gets no configuration file here: address, port and credentials are all arguments.
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(port)};
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Goes into a copy of the environment that the proxy alone receives, so the library is not
    // loaded into the test or its other servers.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(EXAMPLE_RESOLVER));
    return launch(QStringLiteral("/usr/bin/microsocks"), arguments, port, environment);
}

std::unique_ptr<ServerProcess> TransferServers::startSquid(quint16 port, const QString& user,
                                                           const QString& password)
{
    const QString folder = work.path() + QStringLiteral("/squid");
    if (!QDir().mkpath(folder))
        return nullptr;
    // Squid started as root serves as nobody.
    openToNobody({work.path(), folder});
    // Gives far.example an address inside Squid, so a page can use a host name that the proxy has
    // to look up.
    if (!writeFile(folder + QStringLiteral("/hosts"), "127.0.0.1 far.example\n"))
        return nullptr;
    // The rule for a proxy without credentials; the block below replaces it as a whole and does
    // not add to it.
    QString access = QStringLiteral("http_access allow all\n");
    if (!user.isEmpty()) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("passwd"), QStringLiteral("-apr1"), password});
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
            return nullptr;
        // Makes the line that Squid's password helper reads, such as "ann:" followed by the hash.
        // openssl ends its output with a line break, so none is added.
        if (!writeFile(folder + QStringLiteral("/passwd"),
                       user.toUtf8() + ':' + openssl.readAllStandardOutput()))
            return nullptr;
        // Squid takes the first http_access rule that matches, so "allow users" must stand before
        // "deny all". REQUIRED accepts any user whose password the helper confirms.
        access = QStringLiteral(
                     "auth_param basic program /usr/lib/squid/basic_ncsa_auth %1/passwd\n"
                     "auth_param basic realm loopback\n"
                     "acl users proxy_auth REQUIRED\n"
                     "http_access allow users\n"
                     "http_access deny all\n")
                     .arg(folder);
    }
    // Nothing cached, nothing kept on disk, no wait when told to stop; any port may be the
    // target of a CONNECT. Squid takes quotes for part of a path: the temporary paths have no
    // spaces.
    const QByteArray configuration = QStringLiteral(
                                         "http_port 127.0.0.1:%1\n"
                                         "pid_filename %2/squid.pid\n"
                                         "cache_log %2/cache.log\n"
                                         "access_log %2/access.log\n"
                                         "cache_store_log none\n"
                                         "coredump_dir %2\n"
                                         "cache deny all\n"
                                         "cache_mem 0 MB\n"
                                         "shutdown_lifetime 0 seconds\n"
                                         "hosts_file %2/hosts\n"
                                         "cache_effective_user nobody\n"
                                         "visible_hostname loopback\n"
                                         "pinger_enable off\n"
                                         "netdb_filename none\n"
                                         "%3")
                                         .arg(port)
                                         .arg(folder, access)
                                         .toUtf8();
    const QString configurationFile = folder + QStringLiteral("/squid.conf");
    if (!writeFile(configurationFile, configuration))
        return nullptr;
    // -N keeps Squid in a single foreground process, so stopping that process stops the proxy.
    return launch(QStringLiteral("/usr/sbin/squid"),
                  {QStringLiteral("-N"), QStringLiteral("-f"), configurationFile}, port);
}

// Sets the proxy through environment variables of the whole process, the same five names that
// TransferFixture::SetUp removes. They hold until changed, for later transfers as well.
void TransferServers::useProxy(const QByteArray& type, quint16 port, const QByteArray& user,
                               const QByteArray& password)
{
    // Port 0 takes away the type alone; the host, port and credentials of the last call remain in
    // the environment.
    if (port == 0) {
        qunsetenv("tavesk.settings.proxy.type");
        return;
    }
    qputenv("tavesk.settings.proxy.type", type);
    qputenv("tavesk.settings.proxy.host", "127.0.0.1");
    qputenv("tavesk.settings.proxy.port", QByteArray::number(port));
    // Both are written even when empty, so the credentials of an earlier call do not linger for a
    // proxy that is used without any.
    qputenv("tavesk.settings.proxy.username", user);
    qputenv("tavesk.settings.proxy.password", password);
}
