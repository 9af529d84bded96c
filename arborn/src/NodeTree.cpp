// Inserting, replacing, removing and appending nodes.
#include "entities.h"
#include "libxmlNodeHandle.h"
#include "treeEdit.h"

namespace arborn {
namespace implementation {

namespace {

bool canHoldChildren(const xmlNode* parent)
{
    switch (parent->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            return true;
        default:
            return false;
    }
}

// Whether a node other than a fragment may go below parent, which can hold children. libxml2
// would link attributes into a non-element's children, and drop anything but text and entity
// references below an attribute.
bool fitsBelow(const xmlNode* parent, const xmlNode* child)
{
    if (!movable(child)) {
        return false;
    }
    if (child->type == XML_ENTITY_REF_NODE && !declaresEntityOf(parent->doc, child)) {
        // A reference its document replaced by text lives on where a value holds it; in the tree
        // it would dump as a reference that does not parse again.
        return false;
    }
    if (child->type == XML_ATTRIBUTE_NODE) {
        return parent->type == XML_ELEMENT_NODE;
    }
    if (parent->type == XML_ATTRIBUTE_NODE) {
        return child->type == XML_TEXT_NODE || child->type == XML_ENTITY_REF_NODE;
    }
    return true;
}

// Whether child (a fragment: each of its children) may go below parent. libxml2 would merge a
// child of a text node into it and free it. No recursion, so that the single node's check, the
// common one, inlines.
bool fits(const xmlNode* parent, const xmlNode* child)
{
    if (!canHoldChildren(parent)) {
        return false;
    }
    if (child->type != XML_DOCUMENT_FRAG_NODE) {
        return fitsBelow(parent, child);
    }
    for (const xmlNode* inner = child->children; inner != nullptr; inner = inner->next) {
        if (!fitsBelow(parent, inner)) {
            return false;
        }
    }
    return true;
}

bool mayStandInDocument(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_PI_NODE ||
           node->type == XML_COMMENT_NODE;
}

// Whether child (a fragment: its children) may go among a document's children in front of from
// (at the end when from is null), replacing replaced: a well-formed document has one element,
// after the document type, and besides it only processing instructions and comments.
bool keepsDocumentWellFormed(const xmlNode* doc, const xmlNode* child, const xmlNode* from,
                             const xmlNode* replaced)
{
    if (!isDocument(doc)) {
        return true;
    }
    int elements = 0;
    const bool fragment = child->type == XML_DOCUMENT_FRAG_NODE;
    for (const xmlNode* node = fragment ? child->children : child; node != nullptr;
         node = fragment ? node->next : nullptr) {
        if (!mayStandInDocument(node)) {
            return false;
        }
        elements += node->type == XML_ELEMENT_NODE ? 1 : 0;
    }
    if (elements == 0) {
        return true;
    }
    for (const xmlNode* present = doc->children; present != nullptr; present = present->next) {
        if (present->type == XML_ELEMENT_NODE && present != replaced && present != child) {
            ++elements;
        }
    }
    for (const xmlNode* after = from; after != nullptr; after = after->next) {
        if (after->type == XML_DTD_NODE) {
            return false;
        }
    }
    return elements == 1;
}

bool passesDocumentTest(const xmlNode* target, const xmlNode* node)
{
    return node->doc == nullptr || node->doc == target->doc;
}

// True when node is target or one of its ancestors: inserting it there would make a cycle.
bool isSelfOrAncestor(const xmlNode* node, const xmlNode* target)
{
    // A node that holds nothing (as a node just made) is nobody's ancestor: no walk up.
    if (node->children == nullptr &&
        (node->type != XML_ELEMENT_NODE || node->properties == nullptr)) {
        return node == target;
    }
    for (const xmlNode* scope = target; scope != nullptr; scope = scope->parent) {
        if (scope == node) {
            return true;
        }
    }
    return false;
}

bool isAttribute(const xmlNode* node)
{
    return node->type == XML_ATTRIBUTE_NODE;
}

// The one rule for every insertion: node may go below parent, in front of from (at the end when
// from is null), in place of replaced (when not null).
bool mayPlace(const xmlNode* parent, const xmlNode* node, const xmlNode* from,
              const xmlNode* replaced)
{
    return fits(parent, node) && !isSelfOrAncestor(node, parent) &&
           keepsDocumentWellFormed(parent, node, from, replaced);
}

}  // namespace

arborn::Node Node::insertBefore(arborn::Node newChild, arborn::Node refChild)
{
    xmlNode* node = nodeOf(newChild);
    if (node_ == nullptr || node == nullptr || !passesDocumentTest(node_, node)) {
        return arborn::Node();
    }
    xmlNode* reference = nodeOf(refChild);
    if (reference == nullptr) {
        return appendChild(newChild);
    }
    if (reference->parent != node_ || isAttribute(node) != isAttribute(reference) ||
        !mayPlace(node_, node, reference, nullptr)) {
        return arborn::Node();
    }
    if (node == reference) {
        return newChild;
    }
    if (isAttribute(node)) {
        // Attribute names are unique: a namesake goes, but not the reference itself.
        xmlAttr* present =
            xmlHasNsProp(node_, node->name, node->ns != nullptr ? node->ns->href : nullptr);
        if (asNode(present) == reference) {
            return arborn::Node();
        }
        removeNamesake(node_, node, nullptr);
    }
    placeBefore(reference, node);
    return newChild;
}

arborn::Node Node::replaceChild(arborn::Node newChild, arborn::Node oldChild)
{
    xmlNode* old = nodeOf(oldChild);
    if (node_ == nullptr || old == nullptr) {
        return arborn::Node();
    }
    xmlNode* node = nodeOf(newChild);
    if (node == nullptr) {
        if (!movable(old)) {
            return arborn::Node();
        }
        takeOut(old);
        settle(old);
        return oldChild;
    }
    if (!passesDocumentTest(node_, node) || old->parent != node_) {
        return arborn::Node();
    }
    if (node == old) {
        return oldChild;
    }
    if (!movable(old) || isAttribute(node) != isAttribute(old) ||
        !mayPlace(node_, node, old->next, old)) {
        return arborn::Node();
    }
    if (isAttribute(node)) {
        removeNamesake(node_, node, old);
    }
    xmlNode* next = old->next;
    takeOut(old);
    settle(old);
    if (node != next) {
        if (next != nullptr) {
            placeBefore(next, node);
        } else {
            appendTo(node_, node);
        }
    }
    return oldChild;
}

arborn::Node Node::removeChild(arborn::Node oldChild)
{
    xmlNode* old = nodeOf(oldChild);
    if (node_ == nullptr || old == nullptr || old->parent != node_ || !movable(old)) {
        return arborn::Node();
    }
    takeOut(old);
    settle(old);
    return oldChild;
}

arborn::Node Node::appendChild(arborn::Node newChild)
{
    xmlNode* node = nodeOf(newChild);
    if (node_ == nullptr || node == nullptr) {
        return arborn::Node();
    }
    if (appendLeaf(node_, node)) {
        return newChild;
    }
    if (!passesDocumentTest(node_, node) || !mayPlace(node_, node, nullptr, nullptr)) {
        return arborn::Node();
    }
    appendTo(node_, node);
    return newChild;
}

}  // namespace implementation
}  // namespace arborn
