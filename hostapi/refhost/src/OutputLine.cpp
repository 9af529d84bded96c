/*
 * Turns a message into a single output line from which the exact text can be recovered.
 */
#include "OutputLine.h"

namespace refhost {

QString messageLine(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Doubling the backslash keeps a typed backslash and "n" distinct from a real line feed.
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else
            escaped += c;
    }
    return QStringLiteral("message: ") + escaped;
}

}  // namespace refhost
