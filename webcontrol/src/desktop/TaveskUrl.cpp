#include "desktop/TaveskUrl.h"

namespace framix::desktop {

QString taveskLocalPath(const QString& decodedPath, const UserFolders& folders)
{
    const struct
    {
        const char* prefix;
        const QString& folder;
    } mapping[] = {
        {"/pictures/", folders.pictures},
        {"/documents/", folders.documents},
        {"/publications/", folders.publications},
    };
    for (const auto& entry : mapping) {
        const QLatin1String prefix(entry.prefix);
        if (decodedPath.startsWith(prefix))
            return entry.folder + QLatin1Char('/') + decodedPath.mid(prefix.size());
    }
    return QString();
}

QUrl taveskFileUrl(const QUrl& link, const UserFolders& folders)
{
    QString localPath = taveskLocalPath(link.path(), folders);
    // Folders of this platform begin with a slash already; "file:///" plus such a path would give
    // a URL with an empty first path segment.
    if (localPath.startsWith(QLatin1Char('/')))
        localPath.remove(0, 1);
    return QUrl::fromEncoded(QStringLiteral("file:///").append(localPath).toUtf8(),
                             QUrl::TolerantMode);
}

}  // namespace framix::desktop
