/*
 * Hooks libxml2's node-free callback and stores the type and name of freed nodes in the live
 * FreeLog, reached through a file-wide pointer because the callback carries no user data.
 */
#include "support.h"

#include <libxml/globals.h>
#include <libxml/tree.h>

namespace arborn::testing {

namespace {

FreeLog* current = nullptr;

void record(xmlNode* node)
{
    if (current == nullptr) {
        return;
    }
    std::string name;
    if (node->type != XML_DOCUMENT_NODE && node->name != nullptr) {
        name = reinterpret_cast<const char*>(node->name);
    }
    current->freed.emplace_back(static_cast<int>(node->type), name);
}

}  // namespace

FreeLog::FreeLog()
{
    // One log at a time: a second would take over this pointer and clear it when it goes.
    current = this;
    xmlDeregisterNodeDefault(record);
}

FreeLog::~FreeLog()
{
    xmlDeregisterNodeDefault(nullptr);
    current = nullptr;
}

int FreeLog::count(int type, const std::string& name) const
{
    int n = 0;
    for (const auto& [freedType, freedName] : freed) {
        // An empty name matches any node of the type.
        if (freedType == type && (name.empty() || freedName == name)) {
            ++n;
        }
    }
    return n;
}

}  // namespace arborn::testing
