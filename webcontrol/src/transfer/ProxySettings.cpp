/*
 * Carries the proxy choice from environment texts to the address libcurl takes.
 * proxySettingsFromEnvironment gathers the texts and proxySettings checks them; applicationProxy
 * makes a QNetworkProxy of the result. For each URL, proxyFor picks the proxy in force and
 * curlProxyAddress spells it out.
 */
#include "transfer/ProxySettings.h"

#include <cstdlib>

namespace framix::transfer {

namespace {

QString environmentText(const char* name)
{
    // getenv returns null for a missing variable. The text is copied at once, as the pointer may
    // not outlive a later change to the environment.
    const char* value = std::getenv(name);
    return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

ProxySettings proxySettings(const QString& type, const QString& host, const QString& port,
                            const QString& user, const QString& password)
{
    ProxySettings settings;
    // Any other text, "socks5proxy" in lower case included, leaves the kind at None.
    if (type == QLatin1String("DefaultProxy"))
        settings.kind = ProxySettings::Kind::System;
    else if (type == QLatin1String("Socks5Proxy"))
        settings.kind = ProxySettings::Kind::Socks5;
    else if (type == QLatin1String("HttpProxy"))
        settings.kind = ProxySettings::Kind::Http;
    settings.host = host;
    bool parsed = false;
    const int number = port.toInt(&parsed, 10);
    // The range test comes before the cast, which would otherwise wrap: 65616 would turn into port
    // 80. Rejected values leave the default in place.
    if (parsed && number > 0 && number < 65535)
        settings.port = static_cast<quint16>(number);
    settings.user = user;
    settings.password = password;
    return settings;
}

ProxySettings proxySettingsFromEnvironment()
{
    return proxySettings(environmentText("tavesk.settings.proxy.type"),
                         environmentText("tavesk.settings.proxy.host"),
                         environmentText("tavesk.settings.proxy.port"),
                         environmentText("tavesk.settings.proxy.username"),
                         environmentText("tavesk.settings.proxy.password"));
}

QNetworkProxy applicationProxy(const ProxySettings& settings)
{
    // System has no branch below and would come out as NoProxy, so callers have to deal with that
    // kind themselves.
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    if (settings.kind == ProxySettings::Kind::Socks5)
        type = QNetworkProxy::Socks5Proxy;
    else if (settings.kind == ProxySettings::Kind::Http)
        type = QNetworkProxy::HttpProxy;
    QNetworkProxy proxy(type);
    proxy.setHostName(settings.host);
    proxy.setPort(settings.port);
    if (!settings.user.isEmpty()) {
        proxy.setUser(settings.user);
        proxy.setPassword(settings.password);
    }
    return proxy;
}

QNetworkProxy proxyFor(const QNetworkProxy& managerProxy, const QUrl& url)
{
    // DefaultProxy as the type means the manager has no proxy of its own; an explicit NoProxy is
    // returned as it is and bypasses the lookup.
    if (managerProxy.type() != QNetworkProxy::DefaultProxy)
        return managerProxy;
    // The list is in order of preference and only its first entry is used; the others are not kept
    // as fallbacks.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

QByteArray curlProxyAddress(const QNetworkProxy& proxy)
{
    QByteArray scheme;
    switch (proxy.type()) {
        case QNetworkProxy::Socks5Proxy:
            scheme = "socks5h://";
            break;
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            scheme = "http://";
            break;
        default:
            return QByteArray();
    }
    QUrl address;
    // setHost leaves the host empty when the name is not a valid one, which the next test catches.
    // Only host and port enter the address, so user and password have to reach curl separately.
    address.setHost(proxy.hostName());
    if (address.host().isEmpty())
        return QByteArray();
    // Without a scheme the address encodes as "//proxy:3128"; the two leading slashes are cut off
    // below because the scheme text already ends in them.
    address.setPort(proxy.port());
    // The authority alone, IPv6 addresses in brackets, nothing a host name could smuggle in.
    return scheme + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo).mid(2);
}

}  // namespace framix::transfer
