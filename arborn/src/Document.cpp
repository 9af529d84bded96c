// Creating and parsing documents, and the document as the factory of every other node.
#include "check.h"
#include "entities.h"
#include "errorCapture.h"
#include "libxmlNodeHandle.h"
#include "names.h"
#include "parserUses.h"
#include "text.h"
#include "treeEdit.h"
#include "treeWalk.h"

#include <libxml/dict.h>
#include <libxml/parser.h>

#include <climits>
#include <sstream>
#include <vector>

namespace arborn {

Document Document::create()
{
    documentTakesParser();
    xmlDoc* doc = xmlNewDoc(chars("1.0"));
    if (doc != nullptr) {
        // As a parsed document has: element and attribute names are kept once each, not copied
        // into every node.
        doc->dict = xmlDictCreate();
    }
    return Document(wrap(doc));
}

Document Document::parse(const std::string& xml, const std::string& url)
{
    ParseError ignored;
    return parse(xml, ignored, url);
}

Document Document::parse(const std::string& xml, ParseError& error, const std::string& url)
{
    documentTakesParser();
    ARBORN_ASSERT(xml.size() <= INT_MAX);
    xmlDoc* doc = nullptr;
    {
        ErrorCapture capture;
        doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
                            url.empty() ? nullptr : url.c_str(), "UTF-8", 0);
        error = capture.first();
    }
    if (doc == nullptr) {
        // Nothing will ever free this parse, so its use is given back now.
        documentGivesParserBack();
        if (error.message.empty()) {
            error.message = "no document";
        }
        return Document();
    }
    return Document(wrap(doc));
}

Document Document::parse(std::istream& input, const std::string& url)
{
    ParseError ignored;
    return parse(input, ignored, url);
}

Document Document::parse(std::istream& input, ParseError& error, const std::string& url)
{
    std::stringbuf buffer;
    input >> &buffer;
    return parse(buffer.str(), error, url);
}

namespace implementation {

namespace {

xmlDoc* asDoc(xmlNode* node)
{
    return reinterpret_cast<xmlDoc*>(node);
}

// The new nodes behind the factories, from a std::string's or a C string's text (Name is either);
// null for a refused text.
template <class Name>
xmlNode* newElement(xmlDoc* doc, const Name& name)
{
    return isQualifiedName(name) ? xmlNewDocNode(doc, nullptr, chars(name), nullptr) : nullptr;
}

template <class Name>
xmlNode* newAttribute(xmlDoc* doc, const Name& name)
{
    return isQualifiedName(name) ? asNode(xmlNewDocProp(doc, chars(name), nullptr)) : nullptr;
}

xmlNode* newText(xmlDoc* doc, std::string_view data)
{
    ARBORN_ASSERT(data.size() <= INT_MAX);
    return xmlNewDocTextLen(doc, chars(data), static_cast<int>(data.size()));
}

xmlNode* newComment(xmlDoc* doc, std::string_view data)
{
    return isCommentData(data) ? xmlNewDocComment(doc, chars(data)) : nullptr;
}

xmlNode* newCDATASection(xmlDoc* doc, std::string_view data)
{
    if (hasCarriageReturn(data)) {
        return nullptr;
    }
    ARBORN_ASSERT(data.size() <= INT_MAX);
    return xmlNewCDataBlock(doc, chars(data), static_cast<int>(data.size()));
}

// libxml2's adoption leaves some names (an entity reference's, for one) in the old document's
// dictionary; they are copied out here, while that dictionary still lives.
void copyNamesOutOf(xmlDict* from, xmlNode* root, xmlDoc* to)
{
    if (from == nullptr || from == to->dict) {
        return;
    }
    auto own = [from, to](const xmlChar* text) -> const xmlChar* {
        if (text == nullptr || xmlDictOwns(from, text) != 1) {
            return text;
        }
        return to->dict != nullptr ? xmlDictLookup(to->dict, text, -1) : xmlStrdup(text);
    };
    forEachNode(root, [&own](xmlNode* node) {
        node->name = own(node->name);
        switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_PI_NODE:
            case XML_COMMENT_NODE:
                if (node->content != reinterpret_cast<xmlChar*>(&node->properties)) {
                    node->content = const_cast<xmlChar*>(own(node->content));
                }
                break;
            default:
                break;
        }
    });
}

// libxml2 adopts an attribute's value by walking on from each entity reference into the entity's
// declaration in doc, and from there through doc's tree: it never ends when that tree holds a
// reference too, and it runs off the tree when it does not. Each node of the value is therefore
// adopted on its own, where libxml2 stops at a reference, and the value is linked up again after.
void adoptAttribute(xmlNode* attribute, xmlDoc* doc)
{
    xmlDoc* source = attribute->doc;
    std::vector<xmlNode*> value;
    for (xmlNode* child = attribute->children; child != nullptr; child = child->next) {
        value.push_back(child);
    }
    attribute->children = nullptr;
    attribute->last = nullptr;
    xmlDOMWrapAdoptNode(nullptr, source, attribute, doc, nullptr, 0);
    xmlNode* previous = nullptr;
    for (xmlNode* child : value) {
        child->parent = nullptr;
        child->prev = nullptr;
        child->next = nullptr;
        xmlDOMWrapAdoptNode(nullptr, source, child, doc, nullptr, 0);
        child->parent = attribute;
        child->prev = previous;
        if (previous != nullptr) {
            previous->next = child;
        } else {
            attribute->children = child;
        }
        previous = child;
    }
    attribute->last = previous;
}

// Moves a node of another document into doc.
void adoptInto(xmlNode* node, xmlDoc* doc)
{
    xmlDoc* source = node->doc;
    if (node->type == XML_ATTRIBUTE_NODE) {
        adoptAttribute(node, doc);
    } else {
        xmlDOMWrapAdoptNode(nullptr, source, node, doc, nullptr, 0);
    }
    copyNamesOutOf(source->dict, node, doc);
}

// Moves a fragment's children from their document into doc, keeping their order.
void adoptFragment(xmlNode* fragment, xmlDoc* doc)
{
    std::vector<xmlNode*> children;
    for (xmlNode* child = fragment->children; child != nullptr; child = child->next) {
        children.push_back(child);
    }
    xmlDoc* source = fragment->doc;
    for (xmlNode* child : children) {
        takeOut(child);
        if (source != nullptr) {
            adoptInto(child, doc);
        } else {
            xmlSetTreeDoc(child, doc);
        }
    }
    xmlSetTreeDoc(fragment, doc);
    for (xmlNode* child : children) {
        appendTo(fragment, child);
    }
}

}  // namespace

NodeClass<1, Element> Document::documentElement() const
{
    return node_ != nullptr ? wrap(xmlFirstElementChild(node_)) : arborn::Node();
}

NodeClass<1, Element> Document::createElement(const std::string& name) const
{
    return wrapNew<1, Element>(newElement(asDoc(node_), name));
}

NodeClass<1, Element> Document::createElement(const char* name) const
{
    return name != nullptr ? wrapNew<1, Element>(newElement(asDoc(node_), name))
                           : NodeClass<1, Element>();
}

NodeClass<11, DocumentFragment> Document::createDocumentFragment() const
{
    return wrapNew<11, DocumentFragment>(xmlNewDocFragment(asDoc(node_)));
}

NodeClass<3, Text> Document::createTextNode(const std::string& data) const
{
    return wrapNew<3, Text>(newText(asDoc(node_), data));
}

NodeClass<3, Text> Document::createTextNode(const char* data) const
{
    return data != nullptr ? wrapNew<3, Text>(xmlNewDocText(asDoc(node_), chars(data)))
                           : NodeClass<3, Text>();
}

NodeClass<8, Comment> Document::createComment(const std::string& data) const
{
    return wrapNew<8, Comment>(newComment(asDoc(node_), data));
}

NodeClass<8, Comment> Document::createComment(const char* data) const
{
    return data != nullptr ? wrapNew<8, Comment>(newComment(asDoc(node_), data))
                           : NodeClass<8, Comment>();
}

NodeClass<4, CDATASection> Document::createCDATASection(const std::string& data) const
{
    return wrapNew<4, CDATASection>(newCDATASection(asDoc(node_), data));
}

NodeClass<4, CDATASection> Document::createCDATASection(const char* data) const
{
    return data != nullptr ? wrapNew<4, CDATASection>(newCDATASection(asDoc(node_), data))
                           : NodeClass<4, CDATASection>();
}

NodeClass<7, ProcessingInstruction> Document::createProcessingInstruction(
    const std::string& target, const std::string& data) const
{
    if (!isTargetName(target) || !isInstructionData(data)) {
        return arborn::Node();
    }
    return wrapNew<7, ProcessingInstruction>(xmlNewDocPI(asDoc(node_), chars(target), chars(data)));
}

NodeClass<2, Attribute> Document::createAttribute(const std::string& name) const
{
    return wrapNew<2, Attribute>(newAttribute(asDoc(node_), name));
}

NodeClass<2, Attribute> Document::createAttribute(const char* name) const
{
    return name != nullptr ? wrapNew<2, Attribute>(newAttribute(asDoc(node_), name))
                           : NodeClass<2, Attribute>();
}

arborn::Node Document::importNode(arborn::Node node, bool deep) const
{
    xmlNode* source = nodeOf(node);
    if (source == nullptr) {
        return arborn::Node();
    }
    if (source->type == XML_ENTITY_REF_NODE && source->doc != asDoc(node_) &&
        !declaresEntityOf(asDoc(node_), source)) {
        return arborn::Node();
    }
    xmlNode* copy = xmlDocCopyNode(source, asDoc(node_), deep ? 1 : 2);
    if (copy != nullptr && source->doc != asDoc(node_)) {
        replaceUndeclaredReferences(copy, source->doc);
    }
    if (copy != nullptr && isDocument(copy)) {
        // A copied document is a document like any other: freeing it gives its parser use back.
        documentTakesParser();
    }
    return wrap(copy);
}

arborn::Node Document::adoptNode(arborn::Node node)
{
    xmlNode* adopted = nodeOf(node);
    if (adopted == nullptr) {
        return arborn::Node();
    }
    if (!movable(adopted) && adopted->type != XML_DOCUMENT_FRAG_NODE) {
        return arborn::Node();
    }
    xmlDoc* doc = asDoc(node_);
    if (adopted->doc != doc && doc == nullptr) {
        // Names of a document's nodes may live in its dictionary; they cannot leave it for no
        // document at all.
        return arborn::Node();
    }
    if (adopted->type == XML_ENTITY_REF_NODE && adopted->doc != doc &&
        !declaresEntityOf(doc, adopted)) {
        return arborn::Node();
    }
    takeOut(adopted);
    if (adopted->doc != doc) {
        xmlDoc* source = adopted->doc;
        if (adopted->type == XML_DOCUMENT_FRAG_NODE) {
            adoptFragment(adopted, doc);
        } else if (adopted->doc == nullptr) {
            xmlSetTreeDoc(adopted, doc);
        } else {
            // Unlike a plain change of the document pointers, this moves names out of the old
            // document's dictionary and namespaces out of its keeping.
            adoptInto(adopted, doc);
        }
        replaceUndeclaredReferences(adopted, source);
        countHandlesIn(adopted);
    }
    settle(adopted);
    return node;
}

}  // namespace implementation
}  // namespace arborn
