/*
 * Joins the path as text without looking at the disk: from /home/a, page p.html is js/p.html
 * there, root "data" gives /home/a/data/tavesk/js/p.html, and root "/srv" gives
 * /srv/tavesk/js/p.html.
 */
#include "core/PageLocation.h"

namespace framix::core {

QString pageFilePath(const QString& currentFolder, const QByteArray& dataRootDir,
                     const QByteArray& pageName)
{
    QString path = currentFolder;
    if (!dataRootDir.isEmpty()) {
        const QString root = QString::fromUtf8(dataRootDir);
        if (root.startsWith(QLatin1Char('/')))
            path = root;
        else
            path += QLatin1Char('/') + root;
        path += QStringLiteral("/tavesk");
    }
    return path + QStringLiteral("/js/") + QString::fromUtf8(pageName);
}

}  // namespace framix::core
