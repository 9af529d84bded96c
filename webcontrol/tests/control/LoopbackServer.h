// A tiny HTTP server on 127.0.0.1 that answers every request with one fixed HTML page.
#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackServer(QByteArray html);
    bool start();
    QUrl url(const QString& path = QStringLiteral("/")) const;
    int requestCount() const { return requests_; }

private:
    void serve();

    QTcpServer server_;
    QByteArray html_;
    int requests_ = 0;
};
