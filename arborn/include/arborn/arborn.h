// arborn: a small document-object interface of value-typed node handles over libxml2's tree.
//
// Callers hold Node values (one pointer each, copying is one increment) and reach the node's
// operations through typed views with operator->. Who frees what:
//  - a document lives while a value refers to the document node itself, or while a node of it
//    that is outside any tree is still held;
//  - a node outside any tree lives while a value refers to it;
//  - a node inside a tree lives as long as that tree;
//  - values for nodes of a tree that is freed turn empty.
// Every refused request gives an empty value, an empty text, false or 0.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <type_traits>
#include <utility>

#define ARBORN_EXPORT __attribute__((visibility("default")))

struct _xmlNode;

// Counts the documents alive; libxml2's global parser state is cleaned up when the last goes.
class ARBORN_EXPORT Parser
{
public:
    static void aquire();
    static void release();
    // The current use count (documents created or parsed and not yet freed).
    static std::int32_t uses();
};

namespace arborn {

class libxmlNodeHandle;
class Node;
class NodeList;
class NodeMap;
class Document;
template <int N, class T>
class NodeClass;

// Number of node handles currently allocated; a walk that keeps no values leaves it unchanged.
ARBORN_EXPORT std::int64_t handleCount();

namespace implementation {
class Node;
class Document;
class Element;
class Attribute;
class Text;
class CDATASection;
class ProcessingInstruction;
class Comment;
class DocumentFragment;

// The view class that goes with each node type number.
template <int N>
struct ViewOf
{
    using type = Node;
};
template <>
struct ViewOf<1>
{
    using type = Element;
};
template <>
struct ViewOf<2>
{
    using type = Attribute;
};
template <>
struct ViewOf<3>
{
    using type = Text;
};
template <>
struct ViewOf<4>
{
    using type = CDATASection;
};
template <>
struct ViewOf<7>
{
    using type = ProcessingInstruction;
};
template <>
struct ViewOf<8>
{
    using type = Comment;
};
template <>
struct ViewOf<9>
{
    using type = Document;
};
template <>
struct ViewOf<11>
{
    using type = DocumentFragment;
};
}  // namespace implementation

// The part of a node handle that values touch on every copy, release and access, so that those
// are inline; the library's handle begins with it.
struct HandleCore
{
    // The view of the handle's node (its node is null once the handle was detached).
    implementation::Node* view;
    // Number of Node values that refer to the handle.
    std::int32_t count;
};

class ARBORN_EXPORT Node
{
public:
    // libxml2's node-type numbers; 1 to 12 equal the DOM's, 0 is no node, and libxml2's own
    // further kinds (DTD, declarations, ...) come through as their numbers above 12.
    enum Type : int {
        NoNode = 0,
        ElementNode = 1,
        AttributeNode = 2,
        TextNode = 3,
        CDATASectionNode = 4,
        EntityReferenceNode = 5,
        EntityNode = 6,
        ProcessingInstructionNode = 7,
        CommentNode = 8,
        DocumentNode = 9,
        DocumentTypeNode = 10,
        DocumentFragmentNode = 11,
        NotationNode = 12,
    };

    struct member_ptr_as_bool_
    {
        int member;
    };
    using bool_type = int member_ptr_as_bool_::*;

    Node() noexcept = default;
    explicit Node(libxmlNodeHandle* handle);
    Node(const Node& other) noexcept : handle_(other.handle_) { addValue(handle_); }
    Node(Node&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    ~Node() { removeValue(handle_); }
    Node& operator=(const Node& other)
    {
        if (other.handle_ != handle_) {
            HandleCore* previous = handle_;
            handle_ = other.handle_;
            addValue(handle_);
            removeValue(previous);
        }
        return *this;
    }
    Node& operator=(Node&& other) noexcept
    {
        if (this != &other) {
            HandleCore* previous = handle_;
            handle_ = other.handle_;
            other.handle_ = nullptr;
            removeValue(previous);
        }
        return *this;
    }

    implementation::Node* operator->() const
    {
        return handle_ != nullptr ? handle_->view : emptyView();
    }
    operator bool_type() const;

    // Two values are equal when they designate the same node, or both designate none.
    bool operator==(const Node& other) const;
    bool operator!=(const Node& other) const { return !(*this == other); }

    // Empties every value that shares this one's node. A node that its values owned (a document
    // or a node outside any tree) is given up with them: it is freed once nothing else needs it.
    void invalidate();

protected:
    HandleCore* handle_ = nullptr;

private:
    static void addValue(HandleCore* handle)
    {
        if (handle != nullptr) {
            ++handle->count;
        }
    }
    static void removeValue(HandleCore* handle)
    {
        if (handle != nullptr && --handle->count == 0) {
            lastValueGone(handle);
        }
    }
    // The handle's last value went: the handle goes, and with it whatever its values owned.
    static void lastValueGone(HandleCore* handle);
    // The view through which an empty value's calls go: it has no node.
    static implementation::Node* emptyView();
    static const _xmlNode* designated(const Node& node);
};

// A Node that designates a node of type N or nothing; operator-> gives the view T.
template <int N, class T>
class NodeClass : public Node
{
    static_assert(std::is_same<T, typename implementation::ViewOf<N>::type>::value,
                  "the view class must be the one for node type N");

public:
    NodeClass() noexcept = default;
    NodeClass(const Node& other) : Node(keep(other)) {}
    // Takes the value over instead of sharing it, which spares a count up and down.
    NodeClass(Node&& other) noexcept;
    NodeClass& operator=(const Node& other)
    {
        Node::operator=(keep(other));
        return *this;
    }

    T* operator->() const
    {
        if (handle_ != nullptr) {
            return static_cast<T*>(Node::operator->());
        }
        static T empty{nullptr};
        return &empty;
    }

private:
    // A value for a handle whose node is known to be of type N (the library's factories).
    explicit NodeClass(libxmlNodeHandle* handle) : Node(handle) {}
    friend class libxmlNodeHandle;

    static Node keep(const Node& other);
};

namespace implementation {

// The operations every node offers. A view is the node's address and nothing else; with no node
// every operation gives its empty result.
class ARBORN_EXPORT Node
{
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    arborn::Node::Type nodeType() const;
    std::string nodeTypeName() const;
    std::string nodeName() const;
    std::string nodeValue() const;
    std::string namespaceURI() const;
    std::string prefix() const;
    void prefix(const std::string& prefix);
    std::string localName() const;
    std::string textContent() const;
    void textContent(const std::string& text);

    arborn::Node parentNode() const;
    arborn::Node firstChild() const;
    arborn::Node lastChild() const;
    arborn::Node previousSibling() const;
    arborn::Node nextSibling() const;
    NodeList childNodes() const;
    NodeMap attributes() const;
    arborn::Document ownerDocument() const;

    arborn::Node insertBefore(arborn::Node newChild, arborn::Node refChild);
    arborn::Node replaceChild(arborn::Node newChild, arborn::Node oldChild);
    arborn::Node removeChild(arborn::Node oldChild);
    arborn::Node appendChild(arborn::Node newChild);
    arborn::Node cloneNode(bool deep) const;

    std::string dump(bool format = false, std::int32_t level = 0) const;
    std::string debug_dump(std::uint32_t indent = 0) const;
    NodeClass<11, DocumentFragment> parseInNodeContext(const std::string& xml) const;

protected:
    explicit Node(_xmlNode* node) noexcept : node_(node) {}

    _xmlNode* node_;

    friend class arborn::Node;
    friend class arborn::libxmlNodeHandle;
    template <int, class>
    friend class arborn::NodeClass;
};

#define ARBORN_VIEW(Name)                                  \
protected:                                                 \
    explicit Name(_xmlNode* node) noexcept : Node(node) {} \
    friend class arborn::libxmlNodeHandle;                 \
    template <int, class>                                  \
    friend class arborn::NodeClass;                        \
                                                           \
public:

class ARBORN_EXPORT Document : public Node
{
    ARBORN_VIEW(Document)
    NodeClass<1, Element> documentElement() const;
    // The factories that take one text take a C string too, so that a call with a literal makes
    // no std::string; a null pointer is refused.
    NodeClass<1, Element> createElement(const std::string& name) const;
    NodeClass<1, Element> createElement(const char* name) const;
    NodeClass<11, DocumentFragment> createDocumentFragment() const;
    NodeClass<3, Text> createTextNode(const std::string& data) const;
    NodeClass<3, Text> createTextNode(const char* data) const;
    NodeClass<8, Comment> createComment(const std::string& data) const;
    NodeClass<8, Comment> createComment(const char* data) const;
    NodeClass<4, CDATASection> createCDATASection(const std::string& data) const;
    NodeClass<4, CDATASection> createCDATASection(const char* data) const;
    NodeClass<7, ProcessingInstruction> createProcessingInstruction(const std::string& target,
                                                                    const std::string& data) const;
    NodeClass<2, Attribute> createAttribute(const std::string& name) const;
    NodeClass<2, Attribute> createAttribute(const char* name) const;
    arborn::Node importNode(arborn::Node node, bool deep) const;
    arborn::Node adoptNode(arborn::Node node);
};

class ARBORN_EXPORT Element : public Node
{
    ARBORN_VIEW(Element)
    std::string name() const;
    std::string getAttribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);
    // The same with C strings (no std::string made); a null pointer changes nothing.
    void setAttribute(const char* name, const char* value);
    bool hasAttribute(const std::string& name) const;
    void removeAttribute(const std::string& name);
};

class ARBORN_EXPORT Attribute : public Node
{
    ARBORN_VIEW(Attribute)
    std::string name() const;
    std::string value() const;
    void value(const std::string& value);
    NodeClass<1, Element> ownerElement() const;
};

class ARBORN_EXPORT Text : public Node
{
    ARBORN_VIEW(Text)
};

class ARBORN_EXPORT CDATASection : public Node
{
    ARBORN_VIEW(CDATASection)
};

class ARBORN_EXPORT ProcessingInstruction : public Node
{
    ARBORN_VIEW(ProcessingInstruction)
};

class ARBORN_EXPORT Comment : public Node
{
    ARBORN_VIEW(Comment)
};

class ARBORN_EXPORT DocumentFragment : public Node
{
    ARBORN_VIEW(DocumentFragment)
};

#undef ARBORN_VIEW

}  // namespace implementation

inline const _xmlNode* Node::designated(const Node& node)
{
    return node.handle_ != nullptr ? node.handle_->view->node_ : nullptr;
}

inline Node::operator bool_type() const
{
    return designated(*this) != nullptr ? &member_ptr_as_bool_::member : nullptr;
}

inline bool Node::operator==(const Node& other) const
{
    return designated(*this) == designated(other);
}

template <int N, class T>
Node NodeClass<N, T>::keep(const Node& other)
{
    return other->nodeType() == N ? other : Node();
}

template <int N, class T>
NodeClass<N, T>::NodeClass(Node&& other) noexcept : Node(std::move(other))
{
    if (Node::operator->()->nodeType() != N) {
        Node::operator=(Node());
    }
}

using Element = NodeClass<1, implementation::Element>;
using Attribute = NodeClass<2, implementation::Attribute>;
using Text = NodeClass<3, implementation::Text>;
using CDATASection = NodeClass<4, implementation::CDATASection>;
using ProcessingInstruction = NodeClass<7, implementation::ProcessingInstruction>;
using Comment = NodeClass<8, implementation::Comment>;
using DocumentFragment = NodeClass<11, implementation::DocumentFragment>;

// Why a text did not parse: libxml2's first error, with the line and column it found it at
// (counted from 1; 0 when libxml2 gave none). An empty message means no error was reported.
struct ParseError
{
    std::string message;
    int line = 0;
    int column = 0;
};

class ARBORN_EXPORT Document : public NodeClass<9, implementation::Document>
{
public:
    Document() noexcept = default;
    Document(const Node& other) : NodeClass(other) {}
    Document(Node&& other) noexcept : NodeClass(std::move(other)) {}

    // An empty document with the version "1.0".
    static Document create();
    // Reads the text as UTF-8 whatever its declaration says; empty when it does not parse.
    static Document parse(const std::string& xml, const std::string& url = std::string());
    static Document parse(std::istream& input, const std::string& url = std::string());
    // The same, telling why in error: the first error libxml2 reported (also when it read on
    // past it and gave a document, as it does for an undeclared namespace prefix), or an empty
    // message. libxml2's reports never reach the process's stderr.
    static Document parse(const std::string& xml, ParseError& error,
                          const std::string& url = std::string());
    static Document parse(std::istream& input, ParseError& error,
                          const std::string& url = std::string());
};

// A position in a sequence of siblings; true while it designates a node. Positions compare equal
// when they designate the same node, so end() (no node) ends a range-for loop.
class ARBORN_EXPORT SiblingIterator : public Node
{
public:
    SiblingIterator() noexcept = default;
    explicit SiblingIterator(const Node& node) : Node(node) {}

    SiblingIterator& operator++();
    SiblingIterator operator++(int);
    const Node& operator*() const { return *this; }
};

// The children of a node, walked from the first child along the sibling links on every call.
class ARBORN_EXPORT NodeList
{
public:
    using iterator = SiblingIterator;

    Node item(std::uint32_t index) const;
    std::uint32_t length() const;
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

protected:
    explicit NodeList(const Node& first) : first_(first) {}
    Node first_;

    friend class implementation::Node;
};

// The attributes of an element, walked from the first attribute on every call.
class ARBORN_EXPORT NodeMap
{
public:
    using iterator = SiblingIterator;

    Node item(std::uint32_t index) const;
    std::uint32_t length() const;
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

    // The first attribute whose qualified name is name, byte for byte.
    Node getNamedItem(const std::string& name) const;
    // Puts the attribute in place of the one with its qualified name and returns that one. With
    // no such attribute the attribute is added to the map's element and the result is empty.
    Node setNamedItem(const Node& attribute);

protected:
    explicit NodeMap(const Node& first) : first_(first) {}
    Node first_;

    friend class implementation::Node;
};

}  // namespace arborn
