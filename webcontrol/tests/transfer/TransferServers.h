// The loopback servers the transfer tests and the storage benchmark talk to: each one a real
// process on 127.0.0.1, stopped when its handle goes.
#pragma once

#include <memory>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A server in a child process: it prints the port it listens on as its first line, or listens
// on a port given to it.
class ServerProcess
{
public:
    ~ServerProcess();
    bool start(const QString& program, const QStringList& arguments, quint16 knownPort = 0);
    void setEnvironment(const QProcessEnvironment& environment)
    {
        process_.setProcessEnvironment(environment);
    }
    quint16 port() const { return listening_; }
    // The lines the server wrote after its port (one per request it handled).
    QStringList lines();

private:
    QProcess process_;
    quint16 listening_ = 0;
    QByteArray output_;
};

// Starts servers whose files all go into one temporary folder, `work`.
class TransferServers
{
public:
    TransferServers() = default;
    // With the folder made from `templatePath` (see QTemporaryDir).
    explicit TransferServers(const QString& templatePath) : work(templatePath) {}
    ~TransferServers();
    TransferServers(const TransferServers&) = delete;
    TransferServers& operator=(const TransferServers&) = delete;

    // A server of our own (servers.py): "http", "https", "http-proxy" or "socks5".
    std::unique_ptr<ServerProcess> startServer(const QStringList& arguments);
    // A WebDAV server serving webdavRoot(): lighttpd, Apache httpd with mod_dav_fs, rclone, or
    // nginx with its dav and dav-ext modules. With tls, behind TLS with the certificate
    // server.pem/server.key of the work folder (not lighttpd, whose TLS module is not installed).
    enum class Webdav { Lighttpd, Apache, Rclone, Nginx };
    std::unique_ptr<ServerProcess> startWebdav(Webdav kind = Webdav::Lighttpd, bool tls = false);
    QString webdavRoot() const { return work.path() + QStringLiteral("/dav"); }

    // A proxy nobody here wrote: squid as an HTTP proxy or microsocks as a SOCKS5 proxy, asking
    // for the user and password when a user is given. Both take every name under ".example" for
    // 127.0.0.1.
    enum class Proxy { Squid, Microsocks };
    std::unique_ptr<ServerProcess> startProxy(Proxy kind, const QString& user = QString(),
                                              const QString& password = QString());
    // Sends the next transfers through the proxy of `type` ("HttpProxy", "Socks5Proxy") on
    // `port`, or straight to the server with `port` 0.
    static void useProxy(const QByteArray& type, quint16 port, const QByteArray& user = {},
                         const QByteArray& password = {});

    QTemporaryDir work;

private:
    std::unique_ptr<ServerProcess> startLighttpd(quint16 port);
    std::unique_ptr<ServerProcess> startApache(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startRclone(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startNginx(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startSquid(quint16 port, const QString& user,
                                              const QString& password);
    // Started as root, a server that serves as nobody must be able to write the work folders:
    // everything made from here on is open to all, and so are these folders. False when this
    // process is not root.
    bool openToNobody(const QStringList& folders);

    int previousUmask_ = -1;
};

// The ways from the control to a server: straight, or through a proxy (with or without
// credentials), which only a name under ".example" takes.
struct Route
{
    const char* name;
    const char* type;  // of the proxy setting; null for none
    TransferServers::Proxy proxy;
    const char* user;
    const char* password;
};
constexpr int routeCount = 5;
extern const Route routes[routeCount];

constexpr int webdavCount = 4;
const char* webdavName(int kind);

QByteArray fileContents(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
