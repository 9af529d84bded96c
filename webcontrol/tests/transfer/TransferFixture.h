// A control on a page whose script records what fmx delivers, with the loopback servers the
// transfers talk to: each one a real process on 127.0.0.1, stopped when the test ends.
#pragma once

#include <memory>

#include <QProcess>
#include <QStringList>

#include "ControlFixture.h"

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

class TransferFixture : public ControlFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A server of our own (servers.py): "http", "https", "http-proxy" or "socks5".
    std::unique_ptr<ServerProcess> startServer(const QStringList& arguments);
    // A WebDAV server serving webdavRoot(): lighttpd, Apache httpd with mod_dav_fs, rclone, or
    // nginx with its dav and dav-ext modules. With tls, behind TLS with the certificate of
    // makeCertificates() (not lighttpd, whose TLS module is not installed).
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

    // Writes ca.pem and server.pem/server.key, made by openssl, into the work folder; the
    // certificate names 127.0.0.1 and far.example.
    bool makeCertificates();

    void ajax(const QString& method, const QString& url, const QString& data = QString());
    // The form line of a request: each name with its value percent-encoded, joined by "&".
    static QString formLine(const QList<QPair<QString, QString>>& parameters);
    // Runs the event loop until the script has recorded count entries (at most ten seconds).
    QStringList waitForLog(int count);
    // The storage root of the control ("DataLocation").
    QString storageRoot();

    QTemporaryDir work;

private:
    std::unique_ptr<ServerProcess> startLighttpd(quint16 port);
    std::unique_ptr<ServerProcess> startApache(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startRclone(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startNginx(quint16 port, bool tls);
    std::unique_ptr<ServerProcess> startSquid(quint16 port, const QString& user,
                                              const QString& password);
    // Started as root, a server that serves as nobody must be able to write the test's folders:
    // everything made from here on is open to all, and so are these folders. False when this
    // process is not root.
    bool openToNobody(const QStringList& folders);

    QString previousCurrent_;
    int previousUmask_ = -1;
};

constexpr int webdavCount = 4;
const char* webdavName(int kind);

QByteArray fileContents(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
