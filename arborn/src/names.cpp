#include "names.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

namespace arborn {

namespace {

const xmlChar* chars(std::string_view text)
{
    return reinterpret_cast<const xmlChar*>(text.data());
}

// libxml2's name checks stop at the first byte that is not UTF-8 and take what came before
// for the whole name, so the text is checked as UTF-8 (which also rules out NUL) first.
bool isCleanUtf8(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && xmlCheckUTF8(chars(text)) != 0;
}

// What each byte may be in a qualified name of ASCII bytes.
enum AsciiClass : unsigned char {
    Refused = 0,
    // Letters and "_": a name part may start with them.
    PartStart = 1,
    // Digits, "-" and ".": only after a part's first byte.
    PartInner = 2,
    Colon = 4,
    NotAsciiByte = 8,
};

struct AsciiClasses
{
    unsigned char of[256];
};

constexpr AsciiClasses asciiClasses = [] {
    AsciiClasses table{};
    for (int c = 0; c < 256; ++c) {
        unsigned char kind = Refused;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            kind = PartStart;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            kind = PartInner;
        } else if (c == ':') {
            kind = Colon;
        } else if (c >= 0x80) {
            kind = NotAsciiByte;
        }
        table.of[c] = kind;
    }
    return table;
}();

enum class Verdict { Yes, No, NotAscii };

unsigned char asciiClass(char c)
{
    return asciiClasses.of[static_cast<unsigned char>(c)];
}

// The same rules as libxml2's for a name of ASCII bytes only, in one pass of table look-ups
// that stops at the first other byte: every element a document is built with has its name
// checked, and names are nearly always ASCII. A C string ends at its NUL (and needs no strlen
// first), any other name at end.
template <bool CString>
Verdict asciiQualifiedName(const char* c, const char* end)
{
    auto within = [end](const char* at) { return CString || at != end; };
    auto atEnd = [end](const char* at) { return CString ? *at == '\0' : at == end; };
    bool colonSeen = false;
    // A part: a byte that may start it, then bytes that may go on in it (NUL may not).
    while (within(c) && asciiClass(*c) == PartStart) {
        ++c;
        while (within(c) && (asciiClass(*c) & (PartStart | PartInner)) != 0) {
            ++c;
        }
        if (atEnd(c)) {
            return Verdict::Yes;
        }
        if (asciiClass(*c) != Colon || colonSeen) {
            break;
        }
        colonSeen = true;
        ++c;
    }
    return within(c) && asciiClass(*c) == NotAsciiByte ? Verdict::NotAscii : Verdict::No;
}

bool fullQualifiedName(std::string_view name)
{
    return isCleanUtf8(name) && xmlValidateQName(chars(name), 0) == 0;
}

}  // namespace

bool isQualifiedName(std::string_view name)
{
    const Verdict ascii = asciiQualifiedName<false>(name.data(), name.data() + name.size());
    return ascii == Verdict::NotAscii ? fullQualifiedName(name) : ascii == Verdict::Yes;
}

bool isQualifiedName(const char* name)
{
    const Verdict ascii = asciiQualifiedName<true>(name, nullptr);
    return ascii == Verdict::NotAscii ? fullQualifiedName(name) : ascii == Verdict::Yes;
}

bool isPrefixName(std::string_view prefix)
{
    return isCleanUtf8(prefix) && xmlValidateNCName(chars(prefix), 0) == 0;
}

bool isTargetName(std::string_view target)
{
    return isCleanUtf8(target) && xmlValidateName(chars(target), 0) == 0 &&
           xmlStrcasecmp(chars(target), reinterpret_cast<const xmlChar*>("xml")) != 0;
}

bool isInstructionData(std::string_view data)
{
    return data.find("?>") == std::string_view::npos && !hasCarriageReturn(data) &&
           (data.empty() || !IS_BLANK_CH(data.front()));
}

bool isCommentData(std::string_view data)
{
    return data.find("--") == std::string_view::npos && (data.empty() || data.back() != '-') &&
           !hasCarriageReturn(data);
}

bool hasCarriageReturn(std::string_view data)
{
    return data.find('\r') != std::string_view::npos;
}

}  // namespace arborn
