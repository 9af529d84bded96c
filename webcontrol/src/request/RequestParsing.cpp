#include "request/RequestParsing.h"

#include <algorithm>
#include <cstring>

#include <QString>

namespace framix::request {

namespace {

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

bool isContinuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// True when a round trip through QString gives the same bytes back: well-formed UTF-8 (no
// overlong forms, surrogates or code points above U+10FFFF), no zero byte, and no leading byte
// order mark, which the conversion drops. Anything else takes the conversion itself.
bool survivesRoundTrip(const char* text, int size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = p + size;
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return false;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == 0)
                return false;
            ++p;
            continue;
        }
        int following;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            following = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            following = 2;
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            following = 3;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        if (end - p <= following || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= following; ++i) {
            if (!isContinuation(p[i]))
                return false;
        }
        p += following + 1;
    }
    return true;
}

// Only "%" with two hex digits is an escape; anything else stays as written, so a stray or
// truncated "%" never turns into an invented byte. The value ends at its first zero byte, written
// or escaped, and leaves as valid UTF-8 (invalid sequences become U+FFFD).
QByteArray decodeValue(const char* text, int size)
{
    if (!std::memchr(text, '%', static_cast<size_t>(size))) {
        const void* zero = std::memchr(text, '\0', static_cast<size_t>(size));
        const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - text) : size;
        if (survivesRoundTrip(text, length))
            return QByteArray(text, length);
        return QString::fromUtf8(text, length).toUtf8();
    }
    QByteArray decoded(size, Qt::Uninitialized);
    char* out = decoded.data();
    int length = 0;
    for (int i = 0; i < size; ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < size) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<char>((high << 4) | low);
                i += 2;
            }
        }
        if (c == '\0')
            break;
        out[length++] = c;
    }
    decoded.truncate(length);
    if (survivesRoundTrip(decoded.constData(), length))
        return decoded;
    return QString::fromUtf8(decoded).toUtf8();
}

// How many bytes the text takes with each separator written as its replacement.
int escapedSize(const QByteArray& bytes, char separator, int replacementSize)
{
    const char* const begin = bytes.constData();
    const int separators = static_cast<int>(std::count(begin, begin + bytes.size(), separator));
    return bytes.size() + separators * (replacementSize - 1);
}

// Writes the text with each separator written as its replacement; returns the end of what it wrote.
char* writeEscaped(char* out, const QByteArray& bytes, char separator,
                   const QByteArray& replacement)
{
    const char* from = bytes.constData();
    const char* const end = from + bytes.size();
    while (const void* hit = std::memchr(from, separator, static_cast<size_t>(end - from))) {
        const char* const at = static_cast<const char*>(hit);
        out = std::copy(from, at, out);
        out = std::copy(replacement.constBegin(), replacement.constEnd(), out);
        from = at + 1;
    }
    return std::copy(from, end, out);
}

char* writeBytes(char* out, const QByteArray& bytes)
{
    return std::copy(bytes.constBegin(), bytes.constEnd(), out);
}

// Sized first, then written in one pass: this runs for every host request.
QByteArray renderParameters(const ParameterMap& parameters, const QByteArray& requestBody,
                            char separator, const QByteArray& replacement,
                            const QByteArray& tailPrefix, const QByteArray& suffix)
{
    int size = suffix.size();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        size += escapedSize(it.key(), separator, replacement.size()) +
                escapedSize(it.value(), separator, replacement.size()) + 2;
    }
    if (!requestBody.isEmpty())
        size += tailPrefix.size() + escapedSize(requestBody, separator, replacement.size());
    QByteArray text(size, Qt::Uninitialized);
    char* out = text.data();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // Names are escaped like values: a separator in a name would otherwise forge extra
        // parameters (parent_loid among them) in the text the host splits.
        out = writeEscaped(out, it.key(), separator, replacement);
        *out++ = separator;
        out = writeEscaped(out, it.value(), separator, replacement);
        *out++ = separator;
    }
    // The tail is the page's text as well: one value, whatever separators it holds.
    if (!requestBody.isEmpty()) {
        out = writeBytes(out, tailPrefix);
        out = writeEscaped(out, requestBody, separator, replacement);
    }
    writeBytes(out, suffix);
    return text;
}

// Requests mostly repeat the controller and action of the one before: those keep their bytes.
void assignBytes(QByteArray& target, const char* bytes, int size)
{
    if (target.size() != size || std::memcmp(target.constData(), bytes, size) != 0)
        target = QByteArray(bytes, size);
}

}  // namespace

bool parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action,
              ParameterMap& parameters)
{
    bool haveController = false;
    bool haveAction = false;
    // Segments are scanned in place; only what is kept is copied.
    const char* segment = url.constData();
    const char* const end = segment + url.size();
    const char* pendingName = nullptr;
    int pendingNameSize = 0;
    for (;;) {
        const void* slash = std::memchr(segment, '/', static_cast<size_t>(end - segment));
        const char* const segmentEnd = slash ? static_cast<const char*>(slash) : end;
        const int size = static_cast<int>(segmentEnd - segment);
        if (size > 0 && !(size == 3 && std::memcmp(segment, "app", 3) == 0)) {
            if (!haveController) {
                assignBytes(controller, segment, size);
                haveController = true;
            } else if (!haveAction) {
                assignBytes(action, segment, size);
                haveAction = true;
            } else if (!pendingName) {
                pendingName = segment;
                pendingNameSize = size;
            } else {
                parameters.insert(QByteArray(pendingName, pendingNameSize),
                                  decodeValue(segment, size));
                pendingName = nullptr;
            }
        }
        if (!slash)
            break;
        segment = segmentEnd + 1;
    }
    if (!haveController)
        controller.clear();
    if (!haveAction)
        action.clear();
    return haveController && haveAction;
}

bool isExpressionName(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= '0' && byte <= '9') || byte == '_';
    });
}

void parseData(const QByteArray& data, ParameterMap& parameters, QByteArray& requestBody)
{
    int lineSize = data.indexOf("\r\n");
    if (lineSize < 0)
        lineSize = data.indexOf('\n');
    if (lineSize < 0)
        lineSize = data.size();
    const char* piece = data.constData();
    const char* const end = piece + lineSize;
    for (;;) {
        const void* ampersand = std::memchr(piece, '&', static_cast<size_t>(end - piece));
        const char* const pieceEnd = ampersand ? static_cast<const char*>(ampersand) : end;
        const void* equals = std::memchr(piece, '=', static_cast<size_t>(pieceEnd - piece));
        if (equals) {
            const char* const valueStart = static_cast<const char*>(equals) + 1;
            parameters.insert(QByteArray(piece, static_cast<int>(valueStart - 1 - piece)),
                              decodeValue(valueStart, static_cast<int>(pieceEnd - valueStart)));
        }
        if (!ampersand)
            break;
        piece = pieceEnd + 1;
    }
    requestBody.remove(0, lineSize);
}

QByteArray urldecode(const QByteArray& text)
{
    // The common case, plain text, comes back as it is, without a copy.
    if (!text.contains('%') && survivesRoundTrip(text.constData(), text.size()))
        return text;
    return decodeValue(text.constData(), text.size());
}

QByteArray hostParameterText(const ParameterMap& parameters, const QByteArray& requestBody,
                             const QByteArray& suffix)
{
    return renderParameters(parameters, requestBody, ',', QByteArrayLiteral("&#44;"),
                            QByteArrayLiteral("data,"), suffix);
}

QByteArray urlParameterText(const ParameterMap& parameters, const QByteArray& requestBody)
{
    return renderParameters(parameters, requestBody, '/', QByteArrayLiteral("&#47;"),
                            QByteArrayLiteral("data/"), QByteArray());
}

}  // namespace framix::request
