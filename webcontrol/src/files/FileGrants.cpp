/*
 * Turns the host's option texts into lists of resolved folders and decides whether a path may be
 * read or written. fileGrants builds the lists once per call, and missingGrant then compares an
 * already resolved path with them, private paths first. Both sides must be resolved the same way,
 * since the comparison works on path text, apart from the check for hard links.
 */
#include "files/FileGrants.h"

#include <QFileInfo>

#include "files/PagePaths.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace framix::files {

namespace {

QStringList resolvedFolders(const QString& option, const NamedFolders& folders, bool emptyMeansAll)
{
    QStringList entries = option.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& entry : entries)
        entry = entry.trimmed();
    // Blank entries go before the test for emptiness, so an option of " ; " counts as empty and
    // means "all" where that is allowed.
    entries.removeAll(QString());
    if (entries.isEmpty() && emptyMeansAll)
        entries << QStringLiteral("all");

    QStringList result;
    // "none" adds no path but does keep the list from being empty: "none" alone grants nothing,
    // while "none;documents" still grants the documents folder.
    for (const QString& entry : entries) {
        QStringList paths;
        if (entry == QLatin1String("all"))
            paths << QStringLiteral("/");
        else if (entry == QLatin1String("storage"))
            paths << folders.storage;
        else if (entry == QLatin1String("documents"))
            paths << folders.documents;
        else if (entry == QLatin1String("pictures"))
            paths << folders.pictures;
        else if (entry == QLatin1String("publications"))
            paths << folders.publications;
        else if (entry == QLatin1String("picked"))
            paths << folders.picked;
        else if (entry != QLatin1String("none"))
            paths << entry;
        for (const QString& path : paths) {
            // A relative entry, or a folder the machine does not have, grants nothing.
            const ResolvedPath resolved = resolvePagePath(path);
            if (resolved.refusal.isEmpty() && !result.contains(resolved.path))
                result << resolved.path;
        }
    }
    return result;
}

bool withinAny(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (isWithin(path, folder))
            return true;
    }
    return false;
}

bool sameFile(const QString& a, const QString& b)
{
#if defined(_WIN32)
    Q_UNUSED(a);
    Q_UNUSED(b);
    return false;
#else
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Device and inode together identify a file, so two names for it match. If either path cannot
    // be looked up, for instance because it does not exist yet, they count as different.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && S_ISREG(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

}  // namespace

FileGrants fileGrants(const GrantOptions& options, const NamedFolders& folders)
{
    // An empty private list must stay empty: read as "all", it would make every path private.
    return {resolvedFolders(options.read, folders, true),
            resolvedFolders(options.write, folders, true),
            resolvedFolders(options.privatePaths, folders, false)};
}

QString missingGrant(const FileGrants& grants, const QString& resolvedPath, Access access)
{
    // Private paths are tested before the grants, so even a write grant for "/" does not open
    // them.
    for (const QString& privatePath : grants.privatePaths) {
        if (isWithin(resolvedPath, privatePath) || sameFile(resolvedPath, privatePath))
            return QLatin1String(privateOption);
    }
    if (withinAny(resolvedPath, grants.write))
        return QString();
    if (access == Access::Read && withinAny(resolvedPath, grants.read))
        return QString();
    return QLatin1String(access == Access::Read ? readOption : writeOption);
}

}  // namespace framix::files
