/*
 * Judges an HTTP exchange by its status code: what counts as success, what a redirect does to the
 * request method, and how a refusal is worded. The functions keep no state of their own. Both
 * redirect rules rest on keepsTheMethod(), so a change to it alters them together.
 */
#include "transfer/HttpOutcome.h"

namespace framix::transfer {

QString replyTextLimitDescription()
{
    return QStringLiteral("reply larger than the limit of %1 MB (%2 bytes), transfer stopped")
        .arg(replyTextLimit / (1024 * 1024))
        .arg(replyTextLimit);
}

void followSafeRedirects(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
}

namespace {

bool keepsTheMethod(const QByteArray& method)
{
    return method == "GET" || method == "HEAD";
}

}  // namespace

bool redirectLosesTheMethod(const QByteArray& method, int status)
{
    // A PUT answered 302 gives true, while a POST gives false although methodAfterRedirect() turns
    // it into a GET too.
    return (status == 301 || status == 302) && !keepsTheMethod(method) && method != "POST";
}

QByteArray methodAfterRedirect(const QByteArray& method, int status)
{
    if ((status == 301 || status == 302 || status == 303) && !keepsTheMethod(method))
        return QByteArrayLiteral("GET");
    return method;
}

QString refusedRedirectDescription(const QUrl& from, const QUrl& to, int status)
{
    // One arg() call fills all three places in a single pass, so a "%2" inside a URL is not taken
    // for a placeholder.
    return QStringLiteral(
               "Error transferring %1 - server replied with status %2, redirect to %3 "
               "not followed")
        .arg(from.toDisplayString(), QString::number(status), to.toDisplayString());
}

bool isSuccessStatus(const QVariant& status)
{
    // Must come before toInt(), which would turn a missing status into 0 and so into a failure.
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

QString statusDescription(const QUrl& url, int status, const QByteArray& reason)
{
    QString description = QStringLiteral("Error transferring %1 - server replied with status %2")
                              .arg(url.toDisplayString(), QString::number(status));
    if (!reason.isEmpty())
        description += QLatin1Char(' ') + QString::fromUtf8(reason);
    return description;
}

}  // namespace framix::transfer
