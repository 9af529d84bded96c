#include "transfer/LocalStorage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace framix::transfer {

QString listingBasePath(const QString& folder, const QString& storageRoot)
{
    QString base = QDir(folder).absolutePath();
    if (!storageRoot.isEmpty())
        base.remove(storageRoot, Qt::CaseSensitive);
    return base;
}

QString listingHref(const QString& basePath, const QString& name, bool folder)
{
    QString href = basePath;
    if (name != QLatin1String(".")) {
        if (!basePath.isEmpty())
            href += QLatin1Char('/');
        href += name;
    }
    if (folder)
        href += QLatin1Char('/');
    return href;
}

QByteArray responseElement(const QString& href, const QString& modified, bool folder, qint64 size,
                           bool exists)
{
    QByteArray element = "<d:response><d:href>" + href.toUtf8() +
                         "</d:href><d:propstat><d:prop><d:getlastmodified xmlns:b=\"urn:uuid:" +
                         QUuid::createUuid().toByteArray(QUuid::WithoutBraces) +
                         "/\" b:dt=\"dateTime.rfc1123\">" + modified.toUtf8() +
                         "</d:getlastmodified>";
    if (folder)
        element += "<d:resourcetype><d:collection/></d:resourcetype>";
    else
        element += "<d:getcontentlength>" + QByteArray::number(size) +
                   "</d:getcontentlength><d:resourcetype></d:resourcetype>"
                   "<d:getcontenttype></d:getcontenttype>";
    element += "</d:prop>";
    element += exists ? "<d:status>HTTP/1.1 200 Ok</d:status>"
                      : "<d:status>HTTP/1.1 404 Not Found</d:status>";
    return element + "</d:propstat></d:response>";
}

QByteArray multistatusStart()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:a=\"urn:tavesk:storage\">");
}

QByteArray multistatusEnd()
{
    return QByteArrayLiteral("</d:multistatus>");
}

QByteArray localListing(const QString& folder, const QString& storageRoot)
{
    QByteArray document = multistatusStart();
    const QString base = listingBasePath(folder, storageRoot);
    for (const QFileInfo& entry : QDir(folder).entryInfoList()) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".."))
            continue;
        document += responseElement(listingHref(base, name, entry.isDir()),
                                    entry.lastModified().toString(Qt::TextDate), entry.isDir(),
                                    entry.size(), QFileInfo::exists(entry.absoluteFilePath()));
    }
    return document + multistatusEnd();
}

void removeTree(const QDir& folder)
{
    const QFileInfo self(folder.absolutePath());
    if (self.isSymLink()) {
        QFile::remove(self.absoluteFilePath());
        return;
    }
    for (const QFileInfo& entry : folder.entryInfoList()) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
        else if (entry.isDir())
            removeTree(QDir(entry.absoluteFilePath()));
        else
            QFile::remove(entry.absoluteFilePath());
    }
    const QString canonical = folder.canonicalPath();
    if (!canonical.isEmpty())
        QDir().rmdir(canonical);
}

}  // namespace framix::transfer
