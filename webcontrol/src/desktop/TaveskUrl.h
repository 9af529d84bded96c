// Links of the "tavesk" scheme point into the user's own folders.
#pragma once

#include <QString>
#include <QUrl>

namespace framix::desktop {

struct UserFolders
{
    QString documents;
    QString pictures;
    QString publications;
};

// The local path a decoded "tavesk" URL path stands for: /pictures/, /documents/ or
// /publications/ followed by a path below that folder, with "." and ".." resolved and
// backslashes taken as separators. Empty for any other path, and for one that leaves its folder.
QString taveskLocalPath(const QString& decodedPath, const UserFolders& folders);

// The file URL for a "tavesk" link; the bare "file:///" when the link names no path below one of
// the folders.
QUrl taveskFileUrl(const QUrl& link, const UserFolders& folders);

}  // namespace framix::desktop
