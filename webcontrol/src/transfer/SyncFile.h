// What the local file of a storage transfer is being used for, read from how it is open.
#pragma once

#include <QFile>

namespace framix::transfer {

// A download writes the ".partial" file; an upload reads the local file.
inline bool isDownload(const QFile& file)
{
    return (file.openMode() & QIODevice::ReadWrite) == QIODevice::WriteOnly;
}

inline bool isUpload(const QFile& file)
{
    return (file.openMode() & QIODevice::ReadWrite) == QIODevice::ReadOnly;
}

}  // namespace framix::transfer
