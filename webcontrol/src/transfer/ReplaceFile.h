// Putting a finished download in place of the old file in one step: the data is on the disk
// first, then the new file is renamed over the old one, so that there is never a moment with
// neither, and a failed rename leaves the old file as it was.
#pragma once

#include <QFile>
#include <QString>

namespace framix::transfer {

// Flushes what `file` has written through to the disk.
bool flushToDisk(QFile& file);

// Renames `from` to `to`, replacing whatever stands there (a link is replaced, not followed).
bool replaceFile(const QString& from, const QString& to);

}  // namespace framix::transfer
