#include "transfer/TransferManager.h"

#include <QFile>
#include <QNetworkProxy>

#include "transfer/FileUploadReply.h"

namespace framix::transfer {

namespace {

// What the control's own upload does exactly as the library would: a file body, to a server that
// is reached without a proxy and asks for no credentials of the URL's, each redirect put to the
// caller. Anything else stays with the library.
bool carriedByTheControl(const QNetworkAccessManager& manager,
                         QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                         QIODevice* outgoingData)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    return (operation == QNetworkAccessManager::PutOperation ||
            operation == QNetworkAccessManager::PostOperation) &&
           qobject_cast<QFile*>(outgoingData) && outgoingData->isOpen() &&
           !outgoingData->isSequential() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           url.userInfo().isEmpty() &&
           request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() ==
               QNetworkRequest::UserVerifiedRedirectPolicy &&
           manager.proxy().type() == QNetworkProxy::DefaultProxy && !manager.proxyFactory() &&
           reachedDirectly(url);
}

}  // namespace

QNetworkReply* TransferManager::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    if (!carriedByTheControl(*this, operation, request, outgoingData))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    auto* reply = new FileUploadReply(
        operation, operation == PutOperation ? QByteArrayLiteral("PUT") : QByteArrayLiteral("POST"),
        request, outgoingData, this);
    if (autoDeleteReplies())
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

}  // namespace framix::transfer
