#include "request/RequestParsing.h"

#include <QString>

namespace fmxrequest {

namespace {

const QByteArray kAppSegment = QByteArrayLiteral("app");

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only "%" with two hex digits is an escape; anything else stays as written, so a stray or
// truncated "%" never turns into an invented byte.
QByteArray decodePercent(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c == '%' && i + 2 < size) {
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                out.append(static_cast<char>((high << 4) | low));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QByteArray formLine(const QByteArray& data)
{
    int end = data.indexOf("\r\n");
    if (end < 0)
        end = data.indexOf('\n');
    return end < 0 ? data : data.left(end);
}

QByteArray renderParameters(const ParameterMap& parameters, const QByteArray& requestBody,
                            char separator, const QByteArray& replacement,
                            const QByteArray& tailPrefix)
{
    const QByteArray separatorText(1, separator);
    QByteArray text;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!text.isEmpty())
            text.append(separator);
        // Names are escaped like values: a separator in a name would otherwise forge extra
        // parameters (parent_loid among them) in the text the host splits.
        text.append(QByteArray(it.key()).replace(separatorText, replacement));
        text.append(separator);
        text.append(QByteArray(it.value()).replace(separatorText, replacement));
    }
    if (!text.isEmpty())
        text.append(separator);
    if (!requestBody.isEmpty()) {
        text.append(tailPrefix);
        text.append(requestBody);
    }
    return text;
}

}  // namespace

bool parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action,
              ParameterMap& parameters)
{
    controller.clear();
    action.clear();
    QByteArray pendingName;
    bool namePending = false;
    for (const QByteArray& segment : url.split('/')) {
        if (segment.isEmpty() || segment == kAppSegment)
            continue;
        if (controller.isEmpty()) {
            controller = segment;
        } else if (action.isEmpty()) {
            action = segment;
        } else if (!namePending) {
            pendingName = segment;
            namePending = true;
        } else {
            parameters.insert(pendingName, urldecode(segment));
            namePending = false;
        }
    }
    return !controller.isEmpty() && !action.isEmpty();
}

void parseData(const QByteArray& data, ParameterMap& parameters, QByteArray& requestBody)
{
    const QByteArray line = formLine(data);
    for (const QByteArray& piece : line.split('&')) {
        const int equals = piece.indexOf('=');
        if (equals < 0)
            continue;
        parameters.insert(piece.left(equals), urldecode(piece.mid(equals + 1)));
    }
    requestBody.remove(0, line.size());
}

QByteArray urldecode(const QByteArray& text)
{
    QByteArray decoded = decodePercent(text);
    const int zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    return QString::fromUtf8(decoded).toUtf8();
}

QByteArray hostParameterText(const ParameterMap& parameters, const QByteArray& requestBody)
{
    return renderParameters(parameters, requestBody, ',', QByteArrayLiteral("&#44;"),
                            QByteArrayLiteral("data,"));
}

QByteArray urlParameterText(const ParameterMap& parameters, const QByteArray& requestBody)
{
    return renderParameters(parameters, requestBody, '/', QByteArrayLiteral("&#47;"),
                            QByteArrayLiteral("data/"));
}

}  // namespace fmxrequest
