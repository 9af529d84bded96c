/*
 * Pushes a file's written data to the disk with fsync, then swaps the file in by rename, which
 * POSIX makes atomic.
 */
#include <unistd.h>

#include <cstdio>

#include "transfer/ReplaceFile.h"

namespace framix::transfer {

bool flushToDisk(QFile& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

bool replaceFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace framix::transfer
