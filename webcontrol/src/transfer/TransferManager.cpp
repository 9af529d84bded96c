#include "transfer/TransferManager.h"

#include <QFile>
#include <QNetworkProxy>

#include "transfer/DirectReply.h"
#include "transfer/ProxySettings.h"

namespace framix::transfer {

namespace {

// What the control's own transfers do exactly as the library would: a download, or an upload of a
// file, to a server that is reached without a proxy and asks for no credentials of the URL's, each
// redirect put to the caller (as the storage transfers ask). Anything else stays with the library.
bool carriedByTheControl(const QNetworkAccessManager& manager,
                         QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                         QIODevice* outgoingData)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    const bool download = operation == QNetworkAccessManager::GetOperation && !outgoingData;
    const bool upload = (operation == QNetworkAccessManager::PutOperation ||
                         operation == QNetworkAccessManager::PostOperation) &&
                        qobject_cast<QFile*>(outgoingData) && outgoingData->isOpen() &&
                        !outgoingData->isSequential();
    return (download || upload) &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           url.userInfo().isEmpty() &&
           request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() ==
               QNetworkRequest::UserVerifiedRedirectPolicy &&
           manager.proxy().type() == QNetworkProxy::DefaultProxy && !manager.proxyFactory() &&
           proxyTypeFor(url) == QNetworkProxy::NoProxy;
}

}  // namespace

QNetworkReply* TransferManager::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    if (!carriedByTheControl(*this, operation, request, outgoingData))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    const QByteArray verb = operation == GetOperation   ? QByteArrayLiteral("GET")
                            : operation == PutOperation ? QByteArrayLiteral("PUT")
                                                        : QByteArrayLiteral("POST");
    auto* reply = new DirectReply(operation, verb, request, outgoingData, this);
    if (autoDeleteReplies())
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

}  // namespace framix::transfer
