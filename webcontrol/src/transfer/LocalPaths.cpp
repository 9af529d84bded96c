/*
 * Follows a path component by component from the resolved root, putting each link's target in
 * place of the link, and stops at the first component that is missing or leads outside.
 */
#include "transfer/LocalPaths.h"

#include <QFileInfo>

namespace framix::transfer {

namespace {

bool isInside(const QString& path, const QString& root)
{
    // The added slash keeps siblings out: with root /data, /data/x matches but /data2/x does not.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

}  // namespace

LocalPathCheck checkLocalPath(const QString& root, const QStringList& segments)
{
    LocalPathCheck check;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return check;
    QString current = canonicalRoot;
    for (int i = 0; i < segments.size(); ++i) {
        const QString next = current + QLatin1Char('/') + segments[i];
        const QFileInfo info(next);
        if (info.isSymLink()) {
            // Of three segments, a link at i = 1 counts (2 < 3), one at i = 2 does not.
            check.throughLink |= i + 1 < segments.size();
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !isInside(target, canonicalRoot)) {
                check.leavesRoot = true;
                return check;
            }
            current = target;
        } else if (!info.exists()) {
            return check;
        } else {
            current = next;
        }
    }
    return check;
}

}  // namespace framix::transfer
