#include "names.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

namespace arborn {

namespace {

const xmlChar* chars(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// libxml2's name checks stop at the first byte that is not UTF-8 and take what came before
// for the whole name, so the text is checked as UTF-8 (which also rules out NUL) first.
bool isCleanUtf8(const std::string& text)
{
    return text.find('\0') == std::string::npos && xmlCheckUTF8(chars(text)) != 0;
}

bool isAsciiNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isAsciiNameChar(char c)
{
    return isAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

enum class Verdict { Yes, No, NotAscii };

// The same rules as libxml2's for a name of ASCII bytes only, in one pass that stops at the
// first other byte: every element a document is built with has its name checked, and names are
// nearly always ASCII.
Verdict asciiQualifiedName(const std::string& name)
{
    bool partStart = true;
    bool colonSeen = false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return Verdict::NotAscii;
        }
        if (c == ':') {
            if (partStart || colonSeen) {
                return Verdict::No;
            }
            colonSeen = true;
            partStart = true;
        } else if (partStart ? isAsciiNameStart(c) : isAsciiNameChar(c)) {
            partStart = false;
        } else {
            return Verdict::No;
        }
    }
    return partStart ? Verdict::No : Verdict::Yes;
}

}  // namespace

bool isQualifiedName(const std::string& name)
{
    const Verdict ascii = asciiQualifiedName(name);
    if (ascii != Verdict::NotAscii) {
        return ascii == Verdict::Yes;
    }
    return isCleanUtf8(name) && xmlValidateQName(chars(name), 0) == 0;
}

bool isPrefixName(const std::string& prefix)
{
    return isCleanUtf8(prefix) && xmlValidateNCName(chars(prefix), 0) == 0;
}

bool isTargetName(const std::string& target)
{
    return isCleanUtf8(target) && xmlValidateName(chars(target), 0) == 0 &&
           xmlStrcasecmp(chars(target), reinterpret_cast<const xmlChar*>("xml")) != 0;
}

bool isInstructionData(const std::string& data)
{
    return data.find("?>") == std::string::npos && !hasCarriageReturn(data) &&
           (data.empty() || !IS_BLANK_CH(data.front()));
}

bool isCommentData(const std::string& data)
{
    return data.find("--") == std::string::npos && (data.empty() || data.back() != '-') &&
           !hasCarriageReturn(data);
}

bool hasCarriageReturn(const std::string& data)
{
    return data.find('\r') != std::string::npos;
}

}  // namespace arborn
