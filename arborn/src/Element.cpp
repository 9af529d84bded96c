// Element names and attribute access by name.
#include "entities.h"
#include "libxmlNodeHandle.h"
#include "names.h"
#include "text.h"
#include "treeEdit.h"

namespace arborn {
namespace implementation {

namespace {

// An attribute node found by its own name (prefix ignored); a declared default is no node.
xmlNode* attributeNamed(xmlNode* element, std::string_view name)
{
    if (element == nullptr) {
        return nullptr;
    }
    xmlNode* found = asNode(xmlHasProp(element, chars(name)));
    return found != nullptr && found->type == XML_ATTRIBUTE_NODE ? found : nullptr;
}

// Sets the attribute from a std::string's or a C string's texts.
void setAttributeText(xmlNode* element, std::string_view name, std::string_view value)
{
    if (element == nullptr || !isQualifiedName(name)) {
        return;
    }
    if (xmlHasProp(element, chars(name)) == nullptr) {
        contentSet(asNode(xmlNewProp(element, chars(name), chars(value))), value);
        return;
    }
    if (xmlNode* attribute = attributeNamed(element, name)) {
        clearChildren(attribute);
        xmlNodeSetContent(attribute, chars(value));
        contentSet(attribute, value);
    }
}

}  // namespace

std::string Element::name() const
{
    return node_ != nullptr ? qualifiedName(node_) : std::string();
}

std::string Element::getAttribute(const std::string& name) const
{
    xmlNode* attribute = attributeNamed(node_, name);
    return attribute != nullptr ? takeText(xmlNodeGetContent(attribute)) : std::string();
}

void Element::setAttribute(const std::string& name, const std::string& value)
{
    setAttributeText(node_, name, value);
}

void Element::setAttribute(const char* name, const char* value)
{
    if (name != nullptr && value != nullptr) {
        setAttributeText(node_, name, value);
    }
}

bool Element::hasAttribute(const std::string& name) const
{
    return node_ != nullptr && xmlHasProp(node_, chars(name)) != nullptr;
}

void Element::removeAttribute(const std::string& name)
{
    if (xmlNode* attribute = attributeNamed(node_, name)) {
        takeOut(attribute);
        orphaned(attribute);
    }
}

}  // namespace implementation
}  // namespace arborn
