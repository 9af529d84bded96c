// File transfers between the local storage tree and a WebDAV storage service.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegExp>

#include "Framix.h"
#include "core/StandardError.h"
#include "transfer/HttpOutcome.h"
#include "transfer/LocalPaths.h"
#include "transfer/LocalStorage.h"
#include "transfer/RemoteStorage.h"
#include "transfer/ReplaceFile.h"
#include "transfer/SyncFile.h"
#include "transfer/SyncParameters.h"
#include "transfer/TransferTexts.h"

namespace transfer = framix::transfer;

namespace {

// Downloads hold at most this much in the reply; the rest waits in the network until the file has
// taken what came before.
constexpr qint64 downloadBufferSize = 1024 * 1024;

int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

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
    syncRequest = transfer::SyncRequest();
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
    const bool local = sync.serviceHost == QLatin1String("localhost");
    if (!staysInStorage(sync, storageRoot, local && method == "DELETE", !local))
        return;
    if (!makeSyncFolders(sync, layout, storageRoot))
        return;
    syncFile.close();
    syncFile.setFileName(layout.file);

    QNetworkRequest request(layout.remoteUrl);
    transfer::addCustomHeaders(request, optionHeaders);
    // A file is stored and fetched byte for byte, never as an encoding the server chose.
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are judged and counted one by one (syncReplyRedirected).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    syncRequest.method = method;
    syncRequest.location = layout.remoteUrl;
    const bool named = !sync.resourceName.isEmpty();
    QNetworkReply* reply = nullptr;
    if (method == "GET" || method == "POST" || method == "PUT") {
        if (!named) {
            failSync(QByteArray(),
                     "{\"error\":\"resource_name not set, required for " + method + "\"}");
            return;
        }
        if (method == "GET") {
            reply = startSyncDownload(request, layout);
        } else {
            syncRequest.request = request;
            syncRequest.localFile = layout.file;
            syncRequest.remoteFolders = layout.remoteFolders;
            syncRequest.mayRetry = method == "PUT";
            reply = startSyncUpload();
        }
    } else if (method == "DELETE") {
        reply = startSyncRemoval(request, layout, local, named);
    } else if (method == "PROPFIND") {
        reply = startSyncListing(request, layout, storageRoot, local);
    }
    watchSyncReply(reply);
}

bool Framix::staysInStorage(const transfer::SyncParameters& sync, const QString& storageRoot,
                            bool removing, bool withName)
{
    // Each level is walked with every link on it resolved; the first level that leads out of the
    // storage root names the parameter at fault. A removal goes through no link at all: it would
    // delete what the link points to instead of the link.
    const QStringList key = sync.serviceKey.split(QLatin1Char('/'));
    const QStringList folder = key + sync.resourcePath.split(QLatin1Char('/'));
    const QStringList file = folder + sync.resourceName.split(QLatin1Char('/'));
    const struct
    {
        QStringList segments;
        bool checked;
        const char* parameter;
    } levels[] = {{key, true, "service_key"},
                  {folder, true, "resource_path"},
                  {file, withName, "resource_name"}};
    for (const auto& level : levels) {
        if (!level.checked)
            continue;
        QStringList segments = level.segments;
        segments.removeAll(QString());
        const transfer::LocalPathCheck check = transfer::checkLocalPath(storageRoot, segments);
        if (check.leavesRoot || (removing && check.throughLink) ||
            !grantsStorage(storageRoot, segments)) {
            const QByteArray parameter(level.parameter);
            failSync("\n" + parameter + " bad format",
                     "{\"error\":\"" + parameter + " bad format\"}");
            return false;
        }
    }
    return true;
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
    // Whatever stands at the partial name goes first: opening a link planted there would write
    // through it, wherever it points.
    QFile::remove(layout.partialFile);
    // Unbuffered, so that a failed write shows at once and not in a final flush that nobody
    // checks: a short file must never be renamed as complete.
    if (!syncFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        failSync("\nerror during open resource for writing: " + layout.partialFile.toUtf8(),
                 "{\"error\":\"error during open resource for writing\"}");
        return nullptr;
    }
    QNetworkReply* reply = networkManager->get(request);
    reply->setReadBufferSize(downloadBufferSize);
    return reply;
}

QNetworkReply* Framix::startSyncUpload()
{
    syncRequest.location = syncRequest.request.url();
    syncRequest.redirects = 0;
    const QString& file = syncRequest.localFile;
    const QByteArray failure = "\nerror during open resource for reading: " + file.toUtf8();
    const QByteArray failureText = "{\"error\":\"error during open resource for reading\"}";
    if (!syncFile.isOpen() && !syncFile.open(QIODevice::ReadOnly)) {
        failSync(failure, failureText);
        return nullptr;
    }
    // The body is read through a file of the reply's own, a piece at a time as the socket takes
    // it: it lives exactly as long as the reply, which may outlive the control (and with it
    // syncFile) by a moment.
    auto* body = new QFile(file);
    if (!body->open(QIODevice::ReadOnly)) {
        delete body;
        syncFile.close();
        failSync(failure, failureText);
        return nullptr;
    }
    QNetworkReply* reply = syncRequest.method == "POST"
                               ? networkManager->post(syncRequest.request, body)
                               : networkManager->put(syncRequest.request, body);
    body->setParent(reply);
    return reply;
}

QNetworkReply* Framix::startSyncRemoval(const QNetworkRequest& request,
                                        const transfer::StorageLayout& layout, bool local,
                                        bool named)
{
    if (local) {
        rmDirRecursive(QDir(layout.folder));
        finishSync();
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
        finishSync();
        return nullptr;
    }
    syncRequestBody = new QBuffer();
    syncRequestBody->setData(transfer::listingRequestBody(requestBody));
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
        finishSyncReply(reply);
        return;
    }
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(transfer::replyReadBuffer);
    connect(reply, &QNetworkReply::finished, this, &Framix::remoteSyncFinished);
    connect(reply, &QNetworkReply::readyRead, this, &Framix::remoteSyncReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this,
            [this, reply](QNetworkReply::NetworkError error) { syncReplyError(reply, error); });
    connect(reply, &QNetworkReply::redirected, this,
            [this, reply](const QUrl& target) { syncReplyRedirected(reply, target); });
    connect(reply, &QNetworkReply::downloadProgress, this, &Framix::remoteRequestProgress);
    connect(reply, &QNetworkReply::uploadProgress, this, &Framix::remoteRequestProgress);
    connect(reply, &QNetworkReply::sslErrors, this, &Framix::remoteSslErrors);
}

void Framix::syncReplyError(QNetworkReply* reply, QNetworkReply::NetworkError error)
{
    if (reply != currentReply)
        return;
    if (syncRequest.mayRetry &&
        transfer::isMissingFolderStatus(httpStatus(reply),
                                        error == QNetworkReply::RemoteHostClosedError)) {
        syncRequest.foldersMissing = true;
        return;
    }
    reportTransferError(error);
}

void Framix::syncReplyRedirected(QNetworkReply* reply, const QUrl& target)
{
    if (reply != currentReply)
        return;
    const int status = httpStatus(reply);
    // The reply's own URL is the target already by now.
    if (++syncRequest.redirects <= transfer::maximumRedirects &&
        transfer::mayFollowRedirect(syncRequest.method, status, syncRequest.location, target)) {
        syncRequest.location = target;
        emit reply->redirectAllowed();
        return;
    }
    reportTransferError(QNetworkReply::UnknownContentError,
                        transfer::refusedRedirectDescription(syncRequest.location, target, status));
    finishSync();
    disconnect(reply, nullptr, this, nullptr);
    currentReply = nullptr;
    reply->abort();
}

void Framix::remoteSyncReadyRead()
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::readyRead)))
        return;
    const QByteArray& chunk = readPiece();
    // An upload's answer is of no use; it is taken only so that the server is not kept waiting.
    if (transfer::isUpload(syncFile))
        return;
    if (!transfer::isDownload(syncFile)) {
        replyText.append(transfer::cString(chunk));
        if (replyText.size() > transfer::replyTextLimit) {
            replyText.clear();
            stopRequest(QNetworkReply::UnknownNetworkError, transfer::replyTextLimitDescription(),
                        &Framix::finishSync);
        }
        return;
    }
    if (syncFile.write(chunk) != chunk.size()) {
        failSync("\nerror writing local file:" + syncFile.errorString().toUtf8(),
                 "{\"error\":\"error writing local file\"}");
        finishSync();
    }
}

void Framix::remoteSyncFinished()
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::finished)))
        return;
    finishSyncReply(currentReply);
}

void Framix::finishSyncReply(QNetworkReply* reply)
{
    if (syncRequest.foldersMissing) {
        syncRequest.foldersMissing = false;
        syncRequest.mayRetry = false;
        makeRemoteFolders();
        return;
    }
    // The toolkit reports 4xx and 5xx as errors; anything else that is not 2xx (a redirect that
    // could not be followed, an informational answer) is a failure all the same.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::NoError && !transfer::isSuccessStatus(status))
        reportTransferError(
            QNetworkReply::UnknownContentError,
            transfer::statusDescription(
                reply->url(), status.toInt(),
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
    finishSync();
}

void Framix::makeRemoteFolders()
{
    if (syncRequest.remoteFolders.isEmpty()) {
        watchSyncReply(startSyncUpload());
        return;
    }
    // Every folder is asked for in turn, whatever the answer to the one before: a folder that
    // exists may be answered 405, or refused to be made where it could not be anyway. The upload
    // that follows tells whether it worked.
    QNetworkRequest request(syncRequest.remoteFolders.takeFirst());
    transfer::addCustomHeaders(request, optionHeaders);
    QNetworkReply* reply = networkManager->sendCustomRequest(request, "MKCOL");
    adoptReply(reply);
    reply->setReadBufferSize(transfer::replyReadBuffer);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == currentReply)
            makeRemoteFolders();
    });
}

void Framix::finishSync()
{
    if (syncRequestBody) {
        syncRequestBody->deleteLater();
        syncRequestBody = nullptr;
    }
    if (syncFile.isOpen()) {
        const bool download = transfer::isDownload(syncFile);
        if (download && !transfer::flushToDisk(syncFile)) {
            failSync("\nerror writing local file:" + syncFile.errorString().toUtf8(),
                     "{\"error\":\"error writing local file\"}");
            syncFile.close();
            deferSuccess(QString());
            return;
        }
        syncFile.close();
        if (download) {
            QString finalName = syncFile.fileName();
            finalName.remove(QRegExp(QStringLiteral("\\.partial$"), Qt::CaseSensitive));
            // Renamed over the old file: at no moment is there neither, and a failed rename
            // leaves the old one.
            if (!transfer::replaceFile(syncFile.fileName(), finalName)) {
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
