/*
 * Moves nodes into, within and out of libxml2 trees while keeping namespace pointers, text node
 * identity and document holds in order. An insertion runs in three steps: takeOut unlinks the node
 * and frees it from its old ancestors' namespaces, a libxml2 call links it in, and placed then
 * updates the handle counts, an attribute's namespace and the document hold. A fragment goes
 * through these steps child by child. appendLeaf links directly and is limited to cases where
 * these steps have nothing else to do.
 */
#include "treeEdit.h"

#include "libxmlNodeHandle.h"
#include "text.h"
#include "treeWalk.h"

#include <cstring>

namespace arborn {

namespace {

bool isXmlPrefix(const xmlNs* ns)
{
    return ns->prefix != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0;
}

// Compares declarations by address, not by URI: an equal declaration on an outer ancestor would
// still dangle once that ancestor is freed. The walk includes root itself.
bool declaredWithin(xmlNode* node, xmlNode* root, const xmlNs* ns)
{
    for (xmlNode* scope = node; scope != nullptr; scope = scope->parent) {
        if (scope->type == XML_ELEMENT_NODE) {
            for (xmlNs* declared = scope->nsDef; declared != nullptr; declared = declared->next) {
                if (declared == ns) {
                    return true;
                }
            }
        }
        if (scope == root) {
            break;
        }
    }
    return false;
}

// Two nulls count as equal, so two default namespaces (null prefix) match.
bool sameText(const xmlChar* a, const xmlChar* b)
{
    return xmlStrEqual(a, b) != 0;
}

// Declares ns's URI on the element, under ns's prefix or, when the element has that prefix for
// another URI, under a numbered variant of it.
xmlNs* declareOn(xmlNode* element, const xmlNs* ns)
{
    // xmlNewNs gives null when the element already declares this prefix.
    if (xmlNs* made = xmlNewNs(element, ns->href, ns->prefix)) {
        return made;
    }
    const std::string base = ns->prefix != nullptr ? text(ns->prefix) : std::string("ns");
    for (int n = 1; n < 1000; ++n) {
        const std::string prefix = base + std::to_string(n);
        // The search also covers ancestors, so a new prefix hides none in scope. With p, p1 and p2
        // taken, p3 is declared; a null prefix starts at ns1.
        if (xmlSearchNs(element->doc, element, chars(prefix)) == nullptr) {
            if (xmlNs* made = xmlNewNs(element, ns->href, chars(prefix))) {
                return made;
            }
        }
    }
    return nullptr;
}

// A namespace with ns's prefix and URI that lives as long as root.
xmlNs* namespaceFor(xmlNode* root, const xmlNs* ns)
{
    if (isXmlPrefix(ns)) {
        return xmlSearchNs(root->doc, root, ns->prefix);
    }
    // Only an element can carry a declaration.
    if (root->type != XML_ELEMENT_NODE) {
        return nullptr;
    }
    for (xmlNs* declared = root->nsDef; declared != nullptr; declared = declared->next) {
        if (sameText(declared->prefix, ns->prefix) && sameText(declared->href, ns->href)) {
            return declared;
        }
    }
    if (ns->prefix != nullptr) {
        // Attributes need a prefix to be in a namespace, so no default namespace will do.
        for (xmlNs* declared = root->nsDef; declared != nullptr; declared = declared->next) {
            // For p bound to urn:a, a q on root bound to urn:a is reused, so the node's prefix may
            // change.
            if (declared->prefix != nullptr && sameText(declared->href, ns->href)) {
                return declared;
            }
        }
    }
    return declareOn(root, ns);
}

bool isText(const xmlNode* node)
{
    return node != nullptr && node->type == XML_TEXT_NODE;
}

// libxml2 merges a text node that it inserts next to a text node into that one and frees it; a
// placeholder comment takes the place first and the text node replaces it, keeping its identity.
template <class Insert>
void insertText(xmlNode* text, Insert&& insert)
{
    // The comment is never text, so nothing merges with it. It can be freed only after the
    // replacement has unlinked it.
    xmlNode* placeholder = xmlNewComment(nullptr);
    insert(placeholder);
    xmlReplaceNode(placeholder, text);
    xmlFreeNode(placeholder);
}

}  // namespace

void keepNamespaces(xmlNode* root)
{
    // A declaration added to root for one node is found again by namespaceFor for the next, so it
    // is not repeated.
    forEachNode(root, [root](xmlNode* node) {
        if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
            node->ns != nullptr && !declaredWithin(node, root, node->ns)) {
            node->ns = namespaceFor(root, node->ns);
        }
    });
}

void takeOut(xmlNode* node)
{
    if (node->parent == nullptr) {
        return;
    }
    if (node->type == XML_ATTRIBUTE_NODE && node->doc != nullptr &&
        xmlDOMWrapRemoveNode(nullptr, node->doc, node, 0) == 0) {
        return;
    }
    // The former ancestors must still be alive here, because keepNamespaces reads their
    // declarations through the old pointers.
    xmlUnlinkNode(node);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        keepNamespaces(node);
    }
}

void clearChildren(xmlNode* node)
{
    while (xmlNode* child = node->children) {
        if (owned(child)) {
            takeOut(child);
            settle(child);
        } else {
            // The child is freed at once, so its namespaces need no keeping, unlike those of a
            // held child.
            xmlUnlinkNode(child);
            freeTree(child);
        }
    }
}

void removeNamesake(xmlNode* element, xmlNode* attribute, xmlNode* keep)
{
    xmlAttr* present = xmlHasNsProp(element, attribute->name,
                                    attribute->ns != nullptr ? attribute->ns->href : nullptr);
    xmlNode* namesake = asNode(present);
    // xmlHasNsProp can also return a default declared in the DTD, which is no attribute of the
    // element and must stay; the type check leaves it alone.
    if (namesake == nullptr || namesake == attribute || namesake == keep ||
        namesake->type != XML_ATTRIBUTE_NODE) {
        return;
    }
    takeOut(namesake);
    orphaned(namesake);
}

void placed(xmlNode* node)
{
    // A node that came from no document may bring handles along: they count in this one now.
    if (!owned(node) || static_cast<libxmlNodeHandle*>(node->_private)->countedIn() != node->doc) {
        // An unheld node has no count of its own to compare, yet its descendants may have handles,
        // so the subtree is walked.
        countHandlesIn(node);
    }
    if (node->type == XML_ATTRIBUTE_NODE && node->ns != nullptr && !isXmlPrefix(node->ns) &&
        node->parent != nullptr) {
        xmlNode* element = node->parent;
        xmlNs* inScope = xmlSearchNsByHref(element->doc, element, node->ns->href);
        // An unprefixed attribute is in no namespace, so a default declaration of the URI will not
        // serve. If only xmlns="urn:a" is in scope, the attribute's own prefix is declared on the
        // element.
        if (inScope != nullptr && inScope->prefix != nullptr) {
            node->ns = inScope;
        } else if (xmlNs* made = declareOn(element, node->ns)) {
            node->ns = made;
        }
    }
    settle(node);
}

void placeBefore(xmlNode* reference, xmlNode* node)
{
    if (node->type == XML_DOCUMENT_FRAG_NODE) {
        // Each child leaves the fragment as it is placed, which ends the loop. Placing a, then b,
        // before the same reference gives a, b, reference.
        while (xmlNode* child = node->children) {
            placeBefore(reference, child);
        }
        return;
    }
    takeOut(node);
    // Tested after takeOut, since until then reference->prev could be the node itself or a
    // neighbour about to change.
    if (node->type == XML_TEXT_NODE && (isText(reference) || isText(reference->prev))) {
        insertText(
            node, [reference](xmlNode* placeholder) { xmlAddPrevSibling(reference, placeholder); });
    } else {
        xmlAddPrevSibling(reference, node);
    }
    placed(node);
}

void appendTo(xmlNode* parent, xmlNode* node)
{
    if (node->type == XML_DOCUMENT_FRAG_NODE) {
        while (xmlNode* child = node->children) {
            appendTo(parent, child);
        }
        return;
    }
    takeOut(node);
    if (node->type == XML_TEXT_NODE && isText(parent->last)) {
        insertText(node, [parent](xmlNode* placeholder) { xmlAddChild(parent, placeholder); });
    } else {
        if (node->type == XML_ATTRIBUTE_NODE) {
            // Done before xmlAddChild, which would itself free an attribute of the same name even
            // if a value still holds it.
            removeNamesake(parent, node, nullptr);
        }
        xmlAddChild(parent, node);
    }
    placed(node);
}

bool appendLeaf(xmlNode* parent, xmlNode* node)
{
    // A node without children cannot be an ancestor of parent, so ruling out parent itself is
    // enough to prevent a cycle.
    if (parent->type != XML_ELEMENT_NODE || node == parent || node->parent != nullptr ||
        node->children != nullptr || node->doc != parent->doc) {
        return false;
    }
    switch (node->type) {
        case XML_TEXT_NODE:
            // Adjacent text is left to appendTo, which goes through the placeholder.
            if (isText(parent->last)) {
                return false;
            }
            break;
        case XML_ELEMENT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            break;
        default:
            return false;
    }
    // What xmlAddChild does in this case, without its checks for the others.
    node->parent = parent;
    if (parent->children == nullptr) {
        parent->children = node;
    } else {
        parent->last->next = node;
        node->prev = parent->last;
    }
    parent->last = node;
    // The document is unchanged, so the handle counts stay right and only the hold needs updating.
    enteredTree(node);
    return true;
}

// A fragment gives false too: placeBefore and appendTo accept one, but only its children gain a
// place.
bool movable(const xmlNode* node)
{
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            return true;
        default:
            return false;
    }
}

}  // namespace arborn
