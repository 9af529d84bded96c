// File transfers between the local storage tree and a WebDAV storage service.
#include <cstdio>

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegExp>

#include "Framix.h"
#include "LocalStorage.h"
#include "SyncParameters.h"
#include "TransferTexts.h"

namespace {

void writeDiagnostic(const QByteArray& line)
{
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

bool openForWritingOnly(const QFile& file)
{
    return (file.openMode() & QIODevice::ReadWrite) == QIODevice::WriteOnly;
}

}  // namespace

void Framix::failSync(const QByteArray& diagnostic, const QByteArray& text)
{
    writeDiagnostic(diagnostic);
    replyText = text;
    remoteRequestError(QNetworkReply::UnknownNetworkError);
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
    const fmxtransfer::SyncParameters sync = fmxtransfer::syncParameters(parameters);
    const QList<fmxtransfer::SyncCheckFailure> failures = fmxtransfer::checkSyncParameters(sync);
    if (!failures.isEmpty()) {
        for (const fmxtransfer::SyncCheckFailure& failure : failures)
            writeDiagnostic(failure.diagnostic);
        failSync(QByteArray(), failures.last().replyText);
        return;
    }

    const QString storageRoot = storageLocation(QStringLiteral("DataLocation"));
    const fmxtransfer::StorageLayout layout = fmxtransfer::storageLayout(sync, storageRoot);
    // Without an absolute storage root the key folder would land at the top of the file system
    // or below whatever the current folder is.
    if (!QDir::isAbsolutePath(storageRoot) || !QDir().mkpath(layout.keyFolder)) {
        failSync("\ncannot create path:" + layout.keyFolder.toUtf8(),
                 "{\"error\":\"cannot create path\"}");
        return;
    }
    if (!sync.resourcePath.isEmpty() && !QDir().mkpath(layout.folder)) {
        failSync("\ncannot create path:" + layout.folder.toUtf8(),
                 "{\"error\":\"cannot create path\"}");
        return;
    }

    syncFile.close();
    syncFile.setFileName(layout.file);

    QNetworkRequest request(layout.remoteUrl);
    fmxtransfer::addCustomHeaders(request, optionHeaders);
    const bool local = sync.serviceHost == QLatin1String("localhost");
    const bool named = !sync.resourceName.isEmpty();
    QNetworkReply* reply = nullptr;

    if (method == "GET" || method == "POST" || method == "PUT") {
        if (!named) {
            failSync(QByteArray(),
                     "{\"error\":\"resource_name not set, required for " + method + "\"}");
            return;
        }
        if (method == "GET") {
            syncFile.setFileName(layout.partialFile);
            // Unbuffered, so that a failed write shows at once and not in a final flush that
            // nobody checks: a short file must never be renamed as complete.
            if (!syncFile.open(QIODevice::WriteOnly | QIODevice::Truncate |
                               QIODevice::Unbuffered)) {
                failSync("\nerror during open resource for writing: " + layout.partialFile.toUtf8(),
                         "{\"error\":\"error during open resource for writing\"}");
                return;
            }
            reply = networkManager->get(request);
        } else {
            if (!syncFile.open(QIODevice::ReadOnly)) {
                failSync("\nerror during open resource for reading: " + layout.file.toUtf8(),
                         "{\"error\":\"error during open resource for reading\"}");
                return;
            }
            // The body is read through a file of the reply's own: it lives exactly as long as the
            // reply, which may outlive the control (and with it syncFile) by a moment.
            auto* body = new QFile(layout.file);
            if (!body->open(QIODevice::ReadOnly)) {
                delete body;
                syncFile.close();
                failSync("\nerror during open resource for reading: " + layout.file.toUtf8(),
                         "{\"error\":\"error during open resource for reading\"}");
                return;
            }
            reply = method == "POST" ? networkManager->post(request, body)
                                     : networkManager->put(request, body);
            body->setParent(reply);
        }
    } else if (method == "DELETE") {
        if (local) {
            rmDirRecursive(QDir(layout.folder));
            remoteSyncFinished();
            return;
        }
        if (!named) {
            failSync(QByteArray(), "{\"error\":\"resource_name not set, required for DELETE\"}");
            return;
        }
        replyText = "{\"success\":\"removal complete\"}";
        reply = networkManager->deleteResource(request);
        syncFile.remove();
    } else if (method == "PROPFIND") {
        if (local) {
            replyText = fmxtransfer::localListing(layout.folder, storageRoot);
            remoteSyncFinished();
            return;
        }
        syncRequestBody = new QBuffer();
        syncRequestBody->setData(requestBody);
        syncRequestBody->open(QIODevice::ReadOnly);
        request.setRawHeader("Content-Type", "text/xml");
        reply = networkManager->sendCustomRequest(request, "PROPFIND", syncRequestBody);
        // Should the control go first, the reply takes the body with it.
        syncRequestBody->setParent(reply);
    }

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
    if ((syncFile.openMode() & QIODevice::ReadWrite) == QIODevice::ReadOnly)
        return;
    const QByteArray chunk = currentReply->readAll();
    if (!openForWritingOnly(syncFile)) {
        replyText.append(fmxtransfer::cString(chunk));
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
        const bool download = openForWritingOnly(syncFile);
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
    fmxtransfer::removeTree(folder);
}
