#include "desktop/TaveskUrl.h"

#include <QStringList>

namespace framix::desktop {

namespace {

// The path below a folder that `relative` names, with "." and ".." resolved and backslashes
// taken as separators (they are on Windows). Empty, with `inside` false, when the path climbs
// above the folder or holds a zero byte.
QString resolveBelow(const QString& relative, bool& inside)
{
    inside = false;
    if (relative.contains(QChar(0)))
        return QString();
    QString path = relative;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (kept.isEmpty())
                return QString();
            kept.removeLast();
            continue;
        }
        kept << segment;
    }
    inside = true;
    QString resolved = kept.join(QLatin1Char('/'));
    if (!resolved.isEmpty() && path.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved;
}

}  // namespace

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
        if (!decodedPath.startsWith(prefix))
            continue;
        bool inside = false;
        const QString below = resolveBelow(decodedPath.mid(prefix.size()), inside);
        // Without its folder the link would name a path from the root.
        if (!inside || entry.folder.isEmpty())
            return QString();
        return entry.folder + QLatin1Char('/') + below;
    }
    return QString();
}

QUrl taveskFileUrl(const QUrl& link, const UserFolders& folders)
{
    const QString localPath = taveskLocalPath(link.path(), folders);
    if (localPath.isEmpty())
        return QUrl(QStringLiteral("file:///"));
    // Every character of the path is taken literally: read as URL text, a "%2e%2e" in a file
    // name would become ".." again and a "#" would cut the path.
    return QUrl::fromLocalFile(localPath);
}

}  // namespace framix::desktop
