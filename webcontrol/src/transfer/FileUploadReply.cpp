/*
 * Sends a seekable file or buffer as the body of an HTTP request over a plain or TLS socket of its
 * own, and presents the exchange as a QNetworkReply. A queued start() opens the socket, sendHead()
 * runs once it is connected or encrypted, and sendBody() then refills it whenever the socket
 * reports bytes gone. Whatever the server sends passes through reader_ until answerComplete()
 * either starts again at a redirect's target or ends the reply. A null socket_ means no connection
 * is in use, so slots test it together with isFinished(), also after calls that can end the reply.
 */
#include "transfer/FileUploadReply.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <cstring>

#include "transfer/HttpRequestHead.h"
#include "transfer/NetworkErrors.h"

namespace framix::transfer {

namespace {

// Read from the file and handed to the socket at a time: large enough that the system calls cost
// nothing beside the copying, small enough to be no memory to speak of.
constexpr qint64 pieceSize = 1024 * 1024;

// At most this much goes to the socket before the event loop has its turn.
constexpr qint64 burstSize = 8 * pieceSize;

// As the network library: progress at most every 100 ms, and at the end.
constexpr qint64 progressInterval = 100;

// Other 3xx answers, such as 304, are not followed and end the reply like any final answer.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Only the first proxy proposed counts, and an empty list means a direct connection. start() asks
// again for each redirect target, as the answer can differ from host to host.
bool reachedDirectly(const QUrl& url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

FileUploadReply::FileUploadReply(QNetworkAccessManager::Operation operation, const QByteArray& verb,
                                 const QNetworkRequest& request, QIODevice* body, QObject* parent)
    : QNetworkReply(parent), verb_(verb), body_(body), sslConfiguration_(request.sslConfiguration())
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Without an open device, read() would be refused before it reached readData().
    QIODevice::open(QIODevice::ReadOnly);
    connect(this, &QNetworkReply::redirectAllowed, this, [this] { redirectAllowed_ = true; });
    // Like the library's, the reply starts once its creator has connected to it.
    QMetaObject::invokeMethod(this, &FileUploadReply::start, Qt::QueuedConnection);
}

void FileUploadReply::start()
{
    // An abort() made before the queued call arrives has already finished the reply.
    if (isFinished())
        return;
    const QUrl target = url();
    const bool tls = target.scheme() == QLatin1String("https");
    if (!tls && target.scheme() != QLatin1String("http")) {
        fail(QNetworkReply::ProtocolUnknownError,
             QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    if (!reachedDirectly(target)) {
        fail(QNetworkReply::ProtocolFailure,
             QStringLiteral("Redirected upload to %1 would need a proxy").arg(target.toString()));
        return;
    }
    // The rewind matters after a redirect, when an earlier attempt has left the body part-way or
    // at its end.
    if (!body_ || !body_->isOpen() || !body_->seek(0)) {
        fail(QNetworkReply::UnknownNetworkError,
             QStringLiteral("Error reading from the file being sent"));
        return;
    }
    // The head is built with this size, so exactly this many bytes must follow it. Bytes added to
    // the file later are not sent, as sendBody() caps its reads by it.
    bodySize_ = body_->size();

    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (!tls) {
        socket_ = new QTcpSocket(this);
        watchSocket();
        connect(socket_, &QAbstractSocket::connected, this, &FileUploadReply::sendHead);
        // Unbuffered, the pieces go from the file's buffer straight into the system's.
        socket_->connectToHost(target.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
        return;
    }
    auto* socket = new QSslSocket(this);
    socket_ = socket;
    watchSocket();
    connect(socket, &QSslSocket::encrypted, this, &FileUploadReply::sendHead);
    // Encrypted, the socket tells when its encrypted bytes have gone: room for the next piece.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &FileUploadReply::sendBody);
    // A handler of sslErrors() may abort the reply, which clears socket_. The captured socket
    // still exists then, because dropSocket() only schedules its deletion, and the comparison
    // keeps the waiver from a connection already given up.
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [this, socket](const QList<QSslError>& errors) {
                emit sslErrors(errors);
                // Connecting forgets an earlier waiver of every error; only a waiver made here
                // counts.
                if (ignoreAllSslErrors_ && socket == socket_)
                    socket->ignoreSslErrors();
            });
    // These settings must be in place before connecting, since the handshake that follows works
    // with them.
    socket->setSslConfiguration(sslConfiguration_);
    socket->setPeerVerifyName(target.host());
    if (!ignoredSslErrors_.isEmpty())
        socket->ignoreSslErrors(ignoredSslErrors_);
    socket->connectToHostEncrypted(target.host(), port);
}

// The end of a connection can be told by more than one of these signals. The first that settles
// the reply drops the socket, which disconnects the others.
void FileUploadReply::watchSocket()
{
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &FileUploadReply::failConnection);
    connect(socket_, &QAbstractSocket::disconnected, this, &FileUploadReply::connectionEnded);
    connect(socket_, &QIODevice::readyRead, this, &FileUploadReply::readAnswer);
    connect(socket_, &QIODevice::bytesWritten, this, &FileUploadReply::sendBody);
}

void FileUploadReply::sendHead()
{
    const QNetworkRequest sent = request();
    HeaderList headers;
    for (const QByteArray& name : sent.rawHeaderList())
        headers.append({name, sent.rawHeader(name)});
    // What the network library adds to every request of this kind.
    if (operation() == QNetworkAccessManager::PostOperation &&
        !sent.header(QNetworkRequest::ContentTypeHeader).isValid())
        headers.append(qMakePair(QByteArrayLiteral("Content-Type"),
                                 QByteArrayLiteral("application/x-www-form-urlencoded")));
    if (!sent.hasRawHeader("User-Agent"))
        headers.append(
            qMakePair(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/5.0")));
    const QByteArray head = requestHead(verb_, url(), headers, bodySize_);
    headSize_ = head.size();
    headSent_ = true;
    // One buffer serves all pieces: 1 MiB, or the whole body if smaller. An empty body leaves it
    // empty, and sendBody() then only reports progress.
    piece_.resize(int(qMin(pieceSize, bodySize_)));
    socket_->write(head);
    sendBody();
}

// Under TLS, data can wait both as plain text and already encrypted, so both are counted. The
// caller must make sure that socket_ is set.
qint64 FileUploadReply::unsentBytes() const
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    return socket_->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void FileUploadReply::sendBody()
{
    if (!socket_ || !headSent_ || sendingLater_)
        return;
    // The event loop gets its turn between bursts even when the system takes everything at once.
    qint64 burst = burstSize;
    // A piece is added only while less than 1 MiB waits, so the socket holds just under 2 MiB of
    // body at most, besides the head and TLS overhead. When it is full the loop ends, and the next
    // written signal resumes it. If the system takes everything at once, eight full pieces use up
    // the burst and the ninth pass queues a call; until that runs, sendingLater_ turns other calls
    // away.
    while (queued_ < bodySize_ && unsentBytes() < pieceSize) {
        if (burst <= 0) {
            sendingLater_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    sendingLater_ = false;
                    sendBody();
                },
                Qt::QueuedConnection);
            break;
        }
        const qint64 size = body_->read(piece_.data(), qMin(pieceSize, bodySize_ - queued_));
        if (size <= 0) {
            // The file shrank while it was being sent: the server would wait for the rest.
            fail(QNetworkReply::UnknownNetworkError,
                 QStringLiteral("Error reading from the file being sent"));
            return;
        }
        socket_->write(piece_.constData(), size);
        queued_ += size;
        burst -= size;
    }
    reportProgress(false);
}

void FileUploadReply::reportProgress(bool last)
{
    if (!last && progressChoke_.isValid() && progressChoke_.elapsed() < progressInterval)
        return;
    progressChoke_.start();
    // What the socket still holds has not gone yet; the head goes first.
    const qint64 onTheWire = headSize_ + queued_ - (socket_ ? unsentBytes() : 0);
    // With a head of 200 bytes, 3,000,000 queued and 1,000,000 unsent, 2,000,200 have left, of
    // which 2,000,000 are body. The lower bound matters while the head itself is waiting, when the
    // difference is negative.
    sent_ = qBound<qint64>(0, onTheWire - headSize_, bodySize_);
    emit uploadProgress(sent_, bodySize_);
}

void FileUploadReply::readAnswer()
{
    readAvailable();
    // Unbuffered, the socket finds the end of the connection while reading and says nothing.
    if (socket_ && !isFinished() && socket_->state() == QAbstractSocket::UnconnectedState)
        answerCutOff();
}

void FileUploadReply::readAvailable()
{
    if (!socket_ || isFinished())
        return;
    // Remembered before the read, so that headers and status are published once per answer,
    // however many reads it takes.
    const bool hadHead = reader_.headComplete();
    QByteArray body;
    reader_.read(socket_->readAll(), body);
    if (reader_.state() == HttpResponseReader::State::Failed) {
        fail(QNetworkReply::ProtocolFailure, QString::fromLatin1(reader_.failure()));
        return;
    }
    if (!hadHead && reader_.headComplete()) {
        const HttpResponseHead& head = reader_.head();
        for (const auto& field : head.headers)
            setRawHeader(field.first, head.header(field.first));
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head.reason));
        emit metaDataChanged();
    }
    // Bytes beyond the room are dropped: with 10 free and 50 arriving, 40 are lost to the caller.
    // They have still passed through reader_, which therefore finds the end of the answer.
    const int room = keptAnswerSize - answer_.size();
    if (room > 0 && !body.isEmpty()) {
        answer_.append(body.left(room));
        emit readyRead();
    }
    if (reader_.state() == HttpResponseReader::State::Done)
        answerComplete();
}

// The answer decides the outcome even if part of the body is unsent, so the socket goes first and
// nothing more is written.
void FileUploadReply::answerComplete()
{
    dropSocket();
    const HttpResponseHead head = reader_.head();
    const QByteArray location = head.header("Location");
    if (isRedirect(head.status) && !location.isEmpty()) {
        QUrl target = QUrl(QString::fromUtf8(location));
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        // A relative target is taken against the current URL: from /a/b, "c" leads to /a/c and
        // "/c" to /c.
        target = url().resolved(target);
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
        setUrl(target);
        // Cleared for each redirect, so an earlier approval does not carry over. Approval has to
        // come while redirected() is being emitted, as the flag is read right after.
        redirectAllowed_ = false;
        emit redirected(target);
        if (isFinished())
            return;
        if (redirectAllowed_) {
            // 307 and 308 ask for the same request again; those are the ones allowed an upload.
            reader_ = HttpResponseReader();
            answer_.clear();
            // The counters belong to one attempt. With headSent_ false, sendBody() stays idle
            // until the new connection has its head.
            queued_ = sent_ = headSize_ = 0;
            headSent_ = false;
            start();
            return;
        }
    }
    // A redirect that was not allowed ends here without an error; the caller has to look at the
    // status attribute.
    if (head.status >= 400) {
        const QNetworkReply::NetworkError code = networkErrorForStatus(head.status);
        setError(code, statusErrorText(url(), head.status, head.reason));
        emit errorOccurred(code);
    }
    finish();
}

void FileUploadReply::connectionEnded()
{
    readAnswer();
    if (socket_ && !isFinished())
        answerCutOff();
}

// An HTTP answer without a stated length ends when the connection closes, so the reader decides
// whether this is a proper end or a loss.
void FileUploadReply::answerCutOff()
{
    reader_.endOfStream();
    if (reader_.state() == HttpResponseReader::State::Done) {
        answerComplete();
        return;
    }
    const NetworkFailure failure =
        socketFailure(QAbstractSocket::RemoteHostClosedError, url().host(), QString());
    fail(failure.code, failure.text);
}

void FileUploadReply::failConnection(QAbstractSocket::SocketError error)
{
    if (!socket_ || isFinished())
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    // A server that answers before it has read the whole body may close on the rest: its answer
    // counts, not the failed write.
    if (headSent_)
        readAvailable();
    // Reading may have completed the answer or failed the reply, and either settles it.
    if (!socket_ || isFinished())
        return;
    const NetworkFailure failure = socketFailure(error, url().host(), socket_->errorString());
    fail(failure.code, failure.text);
}

void FileUploadReply::fail(QNetworkReply::NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    dropSocket();
    setError(code, text);
    emit errorOccurred(code);
    finish();
}

// The guard lets finished() go out once, even when a handler of errorOccurred() aborts the reply
// from within fail(). The finished state is set before the signals, so a handler that reads past
// the end gets -1 from readData().
void FileUploadReply::finish()
{
    if (isFinished())
        return;
    dropSocket();
    reportProgress(true);
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

// Often runs inside one of the socket's own signals, hence the deferred deletion. Clearing socket_
// and disconnecting come before abort(), whose signals would otherwise re-enter this reply.
void FileUploadReply::dropSocket()
{
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void FileUploadReply::abort()
{
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void FileUploadReply::close()
{
    abort();
    QNetworkReply::close();
}

// The base class adds what QIODevice has already moved into its own read buffer.
qint64 FileUploadReply::bytesAvailable() const
{
    return answer_.size() + QNetworkReply::bytesAvailable();
}

qint64 FileUploadReply::readData(char* data, qint64 maxSize)
{
    // 0 says that more may come, -1 that the answer is over.
    if (answer_.isEmpty())
        return isFinished() ? -1 : 0;
    const int size = int(qMin<qint64>(maxSize, answer_.size()));
    std::memcpy(data, answer_.constData(), size_t(size));
    answer_.remove(0, size);
    return size;
}

// The flag outlives the socket, so the waiver also covers connections made after a redirect.
void FileUploadReply::ignoreSslErrors()
{
    ignoreAllSslErrors_ = true;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        tls->ignoreSslErrors();
}

// Replaces the earlier list; start() hands it to each later TLS socket as well.
void FileUploadReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    ignoredSslErrors_ = errors;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        tls->ignoreSslErrors(errors);
}

// While a TLS socket is in use its own configuration is returned, which carries the session's
// details such as the peer's certificate.
void FileUploadReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    configuration = tls ? tls->sslConfiguration() : sslConfiguration_;
}

// Takes effect with the next connection start() opens, not on one already under way.
void FileUploadReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    sslConfiguration_ = configuration;
}

}  // namespace framix::transfer
