// Visiting every node of a subtree.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace arborn {

// Visits every node of a subtree, the attributes of its elements included, without recursion
// (trees built through the interface may be deeper than any stack). An entity reference's
// children belong to the entity's declaration, not to the reference.
template <class Visit>
void forEachNode(xmlNode* root, Visit&& visit)
{
    std::vector<xmlNode*> pending{root};
    while (!pending.empty()) {
        xmlNode* node = pending.back();
        pending.pop_back();
        visit(node);
        if (node != root && node->next != nullptr) {
            pending.push_back(node->next);
        }
        if (node->type == XML_ELEMENT_NODE && node->properties != nullptr) {
            pending.push_back(reinterpret_cast<xmlNode*>(node->properties));
        }
        if (node->type != XML_ENTITY_REF_NODE && node->children != nullptr) {
            pending.push_back(node->children);
        }
    }
}

}  // namespace arborn
