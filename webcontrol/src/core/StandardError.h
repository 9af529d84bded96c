// Lines for the standard error stream, where the storage transfers and the PDF writer report.
#pragma once

#include <QByteArray>

namespace framix::core {

// Written and flushed at once, so the line is out even if the host ends right after.
void writeStandardError(const QByteArray& line);

}  // namespace framix::core
