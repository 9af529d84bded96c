// Entity references that land where their entity is not declared.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace arborn {

// True when doc (or no document: only the predefined entities) declares the entity that the
// reference names.
bool declaresEntityOf(const xmlDoc* doc, const xmlNode* reference);

// Replaces every reference below root to an entity that root's document does not declare by a
// text node: the entity's text as source declares it, or the reference's own text "&name;" when
// source declares nothing either. A dump would write such a reference as "&name;", which does not
// parse again. A replaced reference that a value holds lives on outside the tree.
void replaceUndeclaredReferences(xmlNode* root, xmlDoc* source);

// After node's content was set from value, in which libxml2 reads entity references.
void contentSet(xmlNode* node, std::string_view value);

}  // namespace arborn
