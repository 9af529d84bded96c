#include "entities.h"

#include "libxmlNodeHandle.h"
#include "text.h"
#include "treeWalk.h"

#include <libxml/entities.h>

#include <string>
#include <vector>

namespace arborn {

namespace {

// The entity's text as source reads it, or "&name;" when source does not declare it.
std::string entityText(xmlDoc* source, const xmlChar* name)
{
    if (source != nullptr && xmlGetDocEntity(source, name) != nullptr) {
        xmlNode* reference = xmlNewReference(source, name);
        std::string content = takeText(xmlNodeGetContent(reference));
        xmlFreeNode(reference);
        return content;
    }
    return "&" + text(name) + ";";
}

}  // namespace

bool declaresEntityOf(const xmlDoc* doc, const xmlNode* reference)
{
    return xmlGetDocEntity(doc, reference->name) != nullptr;
}

void replaceUndeclaredReferences(xmlNode* root, xmlDoc* source)
{
    std::vector<xmlNode*> undeclared;
    forEachNode(root, [root, &undeclared](xmlNode* node) {
        if (node != root && node->type == XML_ENTITY_REF_NODE &&
            !declaresEntityOf(node->doc, node)) {
            undeclared.push_back(node);
        }
    });
    for (xmlNode* reference : undeclared) {
        const std::string content = entityText(source, reference->name);
        xmlNode* replacement =
            xmlNewDocTextLen(reference->doc, chars(content), static_cast<int>(content.size()));
        xmlReplaceNode(reference, replacement);
        // Adoption moved the reference into the new document with the rest; a handle on it must
        // count there too, or it would still name the old document once that is freed.
        countHandlesIn(reference);
        orphaned(reference);
    }
}

void contentSet(xmlNode* node, std::string_view value)
{
    if (value.find('&') != std::string_view::npos) {
        replaceUndeclaredReferences(node, nullptr);
    }
}

}  // namespace arborn
