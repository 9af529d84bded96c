// Nodes to text and text to nodes: the XML dump, the debug outline and fragment parsing.
#include "check.h"
#include "errorCapture.h"
#include "libxmlNodeHandle.h"
#include "text.h"
#include "treeEdit.h"

#include <libxml/parser.h>

#include <climits>

namespace arborn {
namespace implementation {

std::string Node::dump(bool format, std::int32_t level) const
{
    if (node_ == nullptr) {
        return std::string();
    }
    xmlBuffer* buffer = xmlBufferCreate();
    std::string result;
    // xmlNodeDump returns the number of bytes written, or -1 on failure, in which case the result
    // stays empty.
    if (xmlNodeDump(buffer, node_->doc, node_, level, format ? 1 : 0) > 0) {
        result.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                      static_cast<std::size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return result;
}

// Writes one line per node and recurses with one more tab, attributes before children. An element
// a holding the text x gives a line ending in (a), then a line one tab deeper ending in (x).
std::string Node::debug_dump(std::uint32_t indent) const
{
    if (node_ == nullptr) {
        return "(null)\n";
    }
    std::string line(indent, '\t');
    line += "* ";
    line += nodeTypeName();
    switch (node_->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            line += "(" + nodeName() + ")\n";
            for (arborn::Node attribute : attributes()) {
                line += attribute->debug_dump(indent + 1);
            }
            for (arborn::Node child : childNodes()) {
                line += child->debug_dump(indent + 1);
            }
            break;
        }
        case XML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            line += "\n";
            for (arborn::Node child : childNodes()) {
                line += child->debug_dump(indent + 1);
            }
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
            line += "(" + nodeValue() + ")\n";
            break;
        case XML_PI_NODE:
            line += "(" + nodeName() + ":" + nodeValue() + ")\n";
            break;
        case XML_ENTITY_REF_NODE:
        case XML_ENTITY_NODE:
        case XML_DOCUMENT_TYPE_NODE:
        case XML_NOTATION_NODE:
            line += "(" + nodeName() + ")\n";
            break;
        default:
            line += "(unknown)\n";
            break;
    }
    return line;
}

NodeClass<11, DocumentFragment> Node::parseInNodeContext(const std::string& xml) const
{
    if (node_ == nullptr || node_->doc == nullptr) {
        return arborn::Node();
    }
    // libxml2 takes the length as an int; a longer string would be narrowed to a wrong, possibly
    // negative, length.
    ARBORN_ASSERT(xml.size() <= INT_MAX);
    xmlNode* list = nullptr;
    xmlParserErrors failure = XML_ERR_OK;
    {
        // The block ends the capture right after the parse, so the caller's error channels are
        // back before the tree is touched. Only the return code decides here; the recorded message
        // is not read.
        ErrorCapture capture;
        failure = xmlParseInNodeContext(node_, xml.data(), static_cast<int>(xml.size()), 0, &list);
    }
    if (failure != XML_ERR_OK) {
        return arborn::Node();
    }
    xmlDoc* doc = node_->doc;
    // A list that hangs from the document without naming it as parent is cut off there. Otherwise
    // the document and the fragment would both lead to the same nodes, and both would free them.
    if (list != nullptr && doc->children == list &&
        list->parent != reinterpret_cast<xmlNode*>(doc)) {
        doc->children = nullptr;
    }
    xmlNode* fragment = xmlNewDocFragment(doc);
    // A null list leaves the fragment without children, so a parse that yields no nodes still
    // returns a fragment, while a failed one returns an empty Node.
    xmlAddChildList(fragment, list);
    // The parsed nodes use the namespaces in scope of the context node; they must not depend on
    // its declarations, which may go before the fragment does.
    for (xmlNode* child = fragment->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            keepNamespaces(child);
        }
    }
    // The fragment has no parent, so wrap makes its handle hold the document, which stays alive as
    // long as the fragment needs it.
    return wrap(fragment);
}

}  // namespace implementation
}  // namespace arborn
