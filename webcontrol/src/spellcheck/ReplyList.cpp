#include "spellcheck/ReplyList.h"

#include "core/JsonText.h"

namespace framix::spellcheck {

QString replyList(const QStringList& items)
{
    QString reply = QStringLiteral("[");
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            reply += QLatin1Char(',');
        reply += QLatin1Char('"');
        reply += framix::core::jsonEscaped(items[i]);
        reply += QLatin1Char('"');
    }
    reply += QLatin1Char(']');
    return reply;
}

}  // namespace framix::spellcheck
