// Plain HTTP requests against the edge server (http_edges.py): redirects, long streams, error
// pages, slow bodies. The page's own JSON.parse reads what the control delivered.
#pragma once

#include <memory>

#include <QVariantMap>

#include "TransferFixture.h"

class HttpEdgeFixture : public TransferFixture
{
protected:
    void SetUp() override;

    // "http", or "https" with the work folder's certificate (makeCertificates first).
    std::unique_ptr<ServerProcess> startEdges(const QString& mode = QStringLiteral("http"));
    static QString url(const ServerProcess& server, const QString& pathAndQuery,
                       const QString& scheme = QStringLiteral("http"));
    // The result of ajaxOption, which answers at once.
    QString option(const QString& kind, const QString& data = QString());
    // Copies ssl/ca.pem into the current folder, so the control trusts the test authority.
    void trustTheAuthority();

    // The log entry "error:..." at index, as the page's JSON.parse reads it: its keys in order
    // under "keys", each field by name, or "thrown" with the parser's message.
    QVariantMap parsedError(int index);

    std::unique_ptr<ServerProcess> edges;
};
