// Storage transfers against the edge server (http_edges.py), whose first path folder picks how it
// answers: what the page gets, what reaches the server and what lands in the storage folder.
#pragma once

#include "HttpEdgeFixture.h"

class StorageEdgeFixture : public HttpEdgeFixture
{
protected:
    // A storage request of `method` for resource `name` under key k1 of `service`.
    void sync(const QString& method, const QString& service, const QString& name);
    // The server's last line naming `name`, once it has written one (empty after ten seconds).
    static QString serverLine(ServerProcess& server, const QString& name);
    // The page's entries once `count` have come and a moment has passed for any more.
    QStringList settledLog(int count);
    // Sends the next transfers through a SOCKS proxy, or straight to the server with `proxyPort` 0.
    static void useSocksProxy(quint16 proxyPort);
    QString localPath(const QString& name) { return storageRoot() + QStringLiteral("/k1/") + name; }
};
