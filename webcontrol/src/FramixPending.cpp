// Members whose behaviour is not part of this build yet. Each one says so: script-visible replies
// carry an error object, transfers report through ajaxError, the others write a debug line.
#include <QDir>

#include "Framix.h"

namespace {

QString unavailableReply(const char* member)
{
    return QStringLiteral("{\"error\":\"%1 is not available in this build\"}")
        .arg(QLatin1String(member));
}

void reportUnavailable(const char* member)
{
    qDebug("[dev] Framix::%s is not available in this build", member);
}

}  // namespace

// HTTP requests

void Framix::remoteRequest(const QByteArray&, const QByteArray&, const QByteArray&,
                           const QByteArray&)
{
    deferError(unavailableReply("remoteRequest"));
}

void Framix::remoteRequestError(QNetworkReply::NetworkError)
{
    reportUnavailable("remoteRequestError");
}

void Framix::remoteRequestFinished()
{
    reportUnavailable("remoteRequestFinished");
}

void Framix::remoteRequestProgress(qlonglong, qlonglong)
{
    reportUnavailable("remoteRequestProgress");
}

void Framix::remoteRequestReadyRead()
{
    reportUnavailable("remoteRequestReadyRead");
}

void Framix::remoteSslErrors(QList<QSslError>)
{
    reportUnavailable("remoteSslErrors");
}

// Storage transfers

void Framix::remoteSync(const QByteArray&, const QByteArray&, const QByteArray&, const QByteArray&)
{
    parameters.clear();
    requestBody.clear();
    deferError(unavailableReply("remoteSync"));
}

void Framix::remoteSyncFinished()
{
    reportUnavailable("remoteSyncFinished");
}

void Framix::remoteSyncReadyRead()
{
    reportUnavailable("remoteSyncReadyRead");
}

// Local storage emulation

void Framix::rmDirRecursive(const QDir&)
{
    reportUnavailable("rmDirRecursive");
}

// PDF, printing and clipboard

bool Framix::createPDF(QString, QString, QString)
{
    reportUnavailable("createPDF");
    return false;
}

void Framix::exportPDF()
{
    reportUnavailable("exportPDF");
}

void Framix::print()
{
    reportUnavailable("print");
}

void Framix::createClipboardData()
{
    reportUnavailable("createClipboardData");
}
