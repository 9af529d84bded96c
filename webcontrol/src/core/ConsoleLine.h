// The debug-log line for a message from the page's console.
#pragma once

#include <QString>

namespace framix::core {

// False when the message is not logged (the style compiler's own chatter, "less:..."); otherwise
// line holds "[dbg] fmx:log <message>" with the line number and source on continuation lines.
bool consoleLogLine(const QString& message, int lineNumber, const QString& sourceId, QString& line);

}  // namespace framix::core
