/*
 * Reads two timeout options from a header map and carries them on a request as custom attributes.
 * One function stores both values and another reads them back, falling back to the struct's
 * defaults for an absent attribute.
 */
#include "transfer/TransferTimeouts.h"

namespace framix::transfer {

const char connectTimeoutOption[] = "Fmx-Connect-Timeout";
const char idleTimeoutOption[] = "Fmx-Idle-Timeout";

namespace {

// Qt leaves the attributes from User up to applications; the two numbers must differ from any
// other such attribute in use.
constexpr auto connectAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4601);
constexpr auto idleAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4602);
constexpr int longestTimeout = 24 * 60 * 60;

// Leaves seconds unchanged unless the whole text is accepted. The digit loop is needed because
// toInt also takes a sign and surrounding blanks: "+5" and " 5" stop there, an empty text fails in
// toInt, and 86401 is one over the limit.
void takeSeconds(const QString& text, int& seconds)
{
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return;
    }
    bool parsed = false;
    const int value = text.toInt(&parsed, 10);
    if (parsed && value >= 0 && value <= longestTimeout)
        seconds = value;
}

}  // namespace

bool isTimeoutOption(const QString& name)
{
    return name.compare(QLatin1String(connectTimeoutOption), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(idleTimeoutOption), Qt::CaseInsensitive) == 0;
}

TransferTimeouts transferTimeouts(const QMap<QString, QString>& headerOptions)
{
    TransferTimeouts timeouts;
    // The map's keys differ by case, so two spellings of one option can both be present; the last
    // valid one in key order wins.
    for (auto option = headerOptions.cbegin(); option != headerOptions.cend(); ++option) {
        if (option.key().compare(QLatin1String(connectTimeoutOption), Qt::CaseInsensitive) == 0)
            takeSeconds(option.value(), timeouts.connect);
        else if (option.key().compare(QLatin1String(idleTimeoutOption), Qt::CaseInsensitive) == 0)
            takeSeconds(option.value(), timeouts.idle);
    }
    return timeouts;
}

void setTransferTimeouts(QNetworkRequest& request, const TransferTimeouts& timeouts)
{
    request.setAttribute(connectAttribute, timeouts.connect);
    request.setAttribute(idleAttribute, timeouts.idle);
}

TransferTimeouts requestTimeouts(const QNetworkRequest& request)
{
    TransferTimeouts timeouts;
    timeouts.connect = request.attribute(connectAttribute, timeouts.connect).toInt();
    timeouts.idle = request.attribute(idleAttribute, timeouts.idle).toInt();
    return timeouts;
}

}  // namespace framix::transfer
