// File transfers between the local storage tree and a WebDAV storage service.
#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegExp>

#include "Framix.h"
#include "core/StandardError.h"
#include "transfer/LocalStorage.h"
#include "transfer/SyncFile.h"
#include "transfer/SyncParameters.h"
#include "transfer/TransferTexts.h"

namespace transfer = framix::transfer;

void Framix::failSync(const QByteArray& diagnostic, const QByteArray& text)
{
    framix::core::writeStandardError(diagnostic);
    replyText = text;
    reportTransferError(QNetworkReply::UnknownNetworkError);
}

void Framix::remoteSync(const QByteArray& method, const QByteArray&, const QByteArray& data,
                        const QByteArray&)
{
    prepareTransfer();
    requestBody = data;
    parseData(data);
    startSync(method);
    parameters.clear();
    requestBody.clear();
}

void Framix::startSync(const QByteArray& method)
{
    const transfer::SyncParameters sync = transfer::syncParameters(parameters);
    const QList<transfer::SyncCheckFailure> failures = transfer::checkSyncParameters(sync);
    if (!failures.isEmpty()) {
        for (const transfer::SyncCheckFailure& failure : failures)
            framix::core::writeStandardError(failure.diagnostic);
        failSync(QByteArray(), failures.last().replyText);
        return;
    }

    const QString storageRoot = storageLocation(QStringLiteral("DataLocation"));
    const transfer::StorageLayout layout = transfer::storageLayout(sync, storageRoot);
    if (!makeSyncFolders(sync, layout, storageRoot))
        return;
    syncFile.close();
    syncFile.setFileName(layout.file);

    QNetworkRequest request(layout.remoteUrl);
    transfer::addCustomHeaders(request, optionHeaders);
    const bool local = sync.serviceHost == QLatin1String("localhost");
    const bool named = !sync.resourceName.isEmpty();
    QNetworkReply* reply = nullptr;
    if (method == "GET" || method == "POST" || method == "PUT") {
        if (!named) {
            failSync(QByteArray(),
                     "{\"error\":\"resource_name not set, required for " + method + "\"}");
            return;
        }
        reply = method == "GET" ? startSyncDownload(request, layout)
                                : startSyncUpload(method, request, layout);
    } else if (method == "DELETE") {
        reply = startSyncRemoval(request, layout, local, named);
    } else if (method == "PROPFIND") {
        reply = startSyncListing(request, layout, storageRoot, local);
    }
    watchSyncReply(reply);
}

bool Framix::makeSyncFolders(const transfer::SyncParameters& sync,
                             const transfer::StorageLayout& layout, const QString& storageRoot)
{
    // Without an absolute storage root the key folder would land at the top of the file system
    // or below whatever the current folder is.
    if (!QDir::isAbsolutePath(storageRoot) || !QDir().mkpath(layout.keyFolder)) {
        failSync("\ncannot create path:" + layout.keyFolder.toUtf8(),
                 "{\"error\":\"cannot create path\"}");
        return false;
    }
    if (!sync.resourcePath.isEmpty() && !QDir().mkpath(layout.folder)) {
        failSync("\ncannot create path:" + layout.folder.toUtf8(),
                 "{\"error\":\"cannot create path\"}");
        return false;
    }
    return true;
}

QNetworkReply* Framix::startSyncDownload(const QNetworkRequest& request,
                                         const transfer::StorageLayout& layout)
{
    syncFile.setFileName(layout.partialFile);
    // Unbuffered, so that a failed write shows at once and not in a final flush that nobody
    // checks: a short file must never be renamed as complete.
    if (!syncFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        failSync("\nerror during open resource for writing: " + layout.partialFile.toUtf8(),
                 "{\"error\":\"error during open resource for writing\"}");
        return nullptr;
    }
    return networkManager->get(request);
}

QNetworkReply* Framix::startSyncUpload(const QByteArray& method, const QNetworkRequest& request,
                                       const transfer::StorageLayout& layout)
{
    const QByteArray failure = "\nerror during open resource for reading: " + layout.file.toUtf8();
    const QByteArray failureText = "{\"error\":\"error during open resource for reading\"}";
    if (!syncFile.open(QIODevice::ReadOnly)) {
        failSync(failure, failureText);
        return nullptr;
    }
    // The body is read through a file of the reply's own: it lives exactly as long as the reply,
    // which may outlive the control (and with it syncFile) by a moment.
    auto* body = new QFile(layout.file);
    if (!body->open(QIODevice::ReadOnly)) {
        delete body;
        syncFile.close();
        failSync(failure, failureText);
        return nullptr;
    }
    QNetworkReply* reply =
        method == "POST" ? networkManager->post(request, body) : networkManager->put(request, body);
    body->setParent(reply);
    return reply;
}

QNetworkReply* Framix::startSyncRemoval(const QNetworkRequest& request,
                                        const transfer::StorageLayout& layout, bool local,
                                        bool named)
{
    if (local) {
        rmDirRecursive(QDir(layout.folder));
        remoteSyncFinished();
        return nullptr;
    }
    if (!named) {
        failSync(QByteArray(), "{\"error\":\"resource_name not set, required for DELETE\"}");
        return nullptr;
    }
    replyText = "{\"success\":\"removal complete\"}";
    QNetworkReply* reply = networkManager->deleteResource(request);
    syncFile.remove();
    return reply;
}

QNetworkReply* Framix::startSyncListing(const QNetworkRequest& request,
                                        const transfer::StorageLayout& layout,
                                        const QString& storageRoot, bool local)
{
    if (local) {
        replyText = transfer::localListing(layout.folder, storageRoot);
        remoteSyncFinished();
        return nullptr;
    }
    syncRequestBody = new QBuffer();
    syncRequestBody->setData(requestBody);
    syncRequestBody->open(QIODevice::ReadOnly);
    QNetworkRequest listing(request);
    listing.setRawHeader("Content-Type", "text/xml");
    QNetworkReply* reply = networkManager->sendCustomRequest(listing, "PROPFIND", syncRequestBody);
    // Should the control go first, the reply takes the body with it.
    syncRequestBody->setParent(reply);
    return reply;
}

void Framix::watchSyncReply(QNetworkReply* reply)
{
    adoptReply(reply);
    if (!reply) {
        delete syncRequestBody;
        syncRequestBody = nullptr;
        return;
    }
    if (reply->isFinished()) {
        remoteSyncFinished();
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &Framix::remoteSyncFinished);
    connect(reply, &QNetworkReply::readyRead, this, &Framix::remoteSyncReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &Framix::remoteRequestError);
    connect(reply, &QNetworkReply::downloadProgress, this, &Framix::remoteRequestProgress);
    connect(reply, &QNetworkReply::uploadProgress, this, &Framix::remoteRequestProgress);
    connect(reply, &QNetworkReply::sslErrors, this, &Framix::remoteSslErrors);
}

void Framix::remoteSyncReadyRead()
{
    if (!currentReply)
        return;
    if (transfer::isUpload(syncFile))
        return;
    const QByteArray chunk = currentReply->readAll();
    if (!transfer::isDownload(syncFile)) {
        replyText.append(transfer::cString(chunk));
        return;
    }
    if (syncFile.write(chunk) != chunk.size()) {
        failSync("\nerror writing local file:" + syncFile.errorString().toUtf8(),
                 "{\"error\":\"error writing local file\"}");
        remoteSyncFinished();
    }
}

void Framix::remoteSyncFinished()
{
    if (syncRequestBody) {
        syncRequestBody->deleteLater();
        syncRequestBody = nullptr;
    }
    if (syncFile.isOpen()) {
        const bool download = transfer::isDownload(syncFile);
        syncFile.close();
        if (download) {
            QString finalName = syncFile.fileName();
            finalName.remove(QRegExp(QStringLiteral("\\.partial$"), Qt::CaseSensitive));
            if (QFile::exists(finalName))
                QFile::remove(finalName);
            if (!syncFile.rename(finalName)) {
                failSync("\nfailed to rename partial to resource-name",
                         "{\"message\":\"failed to rename partial on localhost\"}");
                return;
            }
        }
        replyText = "{\"success\":\"transfer complete\"}";
    }
    syncFile.close();
    deferSuccess(QString::fromUtf8(replyText));
    replyText.clear();
}

void Framix::rmDirRecursive(const QDir& folder)
{
    transfer::removeTree(folder);
}
