/*
 * Puts the log text together piece by piece, leaving out a line number of 0 or less and an empty
 * source; for a dropped message the caller's string stays unchanged.
 */
#include "core/ConsoleLine.h"

namespace framix::core {

bool consoleLogLine(const QString& message, int lineNumber, const QString& sourceId, QString& line)
{
    if (message.startsWith(QStringLiteral("less:")))
        return false;
    line = QStringLiteral("[dbg] fmx:log ") + message;
    if (lineNumber > 0)
        line += QStringLiteral("\n      on line: ") + QString::number(lineNumber);
    if (!sourceId.isEmpty())
        line += QStringLiteral("\n      Source: ") + sourceId;
    return true;
}

}  // namespace framix::core
