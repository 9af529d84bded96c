// The counted handle behind Node values, and the library's ownership bookkeeping.
#pragma once

#include "check.h"

#include <arborn/arborn.h>
#include <libxml/tree.h>

#include <cstdint>
#include <new>

namespace arborn {

// One handle per libxml2 node at most; the node's _private holds its address while attached.
// Besides the values' count, a document's handle counts the nodes outside any tree that keep the
// document alive, and such a node's handle remembers the document it keeps.
class libxmlNodeHandle : public HandleCore
{
public:
    // The handle in node's _private, made on first use.
    static libxmlNodeHandle* of(xmlNode* node);

    bool own(const xmlNode* node) const { return view->node_ == node; }
    xmlNode* node() const { return view->node_; }
    xmlDoc* countedIn() const { return countedIn_; }
    // The view of an empty value: no node.
    static implementation::Node* emptyView();
    static xmlNode* nodeOf(const implementation::Node* view) { return view->node_; }

    // A value for a node just made (no handle, in no tree, not a document) of type N: no look for
    // a handle, no check on where the node is, and the view known without looking at the node.
    template <int N, class T>
    static NodeClass<N, T> valueOfNew(xmlNode* node)
    {
        ARBORN_ASSERT(node->_private == nullptr);
        xmlDoc* doc = node->doc;
        if (doc != nullptr) {
            // Outside any tree, the node keeps its document alive (see settle), and its handle
            // counts among the document's; the document's handle is made here when it has none.
            libxmlNodeHandle* document = doc->_private != nullptr
                                             ? static_cast<libxmlNodeHandle*>(doc->_private)
                                             : of(reinterpret_cast<xmlNode*>(doc));
            ++document->holds_;
            ++document->handlesInside_;
        }
        return NodeClass<N, T>(new libxmlNodeHandle(node, doc, static_cast<T*>(nullptr)));
    }

    // Called when the last value let go of the handle.
    static void lastValueGone(libxmlNodeHandle* handle);
    // Empties every value of the handle (see Node::invalidate).
    void invalidate();

    // Freed handles' memory is kept per thread for reuse.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

private:
    explicit libxmlNodeHandle(xmlNode* node);
    // The handle of a node just made with the view T, holding and counted in doc (the node's).
    template <class T>
    libxmlNodeHandle(xmlNode* node, xmlDoc* doc, T*)
        : HandleCore{nullptr, 0}, heldDoc_(doc), countedIn_(doc)
    {
        view = new (storage_) T(node);
        node->_private = this;
    }
    ~libxmlNodeHandle() = default;
    libxmlNodeHandle(const libxmlNodeHandle&) = delete;
    libxmlNodeHandle& operator=(const libxmlNodeHandle&) = delete;

    void detach();

    friend void settle(xmlNode* node);
    friend void enteredTree(xmlNode* node);
    friend void detachHandlesIn(xmlNode* root);
    friend void holdDocument(xmlDoc* doc);
    friend void releaseDocument(xmlDoc* doc);
    friend void freeOwned(libxmlNodeHandle* handle);
    friend void countHandlesIn(xmlNode* root);
    friend bool mayHaveHandles(const xmlNode* node);

    // Counts the handle in its node's document (see countedIn_).
    void countIn(xmlDoc* doc);

    alignas(implementation::Node) unsigned char storage_[sizeof(implementation::Node)];
    std::int32_t holds_ = 0;
    xmlDoc* heldDoc_ = nullptr;
    // The document whose handle counts this handle among its attached ones (its node's document
    // when it was counted), and, on a document's handle, that count: freeing a document whose
    // count is 0 needs no look for handles in it.
    xmlDoc* countedIn_ = nullptr;
    std::int64_t handlesInside_ = 0;
};

inline bool isDocument(const xmlNode* node)
{
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// True when a handle holds the node, so that some value may still refer to it (inline: every
// edit asks it of the nodes it moves).
inline bool owned(const xmlNode* node)
{
    return node->_private != nullptr &&
           static_cast<const libxmlNodeHandle*>(node->_private)->own(node);
}

// A Node for the libxml2 node (empty for null).
Node wrap(xmlNode* node);
inline Node wrap(xmlAttr* attr)
{
    return wrap(reinterpret_cast<xmlNode*>(attr));
}
inline Node wrap(xmlDoc* doc)
{
    return wrap(reinterpret_cast<xmlNode*>(doc));
}

// A value for a node just made (no handle, in no tree, not a document) of type N, or empty for
// null: what wrap gives, without the look for a handle, the checks on where the node is and the
// check of its type.
template <int N, class T>
NodeClass<N, T> wrapNew(xmlNode* node)
{
    return node != nullptr ? libxmlNodeHandle::valueOfNew<N, T>(node) : NodeClass<N, T>();
}

// The libxml2 node a value designates, or null.
xmlNode* nodeOf(const Node& node);

// Brings the document hold of a held node up to date after the node entered or left a tree:
// a node outside any tree keeps its document alive.
void settle(xmlNode* node);

// settle for a held node, not an attribute, that came from no tree into one of its own document.
void enteredTree(xmlNode* node);

// Frees a node that is outside any tree (or a document) with its whole subtree; values for any
// node in it turn empty first. handlesInside false says that no node in it has a handle.
void freeTree(xmlNode* node);
void freeTree(xmlNode* node, bool handlesInside);

// After nodes changed documents (adopted, or inserted from no document): the handles in root's
// subtree are counted in their node's document now.
void countHandlesIn(xmlNode* root);

// A node that a change took out of its tree: it lives on with its values, or goes now.
void orphaned(xmlNode* node);

}  // namespace arborn
