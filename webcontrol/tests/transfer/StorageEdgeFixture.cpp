/*
 * Sends storage requests through the page and waits for their traces in the server's output and
 * the page's log. The waits keep the Qt event loop running, so transfers go on meanwhile.
 */
#include "StorageEdgeFixture.h"

#include <QDeadlineTimer>
#include <QTest>

void StorageEdgeFixture::sync(const QString& method, const QString& service, const QString& name)
{
    ajax(method, QStringLiteral("/sync"),
         formLine({{QStringLiteral("service_host"), service},
                   {QStringLiteral("service_key"), QStringLiteral("k1")},
                   {QStringLiteral("resource_name"), name}}));
}

QString StorageEdgeFixture::serverLine(ServerProcess& server, const QString& name)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // With the slash, r.bin matches "/docs/r.bin" but not "/docs/bar.bin".
        const QStringList lines = server.lines().filter(QLatin1Char('/') + name);
        if (!lines.isEmpty())
            return lines.last();
        QTest::qWait(20);
    }
    return QString();
}

QStringList StorageEdgeFixture::settledLog(int count)
{
    waitForLog(count);
    drain();
    QTest::qWait(200);
    return log();
}

void StorageEdgeFixture::useSocksProxy(quint16 proxyPort)
{
    useProxy("Socks5Proxy", proxyPort);
}
