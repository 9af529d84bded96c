#include "libxmlNodeHandle.h"

#include "check.h"
#include "parserUses.h"
#include "treeWalk.h"

#include <libxml/parser.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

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

struct FreeSlot
{
    FreeSlot* next;
};
constexpr std::size_t maxFreeSlots = 1 << 16;

// What one thread keeps about handles: the memory of freed handles for reuse (not under
// AddressSanitizer, which should see every free), and how many handles' memory it took from the
// heap minus how many it gave back. Every handle's memory is either a live handle's or kept by a
// thread, so the live handles are the sum over all threads of that balance minus what each keeps:
// reusing kept memory counts without a step of its own. Handles come and go with every node a
// walk visits, so this is plain thread-local data: no lock, no locked instruction, no
// initialisation check. Only the thread writes its fields; the atomics are for handleCount().
// What it keeps is counted as the room left for more (maxFreeSlots less what it keeps): that
// room is 0 until the thread enrols, so that the test for room when a handle goes also sends a
// thread that is not enrolled yet the slow way, and the common case checks nothing else.
struct ThreadStock
{
    std::atomic<std::int64_t> balance;
    FreeSlot* freeSlots;
    std::atomic<std::size_t> room;
    bool enrolled;
};

thread_local ThreadStock stock __attribute__((tls_model("initial-exec"))) = {};

// A change of one of this thread's counts (no other thread writes them).
template <class Count, class Change>
void add(std::atomic<Count>& count, Change change)
{
    count.store(count.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

// Gives all kept memory back to the heap.
__attribute__((noinline)) void giveBackKept() noexcept
{
    while (FreeSlot* slot = stock.freeSlots) {
        stock.freeSlots = slot->next;
        ::operator delete(slot);
        add(stock.balance, -1);
        add(stock.room, 1);
    }
}

struct StockRegistry
{
    std::mutex mutex;
    std::vector<const ThreadStock*> threads;
    // The balance that ended threads left behind.
    std::int64_t ended = 0;
};

// Never destroyed: threads may end, and values may go, after static destruction began.
StockRegistry& registry()
{
    static auto* registry = new StockRegistry;
    return *registry;
}

// Made on a thread's first handle; at the thread's end it gives the kept memory back and leaves
// the thread's balance to the registry.
struct StockLeaver
{
    StockLeaver()
    {
        stock.room.store(maxFreeSlots, std::memory_order_relaxed);
        StockRegistry& all = registry();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.threads.push_back(&stock);
    }

    ~StockLeaver()
    {
        giveBackKept();
        // Handles that go after this go back to the heap.
        stock.room.store(0, std::memory_order_relaxed);
        StockRegistry& all = registry();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.ended += stock.balance.load(std::memory_order_relaxed);
        stock.balance.store(0, std::memory_order_relaxed);
        all.threads.erase(std::find(all.threads.begin(), all.threads.end(), &stock));
    }

    StockLeaver(const StockLeaver&) = delete;
    StockLeaver& operator=(const StockLeaver&) = delete;
};

void enrol()
{
    thread_local StockLeaver leaver;
    stock.enrolled = true;
}

// Keeps a freed handle's memory for the next handle, unless it was the thread's last live handle:
// then everything kept goes back, so that memory the tree's handles took does not stay spread
// over the heap once the program is done with its documents (the heap could not shrink past it,
// and what is freed around it comes back differently). While handles live the thread keeps at
// most maxFreeSlots of them.
void keep(void* memory)
{
    stock.freeSlots = new (memory) FreeSlot{stock.freeSlots};
    add(stock.room, -1);
    const std::int64_t kept =
        static_cast<std::int64_t>(maxFreeSlots - stock.room.load(std::memory_order_relaxed));
    if (stock.balance.load(std::memory_order_relaxed) <= kept) {
        giveBackKept();
    }
}

// What operator delete does when the thread has no room to keep the memory: it may not be
// enrolled yet (a thread may free handles that another made), or keeps all it may.
__attribute__((noinline)) void giveBack(void* memory) noexcept
{
    if (!stock.enrolled) {
        enrol();
        if (ARBORN_HANDLE_POOL && stock.room.load(std::memory_order_relaxed) > 0) {
            keep(memory);
            return;
        }
    }
    ::operator delete(memory);
    add(stock.balance, -1);
}

}  // namespace

namespace arborn {

std::int64_t handleCount()
{
    StockRegistry& all = registry();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::int64_t total = all.ended;
    for (const ThreadStock* thread : all.threads) {
        const std::size_t kept = maxFreeSlots - thread->room.load(std::memory_order_relaxed);
        total += thread->balance.load(std::memory_order_relaxed) - static_cast<std::int64_t>(kept);
    }
    return total;
}

libxmlNodeHandle::libxmlNodeHandle(xmlNode* node) : HandleCore{nullptr, 0}
{
    static_assert(sizeof(implementation::Element) == sizeof(implementation::Node) &&
                      sizeof(implementation::Document) == sizeof(implementation::Node) &&
                      sizeof(implementation::Attribute) == sizeof(implementation::Node),
                  "views hold nothing but the node's address");
    switch (node->type) {
        case XML_ELEMENT_NODE:
            view = new (storage_) implementation::Element(node);
            break;
        case XML_ATTRIBUTE_NODE:
            view = new (storage_) implementation::Attribute(node);
            break;
        case XML_TEXT_NODE:
            view = new (storage_) implementation::Text(node);
            break;
        case XML_CDATA_SECTION_NODE:
            view = new (storage_) implementation::CDATASection(node);
            break;
        case XML_PI_NODE:
            view = new (storage_) implementation::ProcessingInstruction(node);
            break;
        case XML_COMMENT_NODE:
            view = new (storage_) implementation::Comment(node);
            break;
        case XML_DOCUMENT_NODE:
            view = new (storage_) implementation::Document(node);
            break;
        case XML_DOCUMENT_FRAG_NODE:
            view = new (storage_) implementation::DocumentFragment(node);
            break;
        default:
            view = new (storage_) implementation::Node(node);
            break;
    }
    // countIn from no document, knowing that this handle is counted nowhere yet.
    xmlDoc* doc = isDocument(node) ? nullptr : node->doc;
    if (doc != nullptr && doc->_private != nullptr) {
        ++static_cast<libxmlNodeHandle*>(doc->_private)->handlesInside_;
        countedIn_ = doc;
    }
    node->_private = this;
}

void libxmlNodeHandle::countIn(xmlDoc* doc)
{
    if (countedIn_ == doc) {
        return;
    }
    if (countedIn_ != nullptr && countedIn_->_private != nullptr) {
        --static_cast<libxmlNodeHandle*>(countedIn_->_private)->handlesInside_;
    }
    countedIn_ = nullptr;
    if (doc != nullptr && doc->_private != nullptr) {
        ++static_cast<libxmlNodeHandle*>(doc->_private)->handlesInside_;
        countedIn_ = doc;
    }
}

void* libxmlNodeHandle::operator new(std::size_t size)
{
    // Kept memory means that the thread is enrolled already (operator delete enrols it).
    if (ARBORN_HANDLE_POOL && stock.freeSlots != nullptr) {
        FreeSlot* slot = stock.freeSlots;
        stock.freeSlots = slot->next;
        add(stock.room, 1);
        return slot;
    }
    if (!stock.enrolled) {
        enrol();
    }
    void* memory = ::operator new(size);
    add(stock.balance, 1);
    return memory;
}

void libxmlNodeHandle::operator delete(void* memory) noexcept
{
    // The common case, small enough to inline where handles go (see ThreadStock::room).
    if (ARBORN_HANDLE_POOL && stock.room.load(std::memory_order_relaxed) > 0) {
        keep(memory);
        return;
    }
    giveBack(memory);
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
    xmlNode* node = view->node_;
    if (node != nullptr) {
        countIn(nullptr);
        node->_private = nullptr;
        view->node_ = nullptr;
    }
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

void enteredTree(xmlNode* node)
{
    auto* handle = static_cast<libxmlNodeHandle*>(node->_private);
    if (handle->countedIn_ != node->doc) {
        countHandlesIn(node);
    }
    // In a tree, it no longer keeps its document alive.
    if (xmlDoc* held = std::exchange(handle->heldDoc_, nullptr)) {
        releaseDocument(held);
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

void countHandlesIn(xmlNode* root)
{
    forEachNode(root, [](xmlNode* node) {
        if (owned(node) && !isDocument(node)) {
            static_cast<libxmlNodeHandle*>(node->_private)->countIn(node->doc);
        }
    });
}

// Whether a node below node may have a handle. Only documents whose nodes never had one answer
// no, which spares the look for handles when a parsed document that nobody walked is freed.
bool mayHaveHandles(const xmlNode* node)
{
    const xmlDoc* doc = node->doc;
    if (doc == nullptr || doc->_private == nullptr) {
        return true;
    }
    return static_cast<const libxmlNodeHandle*>(doc->_private)->handlesInside_ > 0;
}

void freeTree(xmlNode* node)
{
    freeTree(node, mayHaveHandles(node));
}

void freeTree(xmlNode* node, bool handlesInside)
{
    if (handlesInside) {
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
    const bool document = isDocument(node);
    const bool documentHandlesInside = document && handle->handlesInside_ > 0;
    handle->detach();
    delete handle;
    if (document) {
        freeTree(node, documentHandlesInside);
    } else if (node->parent == nullptr) {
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

void libxmlNodeHandle::lastValueGone(libxmlNodeHandle* handle)
{
    xmlNode* node = handle->node();
    if (node == nullptr) {
        delete handle;
    } else if (node->parent != nullptr && handle->heldDoc_ == nullptr) {
        // A node in a tree, the common case: the tree keeps it, only the handle goes (detach
        // without emptying the view, which goes with it).
        const xmlDoc* counted = handle->countedIn_;
        if (counted != nullptr && counted->_private != nullptr) {
            --static_cast<libxmlNodeHandle*>(counted->_private)->handlesInside_;
        }
        node->_private = nullptr;
        delete handle;
    } else if (handle->holds_ == 0) {
        freeOwned(handle);
    }
}

void libxmlNodeHandle::invalidate()
{
    xmlNode* node = view->node_;
    if (node == nullptr) {
        return;
    }
    if (isDocument(node)) {
        detach();
        if (holds_ > 0) {
            // Nodes outside any tree still need the document; they keep it under a new handle.
            auto* successor = new libxmlNodeHandle(node);
            successor->holds_ = std::exchange(holds_, 0);
            successor->handlesInside_ = handlesInside_;
        } else {
            freeTree(node, handlesInside_ > 0);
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
    addValue(handle_);
}

void Node::lastValueGone(HandleCore* handle)
{
    libxmlNodeHandle::lastValueGone(static_cast<libxmlNodeHandle*>(handle));
}

implementation::Node* Node::emptyView()
{
    return libxmlNodeHandle::emptyView();
}

void Node::invalidate()
{
    if (handle_ != nullptr) {
        static_cast<libxmlNodeHandle*>(handle_)->invalidate();
    }
}

}  // namespace arborn
