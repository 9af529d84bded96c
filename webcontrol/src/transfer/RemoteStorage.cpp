/*
 * Builds the URLs of the remote storage from path segments, and holds the small decisions about
 * request bodies, missing folders and redirects.
 */
#include "transfer/RemoteStorage.h"

#include "transfer/SyncRequest.h"

namespace framix::transfer {

QStringList pathSegments(const QString& text)
{
    // Empty parts are dropped, so "/a//b/" gives just a and b.
    return text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QUrl remoteUrl(const QString& serviceHost, const QStringList& segments, bool folder)
{
    QUrl url(serviceHost, QUrl::TolerantMode);
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    path += '/';
    path += remoteRootFolder();
    for (const QString& segment : segments)
        path += '/' + QUrl::toPercentEncoding(segment);
    if (folder)
        path += '/';
    // The path is already encoded, and strict mode takes it as such: a folder named "100%" stays
    // "100%25".
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QList<QUrl> remoteFolders(const QString& serviceHost, const QStringList& folderSegments)
{
    QList<QUrl> folders;
    // The bound is inclusive: for a/b the list holds the root folder, a, and a/b, parents before
    // children.
    for (int depth = 0; depth <= folderSegments.size(); ++depth)
        folders.append(remoteUrl(serviceHost, folderSegments.mid(0, depth), true));
    return folders;
}

QByteArray listingRequestBody(const QByteArray& afterFormLine)
{
    // Only one line break is removed; further ones belong to the body.
    if (afterFormLine.startsWith("\r\n"))
        return afterFormLine.mid(2);
    if (afterFormLine.startsWith('\n'))
        return afterFormLine.mid(1);
    return afterFormLine;
}

bool isMissingFolderStatus(int status, bool cutOff)
{
    // Status 0 counts only together with cutOff.
    return status == 404 || status == 409 || status == 500 || (cutOff && status == 0);
}

bool mayFollowRedirect(const QByteArray& method, int status, const QUrl& from, const QUrl& to)
{
    // 307 and 308 repeat the request with its method, so a PUT may follow them but not a 302.
    const bool keepsMethod = status == 307 || status == 308;
    const bool redirect = keepsMethod || status == 301 || status == 302 || status == 303;
    if (!redirect || (method != "GET" && !keepsMethod) || !to.isValid())
        return false;
    const QString scheme = to.scheme().toLower();
    // Moving from http to https is allowed, from https to http is not.
    return scheme == from.scheme().toLower() || scheme == QLatin1String("https");
}

}  // namespace framix::transfer
