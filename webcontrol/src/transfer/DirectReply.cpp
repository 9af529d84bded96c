#include "transfer/DirectReply.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <cstring>

#include "transfer/HttpRequestHead.h"
#include "transfer/NetworkErrors.h"
#include "transfer/ProxySettings.h"

namespace framix::transfer {

namespace {

// Read from the file and handed to the socket at a time: large enough that the system calls cost
// nothing beside the copying, small enough to be no memory to speak of.
constexpr qint64 pieceSize = 1024 * 1024;

// At most this much goes to the socket before the event loop has its turn.
constexpr qint64 burstSize = 8 * pieceSize;

// As the network library: progress at most every 100 ms, and at the end.
constexpr qint64 progressInterval = 100;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

DirectReply::DirectReply(QNetworkAccessManager::Operation operation, const QByteArray& verb,
                         const QNetworkRequest& request, QIODevice* body, QObject* parent)
    : QNetworkReply(parent), verb_(verb), body_(body), sslConfiguration_(request.sslConfiguration())
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    connect(this, &QNetworkReply::redirectAllowed, this, [this] { redirectAllowed_ = true; });
    // Like the library's, the reply starts once its creator has connected to it.
    QMetaObject::invokeMethod(this, &DirectReply::start, Qt::QueuedConnection);
}

void DirectReply::start()
{
    if (isFinished())
        return;
    const QUrl target = url();
    const bool tls = target.scheme() == QLatin1String("https");
    if (!tls && target.scheme() != QLatin1String("http")) {
        fail(QNetworkReply::ProtocolUnknownError,
             QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    if (proxyTypeFor(target) != QNetworkProxy::NoProxy) {
        fail(QNetworkReply::ProtocolFailure,
             QStringLiteral("Redirected transfer to %1 would need a proxy").arg(target.toString()));
        return;
    }
    if (body_ && (!body_->isOpen() || !body_->seek(0))) {
        fail(QNetworkReply::UnknownNetworkError,
             QStringLiteral("Error reading from the file being sent"));
        return;
    }
    bodySize_ = body_ ? body_->size() : 0;

    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (!tls) {
        socket_ = new QTcpSocket(this);
        watchSocket();
        connect(socket_, &QAbstractSocket::connected, this, &DirectReply::sendHead);
        // Unbuffered, an upload's pieces go from the file's buffer straight into the system's,
        // and a download takes from the system only what its reader has room for: the server
        // waits while the file has not taken what came.
        socket_->connectToHost(target.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
        return;
    }
    auto* socket = new QSslSocket(this);
    socket_ = socket;
    watchSocket();
    // Encrypted, the socket keeps what it decrypts: a bounded buffer makes the server wait. It is
    // smaller than what the reader takes at once, since only a read the buffer cannot fill alone
    // makes the socket decrypt more.
    if (isDownload())
        socket->setReadBufferSize(qMax<qint64>(64 * 1024, readLimit() / 4));
    connect(socket, &QSslSocket::encrypted, this, &DirectReply::sendHead);
    // Encrypted, the socket tells when its encrypted bytes have gone: room for the next piece.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &DirectReply::sendBody);
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [this, socket](const QList<QSslError>& errors) {
                emit sslErrors(errors);
                // Connecting forgets an earlier waiver of every error; only a waiver made here
                // counts.
                if (ignoreAllSslErrors_ && socket == socket_)
                    socket->ignoreSslErrors();
            });
    socket->setSslConfiguration(sslConfiguration_);
    socket->setPeerVerifyName(target.host());
    if (!ignoredSslErrors_.isEmpty())
        socket->ignoreSslErrors(ignoredSslErrors_);
    socket->connectToHostEncrypted(target.host(), port);
}

qint64 DirectReply::readLimit() const
{
    return readBufferSize() > 0 ? readBufferSize() : defaultReadBuffer;
}

void DirectReply::watchSocket()
{
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &DirectReply::failConnection);
    connect(socket_, &QAbstractSocket::disconnected, this, &DirectReply::connectionEnded);
    connect(socket_, &QIODevice::readyRead, this, &DirectReply::readAnswer);
    connect(socket_, &QIODevice::bytesWritten, this, &DirectReply::sendBody);
}

void DirectReply::sendHead()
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
    const QByteArray head = requestHead(verb_, url(), headers, body_ ? bodySize_ : -1);
    headSize_ = head.size();
    headSent_ = true;
    piece_.resize(int(qMin(pieceSize, bodySize_)));
    socket_->write(head);
    sendBody();
}

qint64 DirectReply::unsentBytes() const
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    return socket_->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void DirectReply::sendBody()
{
    if (!socket_ || !headSent_ || sendingLater_)
        return;
    // The event loop gets its turn between bursts even when the system takes everything at once.
    qint64 burst = burstSize;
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
        // Unbuffered, a failed write sets the error and says nothing.
        if (socket_->write(piece_.constData(), size) < 0) {
            failConnection(socket_->error());
            return;
        }
        queued_ += size;
        burst -= size;
    }
    reportProgress(false);
}

void DirectReply::reportProgress(bool last)
{
    if (!last && progressChoke_.isValid() && progressChoke_.elapsed() < progressInterval)
        return;
    progressChoke_.start();
    if (isDownload()) {
        const QByteArray length = reader_.head().header("Content-Length");
        emit downloadProgress(received_, length.isEmpty() ? -1 : length.toLongLong());
        return;
    }
    // What the socket still holds has not gone yet; the head goes first.
    const qint64 onTheWire = headSize_ + queued_ - (socket_ ? unsentBytes() : 0);
    emit uploadProgress(qBound<qint64>(0, onTheWire - headSize_, bodySize_), bodySize_);
}

void DirectReply::readAnswer()
{
    readAvailable();
    // An unbuffered socket finds the end of the connection while reading and says nothing; a
    // buffered one may still hold what came before it.
    if (socket_ && !isFinished() &&
        (connectionGone_ || socket_->state() == QAbstractSocket::UnconnectedState) &&
        socket_->bytesAvailable() == 0)
        answerCutOff();
}

void DirectReply::readAvailable()
{
    if (!socket_ || isFinished())
        return;
    const bool hadHead = reader_.headComplete();
    bool more = false;
    while (reader_.state() == HttpResponseReader::State::Head ||
           reader_.state() == HttpResponseReader::State::Body) {
        // A download takes from the socket only what its reader has room for; the rest waits in
        // the socket, and the server waits for the socket.
        const qint64 room = isDownload() ? readLimit() - answer_.size() : qint64(keptAnswerSize);
        const QByteArray data = room > 0 ? socket_->read(room) : QByteArray();
        if (data.isEmpty())
            break;
        QByteArray body;
        reader_.read(data, body);
        // The body of a redirect is not the resource: the library never hands it on either.
        if (isRedirect(reader_.head().status) && !reader_.head().header("Location").isEmpty())
            continue;
        received_ += body.size();
        const int kept = isDownload() ? body.size() : qMax(0, keptAnswerSize - answer_.size());
        if (kept > 0 && !body.isEmpty()) {
            answer_.append(body.left(kept));
            more = true;
        }
    }
    if (reader_.state() == HttpResponseReader::State::Failed) {
        fail(QNetworkReply::ProtocolFailure, QString::fromLatin1(reader_.failure()));
        return;
    }
    if (!hadHead && reader_.headComplete())
        takeHead();
    if (more) {
        emit readyRead();
        if (isFinished())
            return;
        reportProgress(false);
    }
    if (reader_.state() == HttpResponseReader::State::Done)
        answerComplete();
}

void DirectReply::takeHead()
{
    const HttpResponseHead& head = reader_.head();
    for (const auto& field : head.headers)
        setRawHeader(field.first, head.header(field.first));
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head.reason));
    emit metaDataChanged();
}

void DirectReply::readLater()
{
    if (readingLater_ || !socket_)
        return;
    readingLater_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readingLater_ = false;
            readAnswer();
        },
        Qt::QueuedConnection);
}

void DirectReply::answerComplete()
{
    dropSocket();
    const HttpResponseHead head = reader_.head();
    const QByteArray location = head.header("Location");
    if (isRedirect(head.status) && !location.isEmpty()) {
        QUrl target = QUrl(QString::fromUtf8(location));
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        target = url().resolved(target);
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
        setUrl(target);
        redirectAllowed_ = false;
        emit redirected(target);
        if (isFinished())
            return;
        if (redirectAllowed_) {
            // 307 and 308 ask for the same request again; those are the ones allowed an upload.
            reader_ = HttpResponseReader();
            answer_.clear();
            queued_ = received_ = headSize_ = 0;
            headSent_ = false;
            connectionGone_ = false;
            start();
            return;
        }
    }
    if (head.status >= 400) {
        const QNetworkReply::NetworkError code = networkErrorForStatus(head.status);
        setError(code, statusErrorText(url(), head.status, head.reason));
        emit errorOccurred(code);
    }
    finish();
}

void DirectReply::connectionEnded()
{
    connectionGone_ = true;
    readAnswer();
}

void DirectReply::answerCutOff()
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

void DirectReply::failConnection(QAbstractSocket::SocketError error)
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
    if (!socket_ || isFinished())
        return;
    const NetworkFailure failure = socketFailure(error, url().host(), socket_->errorString());
    fail(failure.code, failure.text);
}

void DirectReply::fail(QNetworkReply::NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    dropSocket();
    setError(code, text);
    emit errorOccurred(code);
    finish();
}

void DirectReply::finish()
{
    if (isFinished())
        return;
    dropSocket();
    reportProgress(true);
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void DirectReply::dropSocket()
{
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void DirectReply::abort()
{
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void DirectReply::close()
{
    abort();
    QNetworkReply::close();
}

qint64 DirectReply::bytesAvailable() const
{
    return answer_.size() + QNetworkReply::bytesAvailable();
}

qint64 DirectReply::readData(char* data, qint64 maxSize)
{
    if (answer_.isEmpty())
        return isFinished() ? -1 : 0;
    const int size = int(qMin<qint64>(maxSize, answer_.size()));
    std::memcpy(data, answer_.constData(), size_t(size));
    answer_.remove(0, size);
    // Room again: what waits in the socket comes next, once the reader has returned.
    if (isDownload())
        readLater();
    return size;
}

void DirectReply::ignoreSslErrors()
{
    ignoreAllSslErrors_ = true;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        tls->ignoreSslErrors();
}

void DirectReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    ignoredSslErrors_ = errors;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        tls->ignoreSslErrors(errors);
}

void DirectReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    configuration = tls ? tls->sslConfiguration() : sslConfiguration_;
}

void DirectReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    sslConfiguration_ = configuration;
}

}  // namespace framix::transfer
