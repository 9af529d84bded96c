// Where a file the page names may be written.
#pragma once

#include <QString>

namespace framix::output {

// True for an existing regular file (also through a symbolic link) and for a name that does not
// exist yet in an existing folder, which is then created empty. False for a FIFO, a device, a
// socket, a folder, a name holding a zero byte, and anything that cannot be opened for writing.
// Never waits: a FIFO without a reader does not block the check.
bool claimOutputFile(const QString& path);

}  // namespace framix::output
