// A storage transfer that the control carries on a connection of its own: a download, or an upload
// of a file straight from the file to the socket in large pieces. The network library hands an
// upload body from the calling thread to its own in 16 kB pieces, one round trip through both
// event queues each, which keeps it at a fraction of what the connection carries; and it reads a
// download from the socket as fast as it comes, however slowly the file takes it. The reply
// behaves as the library's would: the same signals, attributes, redirect handshake, certificate
// checks and errors.
#pragma once

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>

#include "transfer/HttpResponseReader.h"

class QTcpSocket;

namespace framix::transfer {

class DirectReply : public QNetworkReply
{
    Q_OBJECT

public:
    // A GET when `body` is null, else a PUT or POST of `body`, read from its start; it must stay
    // open and seekable while the reply runs (a redirect sends it again).
    DirectReply(QNetworkAccessManager::Operation operation, const QByteArray& verb,
                const QNetworkRequest& request, QIODevice* body, QObject* parent = nullptr);

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    void ignoreSslErrors() override;

    // Most of an upload's answer kept for reading; it is a few lines, and nothing reads a longer
    // one.
    static constexpr int keptAnswerSize = 1024 * 1024;
    // What a download holds unread when no read buffer size is set.
    static constexpr qint64 defaultReadBuffer = 1024 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;

private:
    bool isDownload() const { return body_ == nullptr; }
    qint64 readLimit() const;
    void start();
    void watchSocket();
    void sendHead();
    void sendBody();
    qint64 unsentBytes() const;
    void readAnswer();
    void readAvailable();
    void readLater();
    void takeHead();
    void connectionEnded();
    void answerCutOff();
    void answerComplete();
    void failConnection(QAbstractSocket::SocketError error);
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void finish();
    void dropSocket();
    void reportProgress(bool last);

    QByteArray verb_;
    QIODevice* body_;
    qint64 bodySize_ = 0;
    qint64 queued_ = 0;  // of the body, handed to the socket
    bool headSent_ = false;
    qint64 headSize_ = 0;
    bool sendingLater_ = false;
    bool readingLater_ = false;
    bool connectionGone_ = false;  // the server closed; what it sent before may still be unread
    QByteArray piece_;
    QTcpSocket* socket_ = nullptr;
    HttpResponseReader reader_;
    QByteArray answer_;    // the answer's body, unread
    qint64 received_ = 0;  // of the answer's body
    bool ignoreAllSslErrors_ = false;
    QList<QSslError> ignoredSslErrors_;
    QSslConfiguration sslConfiguration_;
    bool redirectAllowed_ = false;
    QElapsedTimer progressChoke_;
};

}  // namespace framix::transfer
