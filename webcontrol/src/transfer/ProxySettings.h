// The proxy a transfer goes through, from the five proxy variables of the environment.
#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace framix::transfer {

struct ProxySettings
{
    // System: the platform's own proxy configuration; the other fields are then unused.
    enum class Kind { None, System, Socks5, Http };
    Kind kind = Kind::None;
    QString host;
    quint16 port = 8080;
    QString user;
    QString password;
};

// Texts as they stand in the environment (missing ones empty). The type is matched exactly; a port
// that does not parse or lies outside 1..65534 gives 8080.
ProxySettings proxySettings(const QString& type, const QString& host, const QString& port,
                            const QString& user, const QString& password);

// The five variables, read through the C library and decoded as UTF-8.
ProxySettings proxySettingsFromEnvironment();

// The application proxy for every kind but System; the password only goes with a user name.
QNetworkProxy applicationProxy(const ProxySettings& settings);

// The proxy the settings in force put between the control and `url`: the manager's own when it
// has one, else the application's or the system's (NoProxy for none).
QNetworkProxy proxyFor(const QNetworkProxy& managerProxy, const QUrl& url);

// The proxy as libcurl names it ("socks5h://host:port", "http://host:port"; empty for none).
// Host names go to a SOCKS proxy unresolved, as the network library sends them.
QByteArray curlProxyAddress(const QNetworkProxy& proxy);

}  // namespace framix::transfer
