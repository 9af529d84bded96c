// What a running storage transfer keeps of its request: the method decides which redirects may be
// followed, and an upload refused for a missing folder is sent once more after making it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace framix::transfer {

struct SyncRequest
{
    QByteArray method;
    QUrl location;  // where the request goes now, after the redirects followed so far
    int redirects = 0;
    QNetworkRequest request;
    QString localFile;
    QList<QUrl> remoteFolders;  // made in this order before the upload goes again
    bool mayRetry = false;      // the first attempt of a PUT
    bool foldersMissing = false;
};

// Whether a storage transfer follows a redirect: to the same scheme or to https only, and with a
// method other than GET only on 307 and 308, which keep the method and the body (the toolkit
// would turn the others into a GET and report the GET's success as the upload's).
bool mayFollowRedirect(const QByteArray& method, int status, const QUrl& from, const QUrl& to);

}  // namespace framix::transfer
