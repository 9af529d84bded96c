// Child and attribute sequences, walked along the sibling links on every call.
#include "libxmlNodeHandle.h"
#include "text.h"

namespace arborn {

namespace {

xmlNode* nth(xmlNode* node, std::uint32_t index)
{
    // An index at or past the end runs off the list and gives null, which the item() methods hand
    // on as an empty Node.
    for (; node != nullptr && index > 0; --index) {
        node = node->next;
    }
    return node;
}

std::uint32_t countFrom(xmlNode* node)
{
    std::uint32_t count = 0;
    for (; node != nullptr; node = node->next) {
        ++count;
    }
    return count;
}

}  // namespace

SiblingIterator& SiblingIterator::operator++()
{
    // Stepping past the last sibling wraps null and leaves an empty Node; stepping again changes
    // nothing.
    if (xmlNode* node = nodeOf(*this)) {
        Node::operator=(wrap(node->next));
    }
    return *this;
}

SiblingIterator SiblingIterator::operator++(int)
{
    SiblingIterator before(*this);
    ++*this;
    return before;
}

Node NodeList::item(std::uint32_t index) const
{
    return wrap(nth(nodeOf(first_), index));
}

std::uint32_t NodeList::length() const
{
    // Counts the whole list each time, so an index loop over length() and item() takes quadratic
    // time.
    return countFrom(nodeOf(first_));
}

Node NodeMap::item(std::uint32_t index) const
{
    return wrap(nth(nodeOf(first_), index));
}

std::uint32_t NodeMap::length() const
{
    return countFrom(nodeOf(first_));
}

Node NodeMap::getNamedItem(const std::string& name) const
{
    for (xmlNode* node = nodeOf(first_); node != nullptr; node = node->next) {
        if (qualifiedName(node) == name) {
            return wrap(node);
        }
    }
    return Node();
}

// A namesake is replaced and handed back through replaceChild; without one the attribute is
// appended and the result is empty.
Node NodeMap::setNamedItem(const Node& attribute)
{
    Node present = getNamedItem(attribute->nodeName());
    if (present) {
        return present->parentNode()->replaceChild(attribute, present);
    }
    // The map knows its element only as the parent of its first attribute.
    if (xmlNode* first = nodeOf(first_)) {
        // appendChild would also take a text or element, as a child of the element, so the type is
        // tested here.
        if (first->parent != nullptr && attribute->nodeType() == Node::AttributeNode) {
            wrap(first->parent)->appendChild(attribute);
        }
    }
    return Node();
}

}  // namespace arborn
