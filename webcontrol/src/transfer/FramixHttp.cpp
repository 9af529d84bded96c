// HTTP requests of the script, and what every transfer shares: preparation, errors, SSL, progress.
#include <climits>

#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "Framix.h"
#include "request/DebugOutput.h"
#include "transfer/HttpOutcome.h"
#include "transfer/ProxySettings.h"
#include "transfer/SyncFile.h"
#include "transfer/TransferManager.h"
#include "transfer/TransferTexts.h"

namespace {

// Adds the authorities of ssl/ca.pem to the default set. The set is only replaced when something
// is new, so repeated transfers do not grow it; the system's roots stay trusted alongside.
// Connections kept open verify with the authorities they started with, but the transfers only
// reuse a connection made with the same set.
void trustCertificateFile()
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
        QStringLiteral("ssl/ca.pem"), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> trusted = configuration.caCertificates();
    if (trusted.isEmpty())
        trusted = QSslConfiguration::systemCaCertificates();
    bool added = false;
    for (const QSslCertificate& certificate : certificates) {
        if (!trusted.contains(certificate)) {
            trusted.append(certificate);
            added = true;
        }
    }
    if (!added)
        return;
    configuration.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace

void Framix::prepareTransfer()
{
    cancelRunningTransfer();
    const framix::transfer::ProxySettings proxy = framix::transfer::proxySettingsFromEnvironment();
    if (proxy.kind == framix::transfer::ProxySettings::Kind::System)
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    else
        QNetworkProxy::setApplicationProxy(framix::transfer::applicationProxy(proxy));

    if (!networkManager) {
        networkManager = new framix::transfer::TransferManager();
        // Finished replies go away on their own; the manager goes when the control has gone, once
        // no reply can call into it any more.
        networkManager->setAutoDeleteReplies(true);
        QNetworkAccessManager* manager = networkManager;
        connect(this, &QObject::destroyed, manager, &QObject::deleteLater);
    }
    currentReply = nullptr;
    replyText.clear();
    replyBytes.clear();
    trustCertificateFile();
}

// One transfer at a time: the state of a transfer still running would mix with the new one's (its
// data in the new reply text, its end renaming the new download). It is stopped instead and ends
// for the script as any failed transfer does, with an error and an empty success; a partial
// download of it goes away with it.
void Framix::cancelRunningTransfer()
{
    if (!currentReply || !currentReply->isRunning())
        return;
    QNetworkReply* running = currentReply;
    disconnect(running, nullptr, this, nullptr);
    running->abort();
    reportTransferError(QNetworkReply::OperationCanceledError);
    deferSuccess(QString());
}

bool Framix::calledByRunningReply(const QMetaMethod& signal) const
{
    return currentReply && sender() == currentReply && senderSignalIndex() == signal.methodIndex();
}

void Framix::adoptReply(QNetworkReply* reply)
{
    currentReply = reply;
    if (!reply)
        return;
    // The handlers are script-visible and may be called at any time; never leave them a reply
    // that has been deleted.
    connect(reply, &QObject::destroyed, this, [this, reply] {
        if (currentReply == reply)
            currentReply = nullptr;
    });
    if (optionNoCertificateCheck)
        reply->ignoreSslErrors();
}

void Framix::remoteRequest(const QByteArray& method, const QByteArray& url, const QByteArray& data,
                           const QByteArray&)
{
    const QUrl target(QString::fromUtf8(url), QUrl::TolerantMode);
    prepareTransfer();

    QNetworkRequest request(target);
    framix::transfer::addCustomHeaders(request, optionHeaders);
    framix::transfer::followSafeRedirects(request);
    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = networkManager->get(request);
    } else if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = networkManager->post(request, framix::transfer::cString(data));
    } else if (method == "PUT") {
        reply = networkManager->put(request, framix::transfer::cString(data));
    } else if (method == "DELETE") {
        reply = networkManager->deleteResource(request);
    }
    adoptReply(reply);
    if (!reply)
        return;
    // The server waits while this much is unread, so a server faster than the GUI thread fills no
    // memory.
    reply->setReadBufferSize(framix::transfer::replyReadBuffer);
    connect(reply, &QNetworkReply::finished, this, &Framix::remoteRequestFinished);
    connect(reply, &QNetworkReply::readyRead, this, &Framix::remoteRequestReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &Framix::remoteRequestError);
    connect(reply, &QNetworkReply::downloadProgress, this, &Framix::remoteRequestProgress);
    connect(reply, &QNetworkReply::sslErrors, this, &Framix::remoteSslErrors);
    // The library has set off for the new place when it tells; a request that would arrive there
    // as another method is stopped (a GET may still reach the server, which changes nothing).
    connect(reply, &QNetworkReply::redirected, this,
            [this, reply, sent = method, at = target](const QUrl& next) mutable {
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (framix::transfer::redirectLosesTheMethod(sent, status)) {
                    stopRequest(QNetworkReply::UnknownContentError,
                                framix::transfer::refusedRedirectDescription(at, next, status));
                    return;
                }
                sent = framix::transfer::methodAfterRedirect(sent, status);
                at = next;
            });
}

void Framix::remoteRequestReadyRead()
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::readyRead)))
        return;
    // A length announced past the limit is refused before its data is taken in.
    const qint64 announced =
        currentReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    QByteArray& kept = optionBinary ? replyBytes : replyText;
    if (announced > framix::transfer::replyTextLimit) {
        dropReplyText();
        return;
    }
    const QByteArray& chunk = readPiece();
    kept.append(optionBinary ? chunk : framix::transfer::cString(chunk));
    if (kept.size() > framix::transfer::replyTextLimit)
        dropReplyText();
}

const QByteArray& Framix::readPiece()
{
    // A fresh array for every piece of a large download costs more than the transfer itself.
    const int available = int(qMin<qint64>(currentReply->bytesAvailable(), INT_MAX / 2));
    transferPiece_.reserve(available);
    transferPiece_.resize(available);
    const qint64 read = currentReply->read(transferPiece_.data(), available);
    transferPiece_.resize(int(qMax<qint64>(read, 0)));
    return transferPiece_;
}

void Framix::dropReplyText()
{
    replyText.clear();
    replyBytes.clear();
    stopRequest(QNetworkReply::UnknownNetworkError, framix::transfer::replyTextLimitDescription());
}

// The running request is cut off: the script gets the error and, as after any failure, the
// finishing step's result.
void Framix::stopRequest(int code, const QString& description, void (Framix::*finishing)())
{
    QNetworkReply* reply = currentReply;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    currentReply = nullptr;
    reportTransferError(code, description);
    (this->*finishing)();
}

void Framix::remoteRequestProgress(qlonglong bytes_received, qlonglong bytes_total)
{
    // A page's progress handler runs inside this emission, where the reply still counts as the
    // caller: calling this slot again from there must not loop.
    if (reportingProgress_)
        return;
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::downloadProgress)) &&
        !calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::uploadProgress)))
        return;
    const QScopedValueRollback<bool> reporting(reportingProgress_, true);
    emit ajaxProgress(bytes_received, bytes_total);
}

void Framix::remoteRequestFinished()
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::finished)))
        return;
    finishRequest();
}

void Framix::finishRequest()
{
    // The network library reports 4xx and 5xx itself; a final status that it lets pass without
    // being 2xx (a redirect that was not followed) must not read as success either.
    if (currentReply && currentReply->isFinished() &&
        currentReply->error() == QNetworkReply::NoError) {
        const QVariant status = currentReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!framix::transfer::isSuccessStatus(status))
            reportTransferError(
                QNetworkReply::UnknownContentError,
                framix::transfer::statusDescription(
                    currentReply->url(), status.toInt(),
                    currentReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                        .toByteArray()));
    }
    const QString result =
        optionBinary ? QString::fromLatin1(replyBytes.toBase64()) : QString::fromUtf8(replyText);
    deferSuccess(result);
    if (debug)
        framix::request::writeDebugFile(framix::request::resultFileName(), replyText,
                                        framix::request::DebugFileMode::Replace);
    replyText.clear();
}

void Framix::remoteRequestError(QNetworkReply::NetworkError network_error)
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::errorOccurred)))
        return;
    reportTransferError(network_error);
}

void Framix::reportTransferError(int code, const std::optional<QString>& description)
{
    if (code == QNetworkReply::NoError)
        return;
    const bool described = description || currentReply;
    const QString text = framix::transfer::networkErrorText(
        code, described,
        description ? *description : (currentReply ? currentReply->errorString() : QString()),
        replyText);
    if (syncFile.isOpen()) {
        const bool download = framix::transfer::isDownload(syncFile);
        syncFile.close();
        if (download)
            syncFile.remove();
    }
    deferError(text);
    if (debug)
        framix::request::writeDebugFile(framix::request::resultFileName(), text.toUtf8(),
                                        framix::request::DebugFileMode::Replace);
    replyText.clear();
}

void Framix::remoteSslErrors(QList<QSslError> ssl_errors)
{
    if (!calledByRunningReply(QMetaMethod::fromSignal(&QNetworkReply::sslErrors)))
        return;
    replyText.append("SSL-error:\n");
    for (const QSslError& error : ssl_errors)
        replyText.append(error.errorString().toUtf8() + '\n');
    if (debug)
        qDebug("[dbg] %s", replyText.constData());
    finishRequest();
}
