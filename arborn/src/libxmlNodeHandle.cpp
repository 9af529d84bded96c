#include "libxmlNodeHandle.h"

#include "check.h"
#include "parserUses.h"
#include "treeWalk.h"

#include <libxml/parser.h>

#include <new>
#include <utility>
#include <vector>

namespace {

// Handles allocated, and those of them still attached to a node.
std::int64_t allocatedHandles = 0;
std::int64_t attachedHandles = 0;

#if defined(__SANITIZE_ADDRESS__)
#define ARBORN_HANDLE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARBORN_HANDLE_POOL 0
#endif
#endif
#ifndef ARBORN_HANDLE_POOL
#define ARBORN_HANDLE_POOL 1
#endif

// Freed handles waiting for reuse (not under AddressSanitizer, which should see every free).
struct FreeSlot
{
    FreeSlot* next;
};
FreeSlot* freeSlots = nullptr;
std::size_t freeSlotCount = 0;
constexpr std::size_t maxFreeSlots = 1 << 16;

}  // namespace

namespace arborn {

std::int64_t handleCount()
{
    return allocatedHandles;
}

libxmlNodeHandle::libxmlNodeHandle(xmlNode* node)
{
    static_assert(sizeof(implementation::Element) == sizeof(implementation::Node) &&
                      sizeof(implementation::Document) == sizeof(implementation::Node) &&
                      sizeof(implementation::Attribute) == sizeof(implementation::Node),
                  "views hold nothing but the node's address");
    switch (node->type) {
        case XML_ELEMENT_NODE:
            view_ = new (storage_) implementation::Element(node);
            break;
        case XML_ATTRIBUTE_NODE:
            view_ = new (storage_) implementation::Attribute(node);
            break;
        case XML_TEXT_NODE:
            view_ = new (storage_) implementation::Text(node);
            break;
        case XML_CDATA_SECTION_NODE:
            view_ = new (storage_) implementation::CDATASection(node);
            break;
        case XML_PI_NODE:
            view_ = new (storage_) implementation::ProcessingInstruction(node);
            break;
        case XML_COMMENT_NODE:
            view_ = new (storage_) implementation::Comment(node);
            break;
        case XML_DOCUMENT_NODE:
            view_ = new (storage_) implementation::Document(node);
            break;
        case XML_DOCUMENT_FRAG_NODE:
            view_ = new (storage_) implementation::DocumentFragment(node);
            break;
        default:
            view_ = new (storage_) implementation::Node(node);
            break;
    }
    node->_private = this;
    ++allocatedHandles;
    ++attachedHandles;
}

void* libxmlNodeHandle::operator new(std::size_t size)
{
    if (ARBORN_HANDLE_POOL && freeSlots != nullptr) {
        FreeSlot* slot = freeSlots;
        freeSlots = slot->next;
        --freeSlotCount;
        return slot;
    }
    return ::operator new(size);
}

void libxmlNodeHandle::operator delete(void* memory) noexcept
{
    if (ARBORN_HANDLE_POOL && freeSlotCount < maxFreeSlots) {
        freeSlots = new (memory) FreeSlot{freeSlots};
        ++freeSlotCount;
        return;
    }
    ::operator delete(memory);
}

libxmlNodeHandle::~libxmlNodeHandle()
{
    --allocatedHandles;
}

libxmlNodeHandle* libxmlNodeHandle::of(xmlNode* node_ptr)
{
    if (node_ptr->_private == nullptr) {
        return new libxmlNodeHandle(node_ptr);
    }
    // clang-format off
    ARBORN_ASSERT(static_cast<libxmlNodeHandle *>(node_ptr->_private)->own(node_ptr));
    // clang-format on
    return static_cast<libxmlNodeHandle*>(node_ptr->_private);
}

implementation::Node* libxmlNodeHandle::emptyView()
{
    static implementation::Node empty{nullptr};
    return &empty;
}

void libxmlNodeHandle::detach()
{
    xmlNode* node = view_->node_;
    if (node != nullptr) {
        node->_private = nullptr;
        view_->node_ = nullptr;
        --attachedHandles;
    }
}

bool owned(const xmlNode* node)
{
    return node->_private != nullptr &&
           static_cast<const libxmlNodeHandle*>(node->_private)->own(node);
}

void holdDocument(xmlDoc* doc)
{
    ++libxmlNodeHandle::of(reinterpret_cast<xmlNode*>(doc))->holds_;
}

void releaseDocument(xmlDoc* doc)
{
    auto* handle = static_cast<libxmlNodeHandle*>(doc->_private);
    if (--handle->holds_ == 0 && handle->count == 0) {
        freeOwned(handle);
    }
}

void settle(xmlNode* node)
{
    if (node == nullptr || !owned(node)) {
        return;
    }
    auto* handle = static_cast<libxmlNodeHandle*>(node->_private);
    xmlDoc* wanted = nullptr;
    if (!isDocument(node) && node->parent == nullptr) {
        wanted = node->doc;
    }
    if (handle->heldDoc_ == wanted) {
        return;
    }
    // Take the new hold before giving up the old one: the old document may go with it.
    if (wanted != nullptr) {
        holdDocument(wanted);
    }
    xmlDoc* previous = std::exchange(handle->heldDoc_, wanted);
    if (previous != nullptr) {
        releaseDocument(previous);
    }
}

void detachHandlesIn(xmlNode* root)
{
    std::vector<xmlDoc*> heldElsewhere;
    forEachNode(root, [&heldElsewhere](xmlNode* node) {
        if (!owned(node)) {
            return;
        }
        auto* handle = static_cast<libxmlNodeHandle*>(node->_private);
        if (handle->heldDoc_ != nullptr) {
            heldElsewhere.push_back(std::exchange(handle->heldDoc_, nullptr));
        }
        handle->detach();
        if (handle->count == 0) {
            delete handle;
        }
    });
    for (xmlDoc* doc : heldElsewhere) {
        releaseDocument(doc);
    }
}

void freeTree(xmlNode* node)
{
    if (attachedHandles > 0) {
        detachHandlesIn(node);
    }
    if (isDocument(node)) {
        xmlFreeDoc(reinterpret_cast<xmlDoc*>(node));
        documentGivesParserBack();
    } else if (node->type == XML_ATTRIBUTE_NODE) {
        xmlFreeProp(reinterpret_cast<xmlAttr*>(node));
    } else {
        xmlFreeNode(node);
    }
}

// The last value of an attached handle is gone (and no node keeps its document).
void freeOwned(libxmlNodeHandle* handle)
{
    xmlNode* node = handle->node();
    xmlDoc* held = std::exchange(handle->heldDoc_, nullptr);
    handle->detach();
    delete handle;
    if (isDocument(node) || node->parent == nullptr) {
        freeTree(node);
    }
    // The node is gone before its document may go: its names may live in the document's
    // dictionary.
    if (held != nullptr) {
        releaseDocument(held);
    }
}

void orphaned(xmlNode* node)
{
    if (owned(node)) {
        settle(node);
    } else {
        freeTree(node);
    }
}

void libxmlNodeHandle::drop(libxmlNodeHandle* handle)
{
    if (handle == nullptr || --handle->count > 0) {
        return;
    }
    if (handle->node() == nullptr) {
        delete handle;
    } else if (handle->holds_ == 0) {
        freeOwned(handle);
    }
}

void libxmlNodeHandle::invalidate()
{
    xmlNode* node = view_->node_;
    if (node == nullptr) {
        return;
    }
    if (isDocument(node)) {
        detach();
        if (holds_ > 0) {
            // Nodes outside any tree still need the document; they keep it under a new handle.
            auto* successor = new libxmlNodeHandle(node);
            successor->holds_ = std::exchange(holds_, 0);
        } else {
            freeTree(node);
        }
    } else if (node->parent == nullptr) {
        xmlDoc* held = std::exchange(heldDoc_, nullptr);
        detach();
        freeTree(node);
        if (held != nullptr) {
            releaseDocument(held);
        }
    } else {
        detach();
    }
}

Node wrap(xmlNode* node)
{
    if (node == nullptr) {
        return Node();
    }
    Node result(libxmlNodeHandle::of(node));
    settle(node);
    return result;
}

xmlNode* nodeOf(const Node& node)
{
    return libxmlNodeHandle::nodeOf(node.operator->());
}

Node::Node(libxmlNodeHandle* handle) : handle_(handle)
{
    if (handle_ != nullptr) {
        ++handle_->count;
    }
}

Node::Node(const Node& other) : handle_(other.handle_)
{
    if (handle_ != nullptr) {
        ++handle_->count;
    }
}

Node::Node(Node&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Node::~Node()
{
    libxmlNodeHandle::drop(handle_);
}

Node& Node::operator=(const Node& other)
{
    if (other.handle_ != handle_) {
        libxmlNodeHandle* previous = handle_;
        handle_ = other.handle_;
        if (handle_ != nullptr) {
            ++handle_->count;
        }
        libxmlNodeHandle::drop(previous);
    }
    return *this;
}

Node& Node::operator=(Node&& other) noexcept
{
    if (this != &other) {
        libxmlNodeHandle* previous = std::exchange(handle_, std::exchange(other.handle_, nullptr));
        libxmlNodeHandle::drop(previous);
    }
    return *this;
}

implementation::Node* Node::operator->() const
{
    return handle_ != nullptr ? handle_->view() : libxmlNodeHandle::emptyView();
}

Node::operator bool_type() const
{
    return handle_ != nullptr && handle_->node() != nullptr ? &member_ptr_as_bool_::member
                                                            : nullptr;
}

bool Node::operator==(const Node& other) const
{
    return nodeOf(*this) == nodeOf(other);
}

void Node::invalidate()
{
    if (handle_ != nullptr) {
        handle_->invalidate();
    }
}

}  // namespace arborn
