// Visiting every node of a subtree.
#pragma once

#include <libxml/tree.h>

namespace arborn {

// Visits every node of a subtree, the attributes of its elements included, without recursion
// (trees built through the interface may be deeper than any stack) and without a stack of its
// own: it follows the parent links back up. An entity reference's children belong to the
// entity's declaration, not to the reference. visit may change a node but not the tree's links.
template <class Visit>
void forEachNode(xmlNode* root, Visit&& visit)
{
    xmlNode* node = root;
    while (true) {
        visit(node);
        if (node->type == XML_ELEMENT_NODE && node->properties != nullptr) {
            node = reinterpret_cast<xmlNode*>(node->properties);
            continue;
        }
        if (node->type != XML_ENTITY_REF_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Up to the first ancestor (or the node itself) with a next sibling; an element's last
        // attribute leads on to the element's children.
        while (true) {
            if (node == root) {
                return;
            }
            if (node->next != nullptr) {
                node = node->next;
                break;
            }
            xmlNode* parent = node->parent;
            if (node->type == XML_ATTRIBUTE_NODE && parent->children != nullptr) {
                node = parent->children;
                break;
            }
            node = parent;
        }
    }
}

}  // namespace arborn
