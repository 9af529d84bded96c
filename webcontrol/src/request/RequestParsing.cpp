#include "request/RequestParsing.h"

#include <algorithm>
#include <cstring>
#include <string>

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
// or escaped, and leaves as valid UTF-8 (invalid sequences become U+FFFD). Returns -1 when the
// value is the text itself, length bytes of it (the common case, nothing copied), else where the
// value begins in decoded, to which it was appended.
int decodeInto(const char* text, int size, std::string& decoded, int& length)
{
    // Plain ASCII without escapes, the usual value, is taken as written.
    const char* const end = text + size;
    const char* plain = text;
    while (plain < end && static_cast<unsigned char>(*plain - 1) < 0x7f && *plain != '%')
        ++plain;
    if (plain == end) {
        length = size;
        return -1;
    }
    const int at = static_cast<int>(decoded.size());
    if (!std::memchr(text, '%', static_cast<size_t>(size))) {
        const void* zero = std::memchr(text, '\0', static_cast<size_t>(size));
        length = zero ? static_cast<int>(static_cast<const char*>(zero) - text) : size;
        if (survivesRoundTrip(text, length))
            return -1;
        const QByteArray converted = QString::fromUtf8(text, length).toUtf8();
        decoded.append(converted.constData(), static_cast<size_t>(converted.size()));
        length = converted.size();
        return at;
    }
    decoded.resize(static_cast<size_t>(at + size));
    char* const out = &decoded[static_cast<size_t>(at)];
    length = 0;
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
    decoded.resize(static_cast<size_t>(at + length));
    if (survivesRoundTrip(out, length))
        return at;
    const QByteArray converted = QString::fromUtf8(out, length).toUtf8();
    decoded.replace(static_cast<size_t>(at), static_cast<size_t>(length), converted.constData(),
                    static_cast<size_t>(converted.size()));
    length = converted.size();
    return at;
}

QByteArray decodeValue(const char* text, int size)
{
    std::string decoded;
    int length = 0;
    const int at = decodeInto(text, size, decoded, length);
    return at < 0 ? QByteArray(text, length) : QByteArray(decoded.data() + at, length);
}

// Appends the text with each separator written as its replacement.
template <class Text>
void appendEscaped(Text& text, const char* from, int size, char separator,
                   const QByteArray& replacement)
{
    const char* const end = from + size;
    while (const void* hit = std::memchr(from, separator, static_cast<size_t>(end - from))) {
        const char* const at = static_cast<const char*>(hit);
        text.append(from, static_cast<int>(at - from));
        text.append(replacement.constData(), replacement.size());
        from = at + 1;
    }
    text.append(from, static_cast<int>(end - from));
}

// forEach calls its argument with (name, name size, value, value size) for each parameter in
// ascending name order. The text is emptied first; a std::string keeps its capacity for the next.
template <class ForEach, class Text>
void renderParameters(ForEach forEach, const QByteArray& requestBody, char separator,
                      const QByteArray& replacement, const QByteArray& tailPrefix,
                      const QByteArray& suffix, Text& text)
{
    text.clear();
    forEach([&](const char* name, int nameSize, const char* value, int valueSize) {
        // Names are escaped like values: a separator in a name would otherwise forge extra
        // parameters (parent_loid among them) in the text the host splits.
        appendEscaped(text, name, nameSize, separator, replacement);
        text.push_back(separator);
        appendEscaped(text, value, valueSize, separator, replacement);
        text.push_back(separator);
    });
    // The tail is the page's text as well: one value, whatever separators it holds.
    if (!requestBody.isEmpty()) {
        text.append(tailPrefix.constData(), tailPrefix.size());
        appendEscaped(text, requestBody.constData(), requestBody.size(), separator, replacement);
    }
    text.append(suffix.constData(), suffix.size());
}

auto eachOf(const ParameterMap& parameters)
{
    return [&parameters](auto visit) {
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
            visit(it.key().constData(), it.key().size(), it.value().constData(), it.value().size());
    };
}

const QByteArray hostSeparatorText = QByteArrayLiteral("&#44;");
const QByteArray hostTailPrefix = QByteArrayLiteral("data,");
const QByteArray urlSeparatorText = QByteArrayLiteral("&#47;");
const QByteArray urlTailPrefix = QByteArrayLiteral("data/");

// Requests mostly repeat the controller and action of the one before: those keep their bytes.
void assignBytes(QByteArray& target, const char* bytes, int size)
{
    if (target.size() != size || std::memcmp(target.constData(), bytes, size) != 0)
        target = QByteArray(bytes, size);
}

// The map's order: bytes compared as unsigned, a name before the longer names it begins.
int compareNames(const char* a, int aSize, const char* b, int bSize)
{
    const int common = std::memcmp(a, b, static_cast<size_t>(std::min(aSize, bSize)));
    return common != 0 ? common : aSize - bSize;
}

}  // namespace

void ParameterList::clear()
{
    fields_.clear();
    decoded_.clear();
}

void ParameterList::add(const char* name, int nameSize, const char* value, int valueSize)
{
    int length = 0;
    const int at = decodeInto(value, valueSize, decoded_, length);
    fields_.push_back({name, nameSize, at < 0 ? value : nullptr, length, at});
}

const char* ParameterList::valueOf(const Field& field) const
{
    return field.value ? field.value : decoded_.data() + field.decodedAt;
}

bool ParameterList::parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action)
{
    clear();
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
                add(pendingName, pendingNameSize, segment, size);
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

int ParameterList::parseData(const QByteArray& data)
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
            add(piece, static_cast<int>(valueStart - 1 - piece), valueStart,
                static_cast<int>(pieceEnd - valueStart));
        }
        if (!ampersand)
            break;
        piece = pieceEnd + 1;
    }
    return lineSize;
}

void ParameterList::orderByName() const
{
    // Few fields: an insertion into the ordered names, a later field taking an earlier one's place
    // when the names are equal.
    order_.clear();
    for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
        const Field& field = fields_[static_cast<size_t>(i)];
        auto at = order_.end();
        int order = 1;
        while (at != order_.begin()) {
            const Field& before = fields_[static_cast<size_t>(*(at - 1))];
            order = compareNames(before.name, before.nameSize, field.name, field.nameSize);
            if (order <= 0)
                break;
            --at;
        }
        if (order == 0)
            *(at - 1) = i;
        else
            order_.insert(at, i);
    }
}

template <class Visit>
void ParameterList::forEachByName(Visit visit) const
{
    for (const int i : order_) {
        const Field& field = fields_[static_cast<size_t>(i)];
        visit(field.name, field.nameSize, valueOf(field), field.valueSize);
    }
}

void ParameterList::writeHostText(std::string& text, const QByteArray& requestBody,
                                  const QByteArray& suffix) const
{
    orderByName();
    renderParameters([this](auto visit) { forEachByName(visit); }, requestBody, ',',
                     hostSeparatorText, hostTailPrefix, suffix, text);
}

QByteArray ParameterList::urlText(const QByteArray& requestBody) const
{
    orderByName();
    QByteArray text;
    renderParameters([this](auto visit) { forEachByName(visit); }, requestBody, '/',
                     urlSeparatorText, urlTailPrefix, QByteArray(), text);
    return text;
}

void ParameterList::addTo(ParameterMap& parameters) const
{
    for (const Field& field : fields_)
        parameters.insert(QByteArray(field.name, field.nameSize),
                          QByteArray(valueOf(field), field.valueSize));
}

bool parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action,
              ParameterMap& parameters)
{
    ParameterList list;
    const bool complete = list.parseUrl(url, controller, action);
    list.addTo(parameters);
    return complete;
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
    ParameterList list;
    const int lineSize = list.parseData(data);
    list.addTo(parameters);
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
    QByteArray text;
    renderParameters(eachOf(parameters), requestBody, ',', hostSeparatorText, hostTailPrefix,
                     suffix, text);
    return text;
}

QByteArray urlParameterText(const ParameterMap& parameters, const QByteArray& requestBody)
{
    QByteArray text;
    renderParameters(eachOf(parameters), requestBody, '/', urlSeparatorText, urlTailPrefix,
                     QByteArray(), text);
    return text;
}

}  // namespace framix::request
