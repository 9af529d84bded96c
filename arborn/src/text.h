// Conversions between libxml2's texts and std::string.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace arborn {

inline std::string text(const xmlChar* chars)
{
    return chars != nullptr ? std::string(reinterpret_cast<const char*>(chars)) : std::string();
}

inline const xmlChar* chars(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// A std::string's or a C string's text (seen through the view) as libxml2 reads it: up to the NUL
// after its last byte.
inline const xmlChar* chars(std::string_view text)
{
    return reinterpret_cast<const xmlChar*>(text.data());
}

// A text that libxml2 allocated for the caller, copied and freed.
inline std::string takeText(xmlChar* chars)
{
    std::string result = text(chars);
    xmlFree(chars);
    return result;
}

// Prefix, ":" and name when the node's namespace has a prefix; otherwise the name.
inline std::string qualifiedName(const xmlNode* node)
{
    if (node->name == nullptr) {
        return std::string();
    }
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        return text(node->ns->prefix) + ":" + text(node->name);
    }
    return text(node->name);
}

}  // namespace arborn
