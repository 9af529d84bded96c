/*
 * Decides whether a path given by a page may be used: it is first resolved to where it really
 * leads, and that result, not the given text, is held against the grants. A refusal at either step
 * leaves the path empty, so callers can test the path alone.
 */
#include "files/PathCheck.h"

#include "files/PagePaths.h"

namespace framix::files {

PathCheck checkPagePath(const FileGrants& grants, const QString& given, Access access,
                        bool followLast)
{
    const ResolvedPath resolved = resolvePagePath(given, followLast);
    if (!resolved.refusal.isEmpty())
        return {QString(), QStringLiteral("bad path"), resolved.refusal};
    return checkResolvedPath(grants, resolved.path, access);
}

PathCheck checkResolvedPath(const FileGrants& grants, const QString& resolved, Access access)
{
    const QString missing = missingGrant(grants, resolved, access);
    if (missing.isEmpty())
        return {resolved, QString(), QString()};
    // The private case is tested before the access, so it reads the same for reading and writing.
    const QString why =
        missing == QLatin1String(privateOption) ? QStringLiteral("private to the host")
        : access == Access::Read ? QStringLiteral("outside the folders granted for reading")
                                 : QStringLiteral("outside the folders granted for writing");
    return {
        QString(), QStringLiteral("not granted"),
        resolved + QStringLiteral(": ") + why + QStringLiteral(" (") + missing + QLatin1Char(')')};
}

}  // namespace framix::files
