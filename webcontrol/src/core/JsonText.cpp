/*
 * Copies the text one UTF-16 unit at a time, replacing those that need an escape; a character
 * stored as a surrogate pair passes through unchanged.
 */
#include "core/JsonText.h"

namespace framix::core {

QString jsonEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        switch (code) {
            case u'"':
                escaped += QLatin1String("\\\"");
                break;
            case u'\\':
                escaped += QLatin1String("\\\\");
                break;
            case u'\n':
                escaped += QLatin1String("\\n");
                break;
            case u'\r':
                escaped += QLatin1String("\\r");
                break;
            case u'\t':
                escaped += QLatin1String("\\t");
                break;
            default:
                if (code < 0x20 || code == 0x2028 || code == 0x2029)
                    escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
                else
                    escaped += c;
        }
    }
    return escaped;
}

}  // namespace framix::core
