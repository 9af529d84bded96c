// The errors and texts the network library reports, for requests the control carries itself: the
// page sees the same, whichever of the two carried its request.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace framix::transfer {

struct NetworkFailure
{
    QNetworkReply::NetworkError code;
    QString text;
};

// For a final status of 400 and above.
QNetworkReply::NetworkError networkErrorForStatus(int status);
QString statusErrorText(const QUrl& url, int status, const QByteArray& reason);

// For a connection that failed; `detail` is the socket's own text, for what has no text of its own.
NetworkFailure socketFailure(QAbstractSocket::SocketError error, const QString& host,
                             const QString& detail);

}  // namespace framix::transfer
