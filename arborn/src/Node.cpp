// What every node tells about itself and how it leads to its neighbours.
#include "entities.h"
#include "libxmlNodeHandle.h"
#include "names.h"
#include "parserUses.h"
#include "text.h"
#include "treeEdit.h"

namespace arborn {
namespace implementation {

namespace {

// A document, for one, has other fields where these two types keep ns, so the namespace methods
// ask this before they read node->ns.
bool hasNamespaceFields(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// These types hold their text in the content field itself; an attribute has no such field, so
// nodeValue gathers its value from its children.
bool isTextLike(const xmlNode* node)
{
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            return true;
        default:
            return false;
    }
}

}  // namespace

arborn::Node::Type Node::nodeType() const
{
    return node_ != nullptr ? static_cast<arborn::Node::Type>(node_->type) : arborn::Node::NoNode;
}

std::string Node::nodeTypeName() const
{
    // Indexed by type number, so the order must stay that of Node::Type. The range check below
    // keeps libxml2's further kinds, such as 14 for a DTD, from reading past the 13 entries.
    static const char* const names[] = {
        "",        "Element",         "Attribute",    "Text",
        "CDdata",  "EntityReference", "Entity",       "ProcessingInstruction",
        "Comment", "Document",        "DocumentType", "DocumentFragment",
        "Notation"};
    const int type = nodeType();
    if (type < 0 || type > 12) {
        return std::string();
    }
    return names[type];
}

std::string Node::nodeName() const
{
    if (node_ == nullptr) {
        return std::string();
    }
    switch (node_->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return qualifiedName(node_);
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        default:
            return text(node_->name);
    }
}

std::string Node::nodeValue() const
{
    if (node_ == nullptr) {
        return std::string();
    }
    if (node_->type == XML_ATTRIBUTE_NODE) {
        return takeText(xmlNodeGetContent(node_));
    }
    if (isTextLike(node_)) {
        return text(node_->content);
    }
    return std::string();
}

std::string Node::namespaceURI() const
{
    if (node_ == nullptr || !hasNamespaceFields(node_) || node_->ns == nullptr) {
        return std::string();
    }
    return text(node_->ns->href);
}

std::string Node::prefix() const
{
    if (node_ == nullptr || !hasNamespaceFields(node_) || node_->ns == nullptr) {
        return std::string();
    }
    return text(node_->ns->prefix);
}

void Node::prefix(const std::string& prefix)
{
    if (node_ == nullptr || !hasNamespaceFields(node_)) {
        return;
    }
    if (prefix.empty() ? node_->type == XML_ATTRIBUTE_NODE : !isPrefixName(prefix)) {
        // An attribute without a prefix is in no namespace, whatever the default one is.
        return;
    }
    // The search climbs from the node through its ancestors, and a null prefix asks for the
    // default namespace. When nothing in scope matches, the node keeps the namespace it had. A
    // match can change namespaceURI() too, since the node then points to that declaration.
    xmlNs* ns = xmlSearchNs(node_->doc, node_, prefix.empty() ? nullptr : chars(prefix));
    if (ns != nullptr) {
        xmlSetNs(node_, ns);
    }
}

std::string Node::localName() const
{
    // An element p:a with p bound gives "a", but an element a in no namespace gives an empty text;
    // nodeName() gives "a" for it.
    if (node_ == nullptr || !hasNamespaceFields(node_) || node_->ns == nullptr) {
        return std::string();
    }
    return text(node_->name);
}

std::string Node::textContent() const
{
    if (node_ == nullptr) {
        return std::string();
    }
    return takeText(xmlNodeGetContent(node_));
}

void Node::textContent(const std::string& text)
{
    if (node_ == nullptr) {
        return;
    }
    switch (node_->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            // For these types the text becomes child nodes, and xmlNodeSetContent would free any
            // children still linked, so clearChildren deals with the old ones first. libxml2 also
            // reads references in the text here: "&amp;" becomes a single "&".
            clearChildren(node_);
            xmlNodeSetContent(node_, chars(text));
            contentSet(node_, text);
            break;
        case XML_PI_NODE:
            if (isInstructionData(text)) {
                xmlNodeSetContent(node_, chars(text));
            }
            break;
        case XML_COMMENT_NODE:
            if (isCommentData(text)) {
                xmlNodeSetContent(node_, chars(text));
            }
            break;
        case XML_CDATA_SECTION_NODE:
            if (!hasCarriageReturn(text)) {
                xmlNodeSetContent(node_, chars(text));
            }
            break;
        case XML_TEXT_NODE:
            // Stored as it stands, with no references read: "&amp;" stays five characters.
            xmlNodeSetContent(node_, chars(text));
            break;
        default:
            // An entity reference's children are its declaration, which libxml2 would free here;
            // documents and declarations have no content of their own.
            break;
    }
}

arborn::Node Node::parentNode() const
{
    // The root element leads to the document, and an attribute leads to its element, although the
    // DOM gives attributes no parent.
    return node_ != nullptr ? wrap(node_->parent) : arborn::Node();
}

arborn::Node Node::firstChild() const
{
    return node_ != nullptr ? wrap(node_->children) : arborn::Node();
}

arborn::Node Node::lastChild() const
{
    return node_ != nullptr ? wrap(node_->last) : arborn::Node();
}

arborn::Node Node::previousSibling() const
{
    return node_ != nullptr ? wrap(node_->prev) : arborn::Node();
}

arborn::Node Node::nextSibling() const
{
    return node_ != nullptr ? wrap(node_->next) : arborn::Node();
}

NodeList Node::childNodes() const
{
    // The list keeps only this first child. Children appended later are reached through the
    // sibling links, but one inserted before it is not.
    return NodeList(firstChild());
}

NodeMap Node::attributes() const
{
    // Other types must not get to properties: libxml2 may keep a short text in that field of a
    // text node, which is no attribute list.
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) {
        return NodeMap(arborn::Node());
    }
    return NodeMap(wrap(node_->properties));
}

arborn::Document Node::ownerDocument() const
{
    if (node_ == nullptr) {
        return arborn::Document();
    }
    // A document's doc field points to itself, so a document is its own owner here, unlike in the
    // DOM.
    return arborn::Document(wrap(node_->doc));
}

arborn::Node Node::cloneNode(bool deep) const
{
    if (node_ == nullptr) {
        return arborn::Node();
    }
    // For an element, 1 copies the whole subtree, while 2 copies its attributes and namespace
    // declarations but no children.
    xmlNode* copy = xmlCopyNode(node_, deep ? 1 : 2);
    if (copy != nullptr && !isDocument(copy)) {
        // The copy belongs to no document, so no entity is declared for it: its references
        // become the entities' text, or it could carry them into a document that lacks them.
        replaceUndeclaredReferences(copy, node_->doc);
    }
    if (copy != nullptr && isDocument(copy)) {
        // A copied document is a document like any other: freeing it gives its parser use back.
        documentTakesParser();
    }
    return wrap(copy);
}

}  // namespace implementation
}  // namespace arborn
