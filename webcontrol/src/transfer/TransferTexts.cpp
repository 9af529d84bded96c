/*
 * Builds the JSON error object for the script, cuts byte arrays at their first zero, and splits a
 * script's header map into request headers and timeouts.
 */
#include "transfer/TransferTexts.h"

#include "core/JsonText.h"
#include "transfer/TransferTimeouts.h"

namespace framix::transfer {

QString networkErrorText(int code, bool haveReply, const QString& replyDescription,
                         const QByteArray& replyText)
{
    QString text = QStringLiteral("{\"error\": \"network error %1\"").arg(code);
    if (haveReply)
        text += QStringLiteral(",\"message\":\"") + framix::core::jsonEscaped(replyDescription) +
                QLatin1Char('"');
    if (!replyText.isEmpty()) {
        // UTF-8 continuation bytes have the form 10xxxxxx. If the first byte left out is one, the
        // cut moves back to the character's start: for a three-byte character at 8190 to 8192,
        // kept goes from 8192 to 8190.
        int kept = qMin(replyText.size(), remoteMessageLimit);
        // A cut inside a character's bytes would leave a replacement character behind.
        while (kept < replyText.size() && kept > 0 && (uchar(replyText[kept]) & 0xc0) == 0x80)
            --kept;
        QString remote = QString::fromUtf8(replyText.constData(), kept);
        // Replaced before the escaping, so that the script meets the entities and not escaped
        // quotes.
        remote.replace(QLatin1Char('"'), QStringLiteral("&osi_quote;"));
        remote.replace(QLatin1Char('\n'), QStringLiteral("&osi_newline;"));
        text += QStringLiteral(",\"remote_message\":\"") + framix::core::jsonEscaped(remote) +
                QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

QByteArray cString(const QByteArray& bytes)
{
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

void addCustomHeaders(QNetworkRequest& request, const QMap<QString, QString>& headers)
{
    for (auto header = headers.cbegin(); header != headers.cend(); ++header) {
        if (!isTimeoutOption(header.key()))
            request.setRawHeader(header.key().toUtf8(), header.value().toUtf8());
    }
    // Runs without any timeout option too; the request then carries the defaults.
    setTransferTimeouts(request, transferTimeouts(headers));
}

}  // namespace framix::transfer
