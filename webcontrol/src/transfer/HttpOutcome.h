// What makes a plain HTTP request a success for the script, and how far it may go to get one.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace framix::transfer {

// The most reply text, or raw bytes under the "binary" option, kept for the script. Past it the
// transfer is stopped: the whole reply is handed over as one text, so a bigger one would take the
// host's memory with it.
constexpr qint64 replyTextLimit = 64 * 1024 * 1024;

// What a reply may hold unread: the server waits while the reader has not taken it.
constexpr qint64 replyReadBuffer = 1024 * 1024;

// The error description that names the limit.
QString replyTextLimitDescription();

// Redirects are followed when they keep the scheme or move from http to https, at most five in a
// row.
constexpr int maximumRedirects = 5;
void followSafeRedirects(QNetworkRequest& request);

// The network library sends a GET after 301, 302 and 303 whatever the method was: fine for a POST
// (as every browser does) and after a 303 (its meaning), but a PUT or DELETE redirected by 301 or
// 302 would be lost on the way, the GET's answer taken for its own. 307 and 308 keep the method
// and send the body again.
bool redirectLosesTheMethod(const QByteArray& method, int status);

// The method the library sends to the redirect's target.
QByteArray methodAfterRedirect(const QByteArray& method, int status);

// The error description of a redirect that is not followed.
QString refusedRedirectDescription(const QUrl& from, const QUrl& to, int status);

// A final status of 2xx, or none at all (nothing came from a server), counts as success.
bool isSuccessStatus(const QVariant& status);

// The error description of a final status that is neither 2xx nor reported as an error by the
// network library (a redirect not followed, for one).
QString statusDescription(const QUrl& url, int status, const QByteArray& reason);

}  // namespace framix::transfer
