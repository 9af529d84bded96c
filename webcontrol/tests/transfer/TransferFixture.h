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
    // A WebDAV server serving webdavRoot(): lighttpd, Apache httpd with mod_dav_fs, or rclone.
    enum class Webdav { Lighttpd, Apache, Rclone };
    std::unique_ptr<ServerProcess> startWebdav(Webdav kind = Webdav::Lighttpd);
    QString webdavRoot() const { return work.path() + QStringLiteral("/dav"); }

    // Writes ca.pem and server.pem/server.key, made by openssl, into the work folder.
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
    std::unique_ptr<ServerProcess> startApache(quint16 port);
    std::unique_ptr<ServerProcess> startRclone(quint16 port);

    QString previousCurrent_;
    int previousUmask_ = -1;
};

const char* webdavName(int kind);

QByteArray fileContents(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
