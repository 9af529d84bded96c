#include "spellcheck/ReplyList.h"

namespace framix::spellcheck {

namespace {

void appendEscaped(QString& reply, const QString& item)
{
    for (const QChar c : item) {
        switch (c.unicode()) {
            case '"':
                reply += QLatin1String("\\\"");
                break;
            case '\\':
                reply += QLatin1String("\\\\");
                break;
            case '\n':
                reply += QLatin1String("\\n");
                break;
            case '\r':
                reply += QLatin1String("\\r");
                break;
            case '\t':
                reply += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    reply += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    reply += c;
        }
    }
}

}  // namespace

QString replyList(const QStringList& items)
{
    QString reply = QStringLiteral("[");
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            reply += QLatin1Char(',');
        reply += QLatin1Char('"');
        appendEscaped(reply, items[i]);
        reply += QLatin1Char('"');
    }
    reply += QLatin1Char(']');
    return reply;
}

}  // namespace framix::spellcheck
