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

// The same rules as libxml2's for a name of ASCII bytes only, in one pass of table look-ups
// that stops at the first other byte: every element a document is built with has its name
// checked, and names are nearly always ASCII.
Verdict asciiQualifiedName(std::string_view name)
{
    bool partStart = true;
    bool colonSeen = false;
    for (const char c : name) {
        const unsigned char kind = asciiClasses.of[static_cast<unsigned char>(c)];
        if (kind == PartStart) {
            partStart = false;
        } else if (kind == PartInner && !partStart) {
            continue;
        } else if (kind == Colon && !partStart && !colonSeen) {
            colonSeen = true;
            partStart = true;
        } else {
            return kind == NotAsciiByte ? Verdict::NotAscii : Verdict::No;
        }
    }
    return partStart ? Verdict::No : Verdict::Yes;
}

}  // namespace

bool isQualifiedName(std::string_view name)
{
    const Verdict ascii = asciiQualifiedName(name);
    if (ascii != Verdict::NotAscii) {
        return ascii == Verdict::Yes;
    }
    return isCleanUtf8(name) && xmlValidateQName(chars(name), 0) == 0;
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
