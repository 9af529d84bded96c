/*
 * Each connection gets the same page once its request headers are complete, and is then closed;
 * the socket deletes itself after disconnecting.
 */
#include "LoopbackServer.h"

#include <QHostAddress>
#include <QTcpSocket>

LoopbackServer::LoopbackServer(QByteArray html) : html_(std::move(html))
{
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::serve);
}

bool LoopbackServer::start()
{
    // Port 0 lets the system choose a free port, so url() is meaningful only after this has
    // succeeded.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackServer::serve()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Peeking leaves a partial request in the buffer, so the next readyRead sees it again
            // from the start.
            const QByteArray request = socket->peek(socket->bytesAvailable());
            if (!request.contains("\r\n\r\n"))
                return;
            socket->readAll();
            ++requests_;
            socket->write(
                "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                "Content-Length: " +
                QByteArray::number(html_.size()) + "\r\nConnection: close\r\n\r\n" + html_);
            socket->disconnectFromHost();
        });
    }
}
