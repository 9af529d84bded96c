// Attribute names, values and owners.
#include "entities.h"
#include "libxmlNodeHandle.h"
#include "text.h"
#include "treeEdit.h"

namespace arborn {
namespace implementation {

std::string Attribute::name() const
{
    return node_ != nullptr ? qualifiedName(node_) : std::string();
}

std::string Attribute::value() const
{
    return node_ != nullptr ? takeText(xmlNodeGetContent(node_)) : std::string();
}

void Attribute::value(const std::string& value)
{
    if (node_ == nullptr) {
        return;
    }
    // The value is a list of child nodes, so the old ones are cleared before libxml2 builds the
    // new list, and contentSet runs once that list stands.
    clearChildren(node_);
    xmlNodeSetContent(node_, chars(value));
    contentSet(node_, value);
}

NodeClass<1, Element> Attribute::ownerElement() const
{
    // parent is null while the attribute is in no element.
    return node_ != nullptr ? wrap(node_->parent) : arborn::Node();
}

}  // namespace implementation
}  // namespace arborn
