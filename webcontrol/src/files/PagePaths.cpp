#include "files/PagePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace framix::files {

namespace {

ResolvedPath refused(const QString& why)
{
    return {QString(), why};
}

// A piece that, once read as a URL would be, climbs or stays: a "%2e%2e" that some later reader
// decodes must not become a way out.
bool isDotPiece(const QString& segment)
{
    for (const QString& piece : segment.split(QLatin1Char('\\'))) {
        const QString decoded = QUrl::fromPercentEncoding(piece.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return true;
    }
    return false;
}

}  // namespace

ResolvedPath resolvePagePath(const QString& given, bool followLast)
{
    if (given.isEmpty())
        return refused(QStringLiteral("the path is empty"));
    // The file system reads names only up to a zero byte; a line break would forge log lines.
    if (given.contains(QChar(0)))
        return refused(QStringLiteral("the path holds a zero byte"));
    if (given.contains(QLatin1Char('\n')) || given.contains(QLatin1Char('\r')))
        return refused(QStringLiteral("the path holds a line break"));
    QString path = QDir::fromNativeSeparators(given);
    if (!QDir::isAbsolutePath(path))
        return refused(QStringLiteral("the path is not absolute"));

    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        if (isDotPiece(segment))
            return refused(QStringLiteral("the path holds a \".\" or \"..\" piece"));
    }
    return followLinks(path, followLast);
}

ResolvedPath followLinks(const QString& absolutePath, bool followLast)
{
    QStringList segments = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    // A drive ("C:") starts the walk on Windows; the root does elsewhere.
    if (!segments.isEmpty() && !absolutePath.startsWith(QLatin1Char('/')))
        current = segments.takeFirst();
    for (int i = 0; i < segments.size(); ++i) {
        const QString next = current + QLatin1Char('/') + segments[i];
        const QFileInfo info(next);
        const bool last = i + 1 == segments.size();
        if (info.isSymLink() && (followLast || !last)) {
            const QString target = info.canonicalFilePath();
            if (target.isEmpty())
                return refused(QStringLiteral("a link on the path leads nowhere: ") + next);
            current = target;
        } else if (!info.exists() && !info.isSymLink()) {
            current += QLatin1Char('/') + segments.mid(i).join(QLatin1Char('/'));
            break;
        } else {
            current = next;
        }
    }
    if (current.isEmpty())
        current = QStringLiteral("/");
    return {current, QString()};
}

ResolvedPath resolveBelow(const QString& folder, const QString& name)
{
    const ResolvedPath base = resolvePagePath(folder);
    if (!base.refusal.isEmpty())
        return base;
    ResolvedPath below = resolvePagePath(base.path + QLatin1Char('/') + name);
    if (below.refusal.isEmpty() && !isWithin(below.path, base.path))
        return refused(QStringLiteral("the name leads out of its folder: ") + name);
    return below;
}

bool isWithin(const QString& path, const QString& folder)
{
    // The root grant ("all") holds every path, a Windows drive's too.
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace framix::files
