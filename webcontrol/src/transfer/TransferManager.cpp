#include "transfer/TransferManager.h"

#include <QSslConfiguration>

#include "transfer/CurlLibrary.h"
#include "transfer/CurlMulti.h"
#include "transfer/CurlReply.h"

namespace framix::transfer {

TransferManager::TransferManager(QObject* parent) : TransferManager(&CurlLibrary::system, parent) {}

TransferManager::TransferManager(CurlOpener openCurl, QObject* parent)
    : QNetworkAccessManager(parent), openCurl_(openCurl)
{
}

TransferManager::~TransferManager()
{
    // Replies leave the multi before it goes.
    qDeleteAll(findChildren<CurlReply*>(QString(), Qt::FindDirectChildrenOnly));
    delete multi_;
}

// The default configuration holds authorities only once some have been added to the system's
// (ssl/ca.pem); libcurl then gets the whole set, else it keeps the system's own.
QByteArray TransferManager::trustedAuthorities()
{
    const QList<QSslCertificate> authorities =
        QSslConfiguration::defaultConfiguration().caCertificates();
    if (authorities != authorities_) {
        authorities_ = authorities;
        authoritiesPem_.clear();
        for (const QSslCertificate& authority : authorities)
            authoritiesPem_ += authority.toPem();
    }
    return authoritiesPem_;
}

CurlMulti* TransferManager::multi()
{
    if (!multi_) {
        const CurlLibrary& curl = openCurl_();
        if (curl.isLoaded())
            multi_ = new CurlMulti(curl, this);
        else
            curlUnavailable_ = curl.errorString();
    }
    return multi_;
}

QNetworkReply* TransferManager::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    CurlSettings settings;
    settings.multi = multi();
    settings.unavailable = curlUnavailable_;
    settings.managerProxy = proxy();
    settings.cookieJar = cookieJar();
    // Also for http: a redirect may lead to https.
    settings.trustedAuthorities = trustedAuthorities();
    auto* reply = new CurlReply(settings, operation, request, outgoingData, this);
    if (autoDeleteReplies())
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

}  // namespace framix::transfer
