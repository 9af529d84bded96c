// Where the control finds its page on disk.
#pragma once

#include <QByteArray>
#include <QString>

namespace framix::core {

// currentFolder, then the host's data root (absolute when it starts with "/", else below the
// current folder) with "/tavesk", then "/js/" and the page name. An empty data root adds nothing.
QString pageFilePath(const QString& currentFolder, const QByteArray& dataRootDir,
                     const QByteArray& pageName);

}  // namespace framix::core
