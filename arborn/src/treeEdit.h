// Tree changes shared by the node, element and attribute operations.
#pragma once

#include <libxml/tree.h>

namespace arborn {

inline xmlNode* asNode(xmlAttr* attr)
{
    return reinterpret_cast<xmlNode*>(attr);
}

// Makes every namespace reference in root's subtree point to a declaration inside it (on root
// when need be), so that the subtree no longer depends on root's ancestors.
void keepNamespaces(xmlNode* root);

// The kinds of node that may change places. Documents never do; the document type declaration
// and its declarations stay where the parser put them, since entity references point into them.
bool movable(const xmlNode* node);

// Takes a node out of its parent. The node keeps its namespaces: those it used from its former
// ancestors are declared on it (elements) or kept by its document (attributes), so that freeing
// the ancestors leaves nothing dangling.
void takeOut(xmlNode* node);

// Takes every child out of the node; held children live on outside the tree, the rest are freed.
void clearChildren(xmlNode* node);

// Before an attribute joins an element: takes out the element's attribute of the same name and
// namespace (other than keep), freeing it unless it is held.
void removeNamesake(xmlNode* element, xmlNode* attribute, xmlNode* keep);

// After a node joined a tree: its hold on the document goes, and an attribute's namespace is
// looked up in its new scope.
void placed(xmlNode* node);

// Places node (a fragment: its children, in order) before reference, or as the parent's last
// child. A text node keeps its identity: libxml2 would merge it into a neighbour and free it.
void placeBefore(xmlNode* reference, xmlNode* node);
void appendTo(xmlNode* parent, xmlNode* node);

// appendTo in few steps for the common case, a held node that holds nothing and is in no tree going
// at the end of another element of its document: no check before an insertion could refuse it.
// False, with nothing done, for any other case.
bool appendLeaf(xmlNode* parent, xmlNode* node);

}  // namespace arborn
