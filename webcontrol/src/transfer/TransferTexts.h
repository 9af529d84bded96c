// The texts the transfers hand to the script: error objects and reply chunks.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QString>

namespace framix::transfer {

// Most of a server's answer kept in an error text: enough for any error page's message, and
// escaped at once whatever the server sent.
constexpr int remoteMessageLimit = 8 * 1024;

// One line of JSON naming the network error code; the reply's description goes in when there is a
// reply, the collected reply text (quotes and line feeds replaced by entities, cut to the limit
// above on a character's boundary) when it is not empty. Both are escaped as JSON strings, so
// that whatever a server sent, the line parses.
QString networkErrorText(int code, bool haveReply, const QString& replyDescription,
                         const QByteArray& replyText);

// The bytes before the first zero byte: chunks and bodies are taken as C strings.
QByteArray cString(const QByteArray& bytes);

// Adds the script's custom headers as raw headers, names and values as UTF-8, by ascending name;
// the timeout options are the control's own and set the request's timeouts instead.
void addCustomHeaders(QNetworkRequest& request, const QMap<QString, QString>& headers);

}  // namespace framix::transfer
