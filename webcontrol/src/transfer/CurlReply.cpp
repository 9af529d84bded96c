#include "transfer/CurlReply.h"

#include <cstring>

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslCertificate>

#include "transfer/HttpOutcome.h"
#include "transfer/ProxySettings.h"
#include "transfer/TlsEnd.h"

namespace framix::transfer {

namespace {

// Large pieces: the system calls cost nothing beside the copying, and they are no memory to
// speak of.
constexpr long receiveBufferSize = 256 * 1024;
constexpr long sendBufferSize = 512 * 1024;

// As the network library: progress at most every 100 ms, and at the end.
constexpr qint64 progressInterval = 100;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isToken(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

bool is(const QByteArray& name, const char* other)
{
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

// Fields that describe the connection or the body as the control sends them: a page's value
// would contradict what goes on the wire.
bool isControlsOwn(const QByteArray& name)
{
    return is(name, "Content-Length") || is(name, "Transfer-Encoding") || is(name, "Connection") ||
           is(name, "Expect") || is(name, "Keep-Alive") || is(name, "TE") || is(name, "Upgrade") ||
           is(name, "Trailer");
}

// What speaks for the page to one server only: it stays behind when a redirect leads elsewhere.
bool isForOneServer(const QByteArray& name)
{
    return is(name, "Authorization") || is(name, "Cookie") || is(name, "Host") ||
           is(name, "Proxy-Authorization");
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int port = a.scheme() == QLatin1String("https") ? 443 : 80;
    const int otherPort = b.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(port) == b.port(otherPort);
}

QByteArray verbOf(QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
{
    switch (operation) {
        case QNetworkAccessManager::HeadOperation:
            return QByteArrayLiteral("HEAD");
        case QNetworkAccessManager::GetOperation:
            return QByteArrayLiteral("GET");
        case QNetworkAccessManager::PutOperation:
            return QByteArrayLiteral("PUT");
        case QNetworkAccessManager::PostOperation:
            return QByteArrayLiteral("POST");
        case QNetworkAccessManager::DeleteOperation:
            return QByteArrayLiteral("DELETE");
        default:
            return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

}  // namespace

CurlReply::CurlReply(const CurlSettings& settings, QNetworkAccessManager::Operation operation,
                     const QNetworkRequest& request, QIODevice* body, QObject* parent)
    : QNetworkReply(parent),
      settings_(settings),
      verb_(verbOf(operation, request)),
      body_(body),
      timeouts_(requestTimeouts(request)),
      sslConfiguration_(request.sslConfiguration())
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    if (body_) {
        bodyStart_ = body_->pos();
        if (!body_->isSequential())
            bodySize_ = body_->size() - bodyStart_;
    }
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &CurlReply::checkIdle);
    connect(this, &QNetworkReply::redirectAllowed, this, [this] {
        redirectAllowed_ = true;
        if (awaitingRedirect_) {
            awaitingRedirect_ = false;
            startHop();
        }
    });
    // Like the library's, the reply starts once its creator has connected to it.
    QMetaObject::invokeMethod(this, &CurlReply::startHop, Qt::QueuedConnection);
}

CurlReply::~CurlReply()
{
    stopTransfer();
}

void CurlReply::stopTransfer()
{
    idleTimer_.stop();
    if (easy_) {
        if (settings_.multi)
            settings_.multi->remove(easy_);
        curl().easyCleanup(easy_);
        easy_ = nullptr;
    }
    if (headers_) {
        curl().slistFreeAll(headers_);
        headers_ = nullptr;
    }
}

void CurlReply::startHop()
{
    if (isFinished())
        return;
    if (!settings_.multi) {
        fail(QNetworkReply::UnknownNetworkError, settings_.unavailable);
        return;
    }
    const QString scheme = url().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(QNetworkReply::ProtocolUnknownError,
             QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
        return;
    }
    if (body_ && !body_->seek(bodyStart_)) {
        fail(QNetworkReply::UnknownNetworkError,
             QStringLiteral("Error reading from the file being sent"));
        return;
    }
    stopTransfer();
    head_ = ResponseHead();
    headsComplete_ = headsTaken_ = 0;
    tlsEnded_.reset();
    newData_ = sending_ = pausedForReader_ = false;
    failure_.reset();
    received_ = sent_ = 0;
    redirectAllowed_ = false;
    // Headers of an earlier hop are not this one's.
    for (const QByteArray& name : rawHeaderList())
        setRawHeader(name, QByteArray());

    easy_ = curl().easyInit();
    setOptions();
    sinceActivity_.start();
    if (timeouts_.idle > 0)
        idleTimer_.start(timeouts_.idle * 1000);
    settings_.multi->add(easy_, this);
}

void CurlReply::setOptions()
{
    CURL* easy = easy_;
    const auto setopt = curl().easySetopt;
    setopt(easy, CURLOPT_URL, url().toEncoded().constData());
    setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // As the network library speaks: HTTP/2 servers cut a stream they answered early, which curl
    // takes for a broken connection.
    setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    setopt(easy, CURLOPT_HEADERFUNCTION, &CurlReply::headerCallback);
    setopt(easy, CURLOPT_HEADERDATA, this);
    setopt(easy, CURLOPT_WRITEFUNCTION, &CurlReply::writeCallback);
    setopt(easy, CURLOPT_WRITEDATA, this);
    setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, sendBufferSize);
    setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts_.connect) * 1000);

    if (body_) {
        setopt(easy, CURLOPT_READFUNCTION, &CurlReply::readCallback);
        setopt(easy, CURLOPT_READDATA, this);
        setopt(easy, CURLOPT_SEEKFUNCTION, &CurlReply::seekCallback);
        setopt(easy, CURLOPT_SEEKDATA, this);
    }
    if (verb_ == "GET") {
        setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (verb_ == "HEAD") {
        setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb_ == "POST") {
        setopt(easy, CURLOPT_POST, 1L);
        if (body_)
            setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize_));
        else
            setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    } else {
        if (body_) {
            setopt(easy, CURLOPT_UPLOAD, 1L);
            setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodySize_));
        }
        if (verb_ != "PUT")
            setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.constData());
    }

    headers_ = requestHeaders();
    setopt(easy, CURLOPT_HTTPHEADER, headers_);
    // A page that asks for an encoding itself gets the bytes as they come; otherwise the reply
    // is decoded, as the network library does.
    if (request().hasRawHeader("Accept-Encoding"))
        setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    else
        setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

    const QNetworkProxy proxy = proxyFor(settings_.managerProxy, url());
    setopt(easy, CURLOPT_PROXY, curlProxyAddress(proxy).constData());
    if (!proxy.user().isEmpty()) {
        setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
        setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
        // Basic goes with the first request, so that an upload is not sent twice, or refused
        // half-way and sent again; a proxy that wants another scheme gets a second round.
        setopt(easy, CURLOPT_PROXYAUTH, proxyAuthNegotiated_ ? CURLAUTH_ANY : CURLAUTH_BASIC);
    }

    if (url().scheme() == QLatin1String("https")) {
        if (!settings_.trustedAuthorities.isEmpty()) {
            curl_blob authorities{const_cast<char*>(settings_.trustedAuthorities.constData()),
                                  size_t(settings_.trustedAuthorities.size()), CURL_BLOB_COPY};
            setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
        }
        setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &watchTlsEnd);
        if (ignoreAllSslErrors_) {
            // Checked by the control once connected, to tell the page what was waived. A
            // connection let through unchecked serves this transfer only.
            setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
            setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
            setopt(easy, CURLOPT_CERTINFO, 1L);
            setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
    }
}

struct curl_slist* CurlReply::requestHeaders() const
{
    const auto append = curl().slistAppend;
    struct curl_slist* list = nullptr;
    const QNetworkRequest sent = request();
    bool cookieGiven = false;
    for (const QByteArray& name : sent.rawHeaderList()) {
        const QByteArray value = sent.rawHeader(name);
        if (!isToken(name) || isControlsOwn(name) || isTimeoutOption(QString::fromLatin1(name)) ||
            value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        if (crossedOrigin_ && isForOneServer(name))
            continue;
        cookieGiven = cookieGiven || is(name, "Cookie");
        // An empty value would make curl leave the field out altogether.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        list = append(list, line.constData());
    }
    // Cookies do not follow a redirect to another server either, not even that server's own.
    if (!cookieGiven && !crossedOrigin_ && settings_.cookieJar) {
        QByteArray cookies;
        for (const QNetworkCookie& cookie : settings_.cookieJar->cookiesForUrl(url())) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookies.isEmpty())
            list = append(list, ("Cookie: " + cookies).constData());
    }
    // Some servers store an empty file when asked to confirm before the body.
    list = append(list, "Expect:");
    return list;
}

size_t CurlReply::headerCallback(char* data, size_t, size_t size, void* reply)
{
    auto* self = static_cast<CurlReply*>(reply);
    self->sinceActivity_.restart();
    const bool wasComplete = self->head_.complete();
    if (!self->head_.take(QByteArray::fromRawData(data, int(size)))) {
        self->failure_ = NetworkFailure{QNetworkReply::ProtocolFailure,
                                        QString::fromLatin1(self->head_.failure())};
        return 0;
    }
    if (!wasComplete && self->head_.complete()) {
        ++self->headsComplete_;
        // The connection may be gone by the time the transfer is done.
        curl_tlssessioninfo* session = nullptr;
        if (self->url().scheme() == QLatin1String("https") &&
            self->curl().easyGetinfo(self->easy_, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK)
            self->tlsEnded_ = tlsEndFlag(session);
        self->settings_.multi->markForReport(self);
    }
    return size;
}

size_t CurlReply::writeCallback(char* data, size_t, size_t size, void* reply)
{
    auto* self = static_cast<CurlReply*>(reply);
    self->sinceActivity_.restart();
    // The body of a redirect that is followed is not the resource's.
    if (self->isRedirect())
        return size;
    const qint64 limit = self->readBufferSize();
    const qint64 buffered = self->buffer_.size() - self->bufferStart_;
    if (limit > 0 && buffered > 0 && buffered + qint64(size) > limit) {
        self->pausedForReader_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (self->bufferStart_ > 0 && self->bufferStart_ == self->buffer_.size())
        self->emptyBuffer();
    self->buffer_.append(data, int(size));
    self->received_ += qint64(size);
    self->newData_ = true;
    self->settings_.multi->markForReport(self);
    return size;
}

size_t CurlReply::readCallback(char* data, size_t, size_t size, void* reply)
{
    auto* self = static_cast<CurlReply*>(reply);
    self->sinceActivity_.restart();
    const qint64 wanted =
        self->bodySize_ < 0 ? qint64(size) : qMin(qint64(size), self->bodySize_ - self->sent_);
    if (wanted == 0)
        return 0;
    const qint64 read = self->body_->read(data, wanted);
    if (read < 0 || (read == 0 && self->bodySize_ >= 0)) {
        // The file shrank while it was sent: the server would wait for the rest.
        self->failure_ = NetworkFailure{QNetworkReply::UnknownNetworkError,
                                        QStringLiteral("Error reading from the file being sent")};
        return CURL_READFUNC_ABORT;
    }
    self->sent_ += read;
    self->sending_ = true;
    self->settings_.multi->markForReport(self);
    return size_t(read);
}

int CurlReply::seekCallback(void* reply, curl_off_t offset, int origin)
{
    auto* self = static_cast<CurlReply*>(reply);
    if (origin != SEEK_SET || !self->body_->seek(self->bodyStart_ + offset))
        return CURL_SEEKFUNC_CANTSEEK;
    self->sent_ = offset;
    return CURL_SEEKFUNC_OK;
}

bool CurlReply::followsRedirects() const
{
    const QVariant policy = request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    return policy.isValid() && policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

bool CurlReply::isRedirect() const
{
    return head_.complete() && isRedirectStatus(head_.status()) && followsRedirects();
}

void CurlReply::report()
{
    if (isFinished())
        return;
    // An answer that an authentication round replaced is taken too, then the one after it.
    if (head_.complete() && headsTaken_ != headsComplete_) {
        headsTaken_ = headsComplete_;
        checkWaivedCertificate();
        if (isFinished())
            return;
        takeHead();
        if (isFinished())
            return;
    }
    if (newData_) {
        newData_ = false;
        emit readyRead();
        if (isFinished())
            return;
        reportProgress(false);
    }
    if (sending_) {
        sending_ = false;
        reportProgress(false);
    }
}

void CurlReply::takeHead()
{
    for (const auto& field : head_.fields())
        setRawHeader(field.first, head_.header(field.first));
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head_.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head_.reason()));
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute,
                 url().scheme() == QLatin1String("https"));
    if (settings_.cookieJar &&
        request()
                .attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic)
                .toInt() == QNetworkRequest::Automatic) {
        QList<QNetworkCookie> cookies;
        for (const auto& field : head_.fields()) {
            if (is(field.first, "Set-Cookie"))
                cookies += QNetworkCookie::parseCookies(field.second);
        }
        if (!cookies.isEmpty())
            settings_.cookieJar->setCookiesFromUrl(cookies, url());
    }
    emit metaDataChanged();
}

void CurlReply::checkWaivedCertificate()
{
    if (!ignoreAllSslErrors_ || certificateChecked_ || url().scheme() != QLatin1String("https"))
        return;
    certificateChecked_ = true;
    curl_certinfo* certificates = nullptr;
    if (curl().easyGetinfo(easy_, CURLINFO_CERTINFO, &certificates) != CURLE_OK || !certificates)
        return;
    QList<QSslCertificate> chain;
    for (int i = 0; i < certificates->num_of_certs; ++i) {
        for (curl_slist* field = certificates->certinfo[i]; field; field = field->next) {
            if (std::strncmp(field->data, "Cert:", 5) == 0)
                chain += QSslCertificate::fromData(QByteArray(field->data + 5), QSsl::Pem);
        }
    }
    const QList<QSslError> errors = chain.isEmpty()
                                        ? QList<QSslError>{QSslError(QSslError::NoPeerCertificate)}
                                        : QSslCertificate::verify(chain, url().host());
    if (!errors.isEmpty())
        emit sslErrors(errors);
}

void CurlReply::failTls(long verifyResult, const QString& detail)
{
    QList<QSslError::SslError> kinds = certificateErrors(verifyResult);
    if (kinds.isEmpty())
        kinds.append(detail.contains(QLatin1String("name"), Qt::CaseInsensitive)
                         ? QSslError::HostNameMismatch
                         : QSslError::UnspecifiedError);
    QList<QSslError> errors;
    for (const QSslError::SslError kind : kinds)
        errors.append(QSslError(kind));
    emit sslErrors(errors);
    if (isFinished())
        return;
    // Waived in the handler: the handshake failed before anything was sent, so the transfer
    // starts again, checked by the control instead.
    bool waived = ignoreAllSslErrors_;
    if (!waived && !ignoredSslErrors_.isEmpty()) {
        waived = true;
        for (const QSslError& error : errors) {
            bool listed = false;
            for (const QSslError& ignored : qAsConst(ignoredSslErrors_))
                listed = listed || ignored.error() == error.error();
            waived = waived && listed;
        }
    }
    if (waived) {
        ignoreAllSslErrors_ = true;
        certificateChecked_ = true;
        startHop();
        return;
    }
    fail(QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed"));
}

void CurlReply::transferDone(CURLcode result)
{
    if (!easy_ || isFinished()) {
        stopTransfer();
        return;
    }
    const QNetworkProxy proxy = proxyFor(settings_.managerProxy, url());
    CurlResult outcome;
    outcome.code = result;
    outcome.host = url().host();
    if (proxy.type() != QNetworkProxy::NoProxy)
        outcome.proxyHost = proxy.hostName();
    outcome.detail = QString::fromUtf8(errorText_);
    if (outcome.detail.isEmpty())
        outcome.detail = QString::fromUtf8(curl().easyStrerror(result));
    long verifyResult = 0;
    curl().easyGetinfo(easy_, CURLINFO_OS_ERRNO, &outcome.osError);
    curl().easyGetinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &outcome.connectStatus);
    curl().easyGetinfo(easy_, CURLINFO_PROXY_ERROR, &outcome.proxyError);
    curl().easyGetinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    // The multi has let the handle go already.
    curl().easyCleanup(easy_);
    easy_ = nullptr;
    stopTransfer();
    if (failure_) {
        fail(failure_->code, failure_->text);
        return;
    }
    const bool proxyRefused =
        outcome.connectStatus == 407 || (head_.complete() && head_.status() == 407);
    if (proxyRefused && !proxyAuthNegotiated_ && !outcome.proxyHost.isEmpty() &&
        !proxy.user().isEmpty()) {
        proxyAuthNegotiated_ = true;
        startHop();
        return;
    }
    if (result != CURLE_OK) {
        if (isTlsFailure(result)) {
            failTls(verifyResult, outcome.detail);
            return;
        }
        const NetworkFailure failure = curlFailure(outcome);
        fail(failure.code, failure.text);
        return;
    }
    // Only the server's closing alert tells the end of such a body from a cut.
    if (url().scheme() == QLatin1String("https") && head_.endsWithConnection(verb_ == "HEAD") &&
        !(tlsEnded_ && *tlsEnded_)) {
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
        return;
    }
    if (isRedirect()) {
        followRedirect();
        return;
    }
    if (head_.status() >= 400) {
        const QNetworkReply::NetworkError code = networkErrorForStatus(head_.status());
        setError(code, statusErrorText(url(), head_.status(), head_.reason()));
        emit errorOccurred(code);
        if (isFinished())
            return;
    }
    finish();
}

void CurlReply::followRedirect()
{
    const int status = head_.status();
    const QByteArray location = head_.header("Location");
    if (location.isEmpty()) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("Redirect without a location"));
        return;
    }
    QUrl target = QUrl::fromEncoded(location);
    if (!target.isValid())
        target = QUrl(QString::fromLatin1(location), QUrl::TolerantMode);
    target = url().resolved(target);
    setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
    if (++redirects_ > request().maximumRedirectsAllowed()) {
        fail(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(QNetworkReply::ProtocolUnknownError,
             QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
        return;
    }
    const int policy = request()
                           .attribute(QNetworkRequest::RedirectPolicyAttribute,
                                      QNetworkRequest::NoLessSafeRedirectPolicy)
                           .toInt();
    const bool lessSafe =
        url().scheme() == QLatin1String("https") && scheme == QLatin1String("http");
    if ((policy == QNetworkRequest::NoLessSafeRedirectPolicy && lessSafe) ||
        (policy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin(url(), target))) {
        fail(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    const QByteArray verb = methodAfterRedirect(verb_, status);
    if (verb != verb_) {
        verb_ = verb;
        body_ = nullptr;
        bodySize_ = -1;
        setOperation(verb == "GET" ? QNetworkAccessManager::GetOperation
                                   : QNetworkAccessManager::CustomOperation);
    }
    crossedOrigin_ = crossedOrigin_ || !sameOrigin(url(), target);
    setUrl(target);
    emit redirected(target);
    if (isFinished())
        return;
    if (policy == QNetworkRequest::UserVerifiedRedirectPolicy && !redirectAllowed_) {
        awaitingRedirect_ = true;
        return;
    }
    startHop();
}

void CurlReply::checkIdle()
{
    if (isFinished() || timeouts_.idle <= 0)
        return;
    const qint64 limit = qint64(timeouts_.idle) * 1000;
    curl_off_t connected = 0;
    if (easy_)
        curl().easyGetinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &connected);
    // Connecting has a time-out of its own.
    const qint64 idle = sinceActivity_.elapsed();
    if (easy_ && connected == 0) {
        idleTimer_.start(int(limit));
        return;
    }
    if (idle < limit) {
        idleTimer_.start(int(limit - idle));
        return;
    }
    fail(QNetworkReply::TimeoutError,
         QStringLiteral("No data received or sent for %1 s").arg(timeouts_.idle));
}

void CurlReply::fail(QNetworkReply::NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    stopTransfer();
    setError(code, text);
    emit errorOccurred(code);
    finish();
}

void CurlReply::finish()
{
    if (isFinished())
        return;
    stopTransfer();
    awaitingRedirect_ = false;
    reportProgress(true);
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void CurlReply::reportProgress(bool last)
{
    if (!last && progressClock_.isValid() && progressClock_.elapsed() < progressInterval)
        return;
    progressClock_.start();
    if (body_ && verb_ != "GET") {
        emit uploadProgress(sent_, bodySize_);
        if (!last || isFinished())
            return;
    }
    bool known = false;
    const qint64 length = head_.header("Content-Length").toLongLong(&known);
    emit downloadProgress(received_, known && !isRedirect() ? length : -1);
}

void CurlReply::abort()
{
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void CurlReply::close()
{
    abort();
    QNetworkReply::close();
}

// The buffer keeps its memory from one piece to the next: taking fresh memory from the system for
// every piece of a large download costs more than the transfer itself.
void CurlReply::emptyBuffer()
{
    buffer_.reserve(int(receiveBufferSize));
    buffer_.resize(0);
    bufferStart_ = 0;
}

qint64 CurlReply::bytesAvailable() const
{
    return buffer_.size() - bufferStart_ + QNetworkReply::bytesAvailable();
}

qint64 CurlReply::readData(char* data, qint64 maxSize)
{
    const int available = buffer_.size() - bufferStart_;
    if (available == 0)
        return isFinished() ? -1 : 0;
    const int size = int(qMin<qint64>(maxSize, available));
    std::memcpy(data, buffer_.constData() + bufferStart_, size_t(size));
    bufferStart_ += size;
    if (bufferStart_ == buffer_.size())
        emptyBuffer();
    // Room again: curl goes on once the reader has returned.
    if (pausedForReader_ && easy_) {
        pausedForReader_ = false;
        settings_.multi->resume(easy_);
    }
    return size;
}

void CurlReply::ignoreSslErrors()
{
    ignoreAllSslErrors_ = true;
}

void CurlReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    ignoredSslErrors_ = errors;
}

void CurlReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    configuration = sslConfiguration_;
}

void CurlReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    sslConfiguration_ = configuration;
}

}  // namespace framix::transfer
