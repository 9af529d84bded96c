// A reply of the control's network manager carried by libcurl: the same signals, attributes,
// redirect handshake, certificate waivers and errors as the network library's own replies, so
// that the control's handlers need not know who carries a transfer.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include "transfer/CurlMulti.h"
#include "transfer/NetworkErrors.h"
#include "transfer/ResponseHead.h"
#include "transfer/TransferTimeouts.h"

namespace framix::transfer {

// What a reply takes from its manager.
struct CurlSettings
{
    CurlMulti* multi = nullptr;  // null when libcurl cannot be used
    QString unavailable;         // why not, then
    QNetworkProxy managerProxy;
    QPointer<QNetworkCookieJar> cookieJar;
    QByteArray trustedAuthorities;  // PEM; empty for the TLS library's own set
};

class CurlReply : public QNetworkReply, private CurlTransfer
{
    Q_OBJECT

public:
    // `body`, when there is one, is read from its current position and must stay open while the
    // reply runs (a redirect or an authentication round sends it again).
    CurlReply(const CurlSettings& settings, QNetworkAccessManager::Operation operation,
              const QNetworkRequest& request, QIODevice* body, QObject* parent = nullptr);
    ~CurlReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    void ignoreSslErrors() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;

private:
    void report() override;
    void transferDone(CURLcode result) override;

    static size_t headerCallback(char* data, size_t, size_t size, void* reply);
    static size_t writeCallback(char* data, size_t, size_t size, void* reply);
    static size_t readCallback(char* data, size_t, size_t size, void* reply);
    static int seekCallback(void* reply, curl_off_t offset, int origin);

    const CurlLibrary& curl() const { return settings_.multi->library(); }
    void startHop();
    void setOptions();
    struct curl_slist* requestHeaders() const;
    bool followsRedirects() const;
    bool isRedirect() const;
    void takeHead();
    void checkWaivedCertificate();
    void failTls(long verifyResult, const QString& detail);
    void followRedirect();
    void stopTransfer();
    void checkIdle();
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void finish();
    void reportProgress(bool last);
    void emptyBuffer();

    CurlSettings settings_;
    QByteArray verb_;
    QIODevice* body_;
    qint64 bodyStart_ = 0;
    qint64 bodySize_ = -1;  // unknown for a sequential body
    TransferTimeouts timeouts_;

    CURL* easy_ = nullptr;
    struct curl_slist* headers_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    ResponseHead head_;
    int headsComplete_ = 0;
    int headsTaken_ = 0;
    std::shared_ptr<bool> tlsEnded_;
    bool newData_ = false;
    bool sending_ = false;
    bool pausedForReader_ = false;
    std::optional<NetworkFailure> failure_;  // found by a callback; ends the transfer
    qint64 received_ = 0;
    qint64 sent_ = 0;
    QByteArray buffer_;
    int bufferStart_ = 0;

    int redirects_ = 0;
    bool crossedOrigin_ = false;
    bool proxyAuthNegotiated_ = false;
    bool redirectAllowed_ = false;
    bool awaitingRedirect_ = false;

    bool ignoreAllSslErrors_ = false;
    QList<QSslError> ignoredSslErrors_;
    bool certificateChecked_ = false;
    QSslConfiguration sslConfiguration_;

    QElapsedTimer sinceActivity_;
    QTimer idleTimer_;
    QElapsedTimer progressClock_;
};

}  // namespace framix::transfer
