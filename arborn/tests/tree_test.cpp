// What nodes tell about themselves, navigation, and the tree-changing operations.
#include <arborn/arborn.h>
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

#include "support.h"

using arborn::Document;
using arborn::Node;
using arborn::testing::FreeLog;

namespace {

// Both Describe tests reach these nodes by position: p:el first, then the CDATA section, the
// entity reference, the processing instruction and, last, the comment. Adding or reordering
// children of r shifts what firstChild, nextSibling and lastChild land on there. The internal DTD
// subset declares e, and also supplies the document type node that precedes r.
const char* const everyKind =
    "<!DOCTYPE r [<!ENTITY e \"ent\">]>"
    "<r xmlns:p=\"urn:p\" p:at=\"av\" plain=\"pv\"><p:el>text</p:el><![CDATA[cd]]>&e;"
    "<?target data?><!--note--></r>";

// Looks one level deep only, in document order. Unnamed kinds appear under their fixed names, so a
// text child shows as "#text" in the lists compared below.
std::vector<std::string> childNames(const Node& parent)
{
    std::vector<std::string> names;
    for (const Node& child : parent->childNodes()) {
        names.push_back(child->nodeName());
    }
    return names;
}

TEST(Describe, TypeNamesAndValuesOfEveryKind)
{
    Document doc = Document::parse(everyKind);
    ASSERT_TRUE(doc);
    arborn::Element root = doc->documentElement();
    Node el = root->firstChild();
    struct Case
    {
        Node node;
        Node::Type type;
        const char* typeName;
        const char* name;
        const char* value;
        const char* textContent;
    };
    // The rows walk r's children in both directions: el and its next siblings from the front,
    // lastChild and its previous sibling from the back. The entity reference has an empty value
    // but the text "ent", because its text comes from the declaration. The element rows likewise
    // have no value of their own, only the text gathered from below them.
    const Case cases[] = {
        {doc, Node::DocumentNode, "Document", "#document", "", "textcdentav"},
        {root, Node::ElementNode, "Element", "r", "", "textcdent"},
        {root->attributes().item(0), Node::AttributeNode, "Attribute", "p:at", "av", "av"},
        {el, Node::ElementNode, "Element", "p:el", "", "text"},
        {el->firstChild(), Node::TextNode, "Text", "#text", "text", "text"},
        {el->nextSibling(), Node::CDATASectionNode, "CDdata", "#cdata", "cd", "cd"},
        {el->nextSibling()->nextSibling(), Node::EntityReferenceNode, "EntityReference", "e", "",
         "ent"},
        {root->lastChild()->previousSibling(), Node::ProcessingInstructionNode,
         "ProcessingInstruction", "target", "data", "data"},
        {root->lastChild(), Node::CommentNode, "Comment", "#comment", "note", "note"},
        {doc->createDocumentFragment(), Node::DocumentFragmentNode, "DocumentFragment",
         "#document-fragment", "", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.node) << c.name;
        EXPECT_EQ(c.node->nodeType(), c.type) << c.name;
        EXPECT_EQ(c.node->nodeTypeName(), c.typeName) << c.name;
        EXPECT_EQ(c.node->nodeName(), c.name);
        EXPECT_EQ(c.node->nodeValue(), c.value) << c.name;
        if (c.type != Node::DocumentNode) {
            EXPECT_EQ(c.node->textContent(), c.textContent) << c.name;
        }
    }
    // The internal subset is linked as the document's first child, ahead of the root. DOM node
    // types end at 12, so a larger number cannot be mistaken for one of them; such a kind has no
    // type name but still reports the name of the doctype.
    Node doctype = doc->firstChild();
    EXPECT_GT(doctype->nodeType(), 12) << "libxml2's own kind for the document type";
    EXPECT_EQ(doctype->nodeTypeName(), "");
    EXPECT_EQ(doctype->nodeName(), "r");
}

TEST(Describe, NamespaceFieldsOnlyForElementsAndAttributes)
{
    Document doc = Document::parse(everyKind);
    arborn::Element root = doc->documentElement();
    struct Case
    {
        Node node;
        const char* uri;
        const char* prefix;
        const char* localName;
    };
    // A node without a namespace gives an empty local name too, not just an empty URI and prefix:
    // plain has the node name "plain" yet localName is "". The root declares p without using it
    // for its own name, so it counts as having no namespace.
    const Case cases[] = {
        {root, "", "", ""},
        {root->firstChild(), "urn:p", "p", "el"},
        {root->attributes().getNamedItem("p:at"), "urn:p", "p", "at"},
        {root->attributes().getNamedItem("plain"), "", "", ""},
        {root->firstChild()->firstChild(), "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->namespaceURI(), c.uri) << c.node->nodeName();
        EXPECT_EQ(c.node->prefix(), c.prefix) << c.node->nodeName();
        EXPECT_EQ(c.node->localName(), c.localName) << c.node->nodeName();
    }
}

TEST(Describe, SettingAPrefixNeedsItsDeclarationInScope)
{
    Document doc = Document::parse("<r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><a/></r>");
    Node a = doc->documentElement()->firstChild();
    EXPECT_EQ(a->namespaceURI(), "urn:d");
    // No declaration of this prefix is in scope at a, so the call leaves the element in the
    // default namespace urn:d that it got from r.
    a->prefix("undeclared");
    EXPECT_EQ(a->namespaceURI(), "urn:d") << "nothing changes";
    a->prefix("p");
    EXPECT_EQ(a->nodeName(), "p:a");
    EXPECT_EQ(a->namespaceURI(), "urn:p");
    // An empty prefix selects the default declaration in scope, here xmlns="urn:d" on r, so the
    // element goes back to where it began.
    a->prefix("");
    EXPECT_EQ(a->nodeName(), "a");
    EXPECT_EQ(a->namespaceURI(), "urn:d");
    // A comment can have no namespace. There is no result to compare; the call only has to return
    // normally.
    doc->createComment("c")->prefix("p");
}

TEST(Navigate, NeighboursAndOwners)
{
    Document doc = Document::parse("<r><a/><b x=\"1\"/><c/></r>");
    Node root = doc->documentElement();
    Node b = root->childNodes().item(1);
    // Handles compare by the node they stand for, so a Node obtained by navigation equals the
    // Document handle it leads back to.
    EXPECT_EQ(root->parentNode(), doc);
    EXPECT_EQ(root->firstChild()->nodeName(), "a");
    EXPECT_EQ(root->lastChild()->nodeName(), "c");
    EXPECT_EQ(b->previousSibling()->nodeName(), "a");
    EXPECT_EQ(b->nextSibling()->nodeName(), "c");
    // Walking off either end of the sibling list, or above the document, gives an empty handle,
    // which tests false.
    EXPECT_FALSE(root->lastChild()->nextSibling());
    EXPECT_FALSE(root->firstChild()->previousSibling());
    EXPECT_FALSE(doc->parentNode());
    EXPECT_EQ(b->ownerDocument(), doc);
    Node attribute = b->attributes().item(0);
    // An attribute reports its element as its parent, unlike in the W3C DOM, where attributes have
    // no parent. Other tests here rely on this to tell an attached attribute from a detached one.
    EXPECT_EQ(attribute->parentNode(), b);
    EXPECT_EQ(attribute->attributes().length(), 0u) << "only elements have attributes";
    EXPECT_EQ(doc->attributes().length(), 0u);
}

// Guards held children being freed with the content they were part of.
TEST(TextContent, ReplacesChildrenButHeldOnesLiveOn)
{
    // Set up before the document is parsed, so that it is in place when the tree change below
    // frees nodes. Its counts are looked up by libxml2 node kind and name.
    FreeLog log;
    Document doc = Document::parse("<r><held>h</held><gone/>tail</r>");
    Node root = doc->documentElement();
    Node held = root->firstChild();
    // All three children are replaced by a single text node. The string is read as XML content for
    // an element, so "&amp;" becomes "&". The unheld gone is freed exactly once, while held is
    // only detached, with its own child "h" still below it.
    root->textContent("new &amp; text");
    EXPECT_EQ(root->childNodes().length(), 1u);
    EXPECT_EQ(root->firstChild()->nodeType(), Node::TextNode);
    EXPECT_EQ(root->textContent(), "new & text") << "entity references are read";
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "gone"), 1);
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "held"), 0);
    EXPECT_TRUE(held);
    EXPECT_FALSE(held->parentNode());
    EXPECT_EQ(held->textContent(), "h");

    Node text = root->firstChild();
    // On a text node the string is taken literally, so "<text>" stays as characters and is not
    // read as markup.
    text->textContent("plain <text>");
    EXPECT_EQ(text->nodeValue(), "plain <text>");
    // A document ignores the call: the same root must still be there, not merely an equal one.
    doc->textContent("ignored");
    EXPECT_EQ(doc->documentElement(), root);
}

// Guards the entity's declaration, which libxml2 would free as the reference's children.
TEST(TextContent, OnAnEntityReferenceChangesNothing)
{
    Document doc = Document::parse("<!DOCTYPE r [<!ENTITY e \"ent\">]><r>&e;</r>");
    Node reference = doc->documentElement()->firstChild();
    ASSERT_EQ(reference->nodeType(), Node::EntityReferenceNode);
    reference->textContent("x");
    // The text is read through the reference from the entity's declaration, so getting "ent" back
    // shows both that the reference was not changed and that the declaration is still there.
    EXPECT_EQ(doc->documentElement()->textContent(), "ent");
}

// Guards libxml2 merging an inserted text node into its neighbour and freeing it under its value.
TEST(Append, TextNodesKeepTheirIdentity)
{
    Document doc = Document::create();
    Node element = doc->appendChild(doc->createElement("e"));
    Node a = element->appendChild(doc->createTextNode("a"));
    Node b = element->appendChild(doc->createTextNode("b"));
    // libxml2's own xmlAddChild would join the second text to the first and free the second,
    // leaving one child and a dangling handle b. Two children show that both nodes were linked as
    // they are.
    EXPECT_EQ(element->childNodes().length(), 2u);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(a->nodeValue(), "a");
    EXPECT_EQ(b->nodeValue(), "b");
    EXPECT_EQ(element->textContent(), "ab");
    // The new text lands between two other texts, so it has a neighbour to merge with on either
    // side. The order a, c, b shows in the joined text "acb", and c still has b itself as its next
    // sibling.
    Node c = element->insertBefore(doc->createTextNode("c"), b);
    EXPECT_EQ(element->textContent(), "acb");
    EXPECT_EQ(c->nextSibling(), b);
}

// Nodes just made take a short way to the end of an element: every kind must come out linked
// in order, in its parent, and in the dump.
TEST(Append, NewNodesOfEveryKindLinkInOrder)
{
    Document doc = Document::create();
    Node root = doc->appendChild(doc->createElement("r"));
    arborn::Element withAttribute = doc->createElement("e");
    withAttribute->setAttribute("a", "1");
    // The text and the CDATA section stand side by side on purpose, since neighbouring character
    // data is where merging could happen. The first element carries an attribute, to show that it
    // survives the linking.
    const Node made[] = {
        withAttribute,
        doc->createTextNode("t"),
        doc->createCDATASection("c"),
        doc->createComment("n"),
        doc->createProcessingInstruction("p", "d"),
        doc->createElement("last"),
    };
    // Starts out empty, so that in the first round the check of previousSibling expects no
    // neighbour.
    Node previous;
    for (const Node& node : made) {
        EXPECT_EQ(root->appendChild(node), node);
        EXPECT_EQ(node->parentNode(), root);
        EXPECT_EQ(node->previousSibling(), previous);
        EXPECT_FALSE(node->nextSibling());
        EXPECT_EQ(root->lastChild(), node);
        // Checks the link from the older neighbour forward as well; a chain that is right only
        // backwards would pass the other checks but lose nodes when walked from the front.
        if (previous) {
            EXPECT_EQ(previous->nextSibling(), node);
        }
        previous = node;
    }
    EXPECT_EQ(root->firstChild(), made[0]);
    const std::string dump = root->dump();
    EXPECT_EQ(dump, "<r><e a=\"1\"/>t<![CDATA[c]]><!--n--><?p d?><last/></r>");
    // The text and the CDATA section must also come back as separate nodes after a parse,
    // otherwise the second dump would differ from the first.
    EXPECT_EQ(Document::parse(doc->dump())->documentElement()->dump(), dump);
}

TEST(Append, FragmentHandsOverItsChildrenInOrder)
{
    Document doc = Document::parse("<r><last/></r>");
    Node root = doc->documentElement();
    Node fragment = doc->createDocumentFragment();
    for (const char* name : {"one", "two", "three"}) {
        fragment->appendChild(doc->createElement(name));
    }
    // The return value is the fragment that was passed in, not one of the children it handed over.
    // The fragment is left empty but usable, and is filled again below.
    EXPECT_EQ(root->appendChild(fragment), fragment);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"last", "one", "two", "three"}));
    EXPECT_EQ(fragment->childNodes().length(), 0u);

    fragment->appendChild(doc->createElement("first"));
    fragment->appendChild(doc->createTextNode("t"));
    // All of the fragment's children go ahead of the reference node and keep their order: "first"
    // and the text come before "last", which was the first child until now.
    EXPECT_EQ(root->insertBefore(fragment, root->firstChild()), fragment);
    EXPECT_EQ(childNames(root),
              (std::vector<std::string>{"first", "#text", "last", "one", "two", "three"}));
}

TEST(Append, MovesANodeWithinItsTree)
{
    Document doc = Document::parse("<r><a><x/></a><b/></r>");
    Node root = doc->documentElement();
    Node x = root->firstChild()->firstChild();
    Node b = root->lastChild();
    // No removal is needed beforehand: appending a node that already has a parent takes it out of
    // its old place. So a ends up empty and is dumped as "<a/>".
    EXPECT_EQ(b->appendChild(x), x);
    EXPECT_EQ(x->parentNode(), b);
    EXPECT_EQ(root->firstChild()->childNodes().length(), 0u);
    EXPECT_EQ(doc->documentElement()->dump(), "<r><a/><b><x/></b></r>");
}

TEST(InsertBefore, EmptyReferenceAppendsAndAForeignOneIsRefused)
{
    Document doc = Document::parse("<r><a/><b/></r><!--tail-->");
    Node root = doc->documentElement();
    Node appended = root->insertBefore(doc->createElement("z"), Node());
    EXPECT_TRUE(appended);
    EXPECT_EQ(root->lastChild(), appended);
    Node orphan = doc->createElement("orphan");
    // The reference is the comment after the root, a child of the document and not of root, so
    // there is no place before it among root's children. The refusal leaves orphan unattached and
    // fit for the next insertion.
    EXPECT_FALSE(root->insertBefore(orphan, doc->lastChild()));
    EXPECT_FALSE(orphan->parentNode());
    EXPECT_EQ(root->insertBefore(orphan, root->firstChild()), orphan);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"orphan", "a", "b", "z"}));
    EXPECT_EQ(root->insertBefore(orphan, orphan), orphan) << "before itself: nothing moves";
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"orphan", "a", "b", "z"}));
}

TEST(DocumentTest, NodesOfAnotherDocumentAreRefusedUntilAdopted)
{
    Document doc = Document::parse("<r><a/></r>");
    Document other = Document::parse("<o><foreign/></o>");
    Node root = doc->documentElement();
    Node foreign = other->documentElement()->firstChild();
    // Each of the three inserting operations checks the owner by itself, so each is tried. A
    // refusal must touch neither tree: foreign keeps its parent in the other document and root
    // keeps its only child.
    EXPECT_FALSE(root->appendChild(foreign));
    EXPECT_FALSE(root->insertBefore(foreign, root->firstChild()));
    EXPECT_FALSE(root->replaceChild(foreign, root->firstChild()));
    EXPECT_EQ(foreign->parentNode(), other->documentElement());
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a"}));

    // importNode makes a copy and leaves foreign where it is, so the same node can still be
    // adopted afterwards. That is why "foreign" appears twice in the list below.
    Node imported = doc->importNode(foreign, true);
    EXPECT_TRUE(root->appendChild(imported));
    EXPECT_TRUE(root->appendChild(doc->adoptNode(foreign)));
    // A node made through an empty Document handle is not another document's node, so it goes in
    // without being adopted.
    EXPECT_TRUE(root->appendChild(Document()->createElement("free")));
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "foreign", "foreign", "free"}));
}

TEST(Replace, PutsTheNewNodeInPlaceAndHandsBackTheOld)
{
    Document doc = Document::parse("<r><a/><b/><c/></r>");
    Node root = doc->documentElement();
    Node b = root->childNodes().item(1);
    Node result = root->replaceChild(doc->createElement("n"), b);
    EXPECT_EQ(result, b);
    EXPECT_FALSE(b->parentNode());
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "n", "c"}));

    Node fragment = doc->createDocumentFragment();
    fragment->appendChild(doc->createElement("f1"));
    fragment->appendChild(doc->createElement("f2"));
    // The replaced node is the last child c, and both children of the fragment take its single
    // place: a, n, c becomes a, n, f1, f2.
    root->replaceChild(fragment, root->lastChild());
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "n", "f1", "f2"}));

    Node a = root->firstChild();
    // The new node is the old one's direct neighbour, so taking it out first changes what follows
    // a. The place has to be worked out with that in mind: a, n, f1, f2 must become n, f1, f2,
    // with n neither lost nor doubled.
    EXPECT_EQ(root->replaceChild(a->nextSibling(), a), a) << "the next sibling takes its place";
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"n", "f1", "f2"}));
}

TEST(Replace, EmptyNewTakesOldOutWhateverItsParent)
{
    Document doc = Document::parse("<r><a><inner/></a></r>");
    Node root = doc->documentElement();
    Node inner = root->firstChild()->firstChild();
    // With an empty new node the call is a plain removal. It is made on root although inner is its
    // grandchild, and it still succeeds, whereas removeChild refuses a node that is not a direct
    // child.
    EXPECT_EQ(root->replaceChild(Node(), inner), inner);
    EXPECT_FALSE(inner->parentNode());
    EXPECT_EQ(root->firstChild()->childNodes().length(), 0u);
}

// Guards a use-after-free: taking the node out and putting it back in its own place.
TEST(Replace, NodeWithItselfChangesNothing)
{
    Document doc = Document::parse("<r><a/>t<b/></r>");
    Node root = doc->documentElement();
    // Covers an element and a text node. The handles are collected up front, so the loop does not
    // depend on navigating a tree that the calls under test might have disturbed.
    for (const Node& child : std::vector<Node>{root->firstChild(), root->childNodes().item(1)}) {
        EXPECT_EQ(root->replaceChild(child, child), child);
        EXPECT_EQ(child->parentNode(), root);
        EXPECT_EQ(root->dump(), "<r><a/>t<b/></r>");
    }
}

TEST(Remove, OnlyFromItsOwnParent)
{
    Document doc = Document::parse("<r><a><x/></a></r>");
    Node root = doc->documentElement();
    Node x = root->firstChild()->firstChild();
    // x lies below root but is not its child, so it stays in place and an empty handle comes back.
    // An empty argument gives the same answer.
    EXPECT_FALSE(root->removeChild(x));
    EXPECT_FALSE(root->removeChild(Node()));
    EXPECT_EQ(x->parentNode(), root->firstChild());
    EXPECT_EQ(root->firstChild()->removeChild(x), x);
    EXPECT_FALSE(x->parentNode());
}

// Putting a node below itself would make a cycle; it is refused like every other refusal.
TEST(Cycles, InsertingANodeIntoItsOwnSubtreeIsRefused)
{
    Document doc = Document::parse("<r><a><b><c/></b></a></r>");
    Node a = doc->documentElement()->firstChild();
    Node b = a->firstChild();
    Node c = b->firstChild();
    // Tries the cycle at several distances and through each inserting operation: a node below
    // itself, below its child and below its grandchild. The reference node c is a true child of b
    // in the calls that use it, so only the cycle can be the reason for the refusal.
    EXPECT_FALSE(a->appendChild(a));
    EXPECT_FALSE(c->appendChild(a));
    EXPECT_FALSE(b->insertBefore(a, c));
    EXPECT_FALSE(b->replaceChild(a, c));
    EXPECT_FALSE(c->insertBefore(b, Node()));
    EXPECT_FALSE(c->appendChild(c));
    // A node outside any tree needs the check as well, as it has no ancestors that would give the
    // cycle away.
    Node made = doc->createElement("made");
    EXPECT_FALSE(made->appendChild(made));
    EXPECT_FALSE(made->parentNode());

    Node fragment = doc->createDocumentFragment();
    Node inside = fragment->appendChild(doc->createElement("inside"));
    // Appending a fragment hands over its children, and one of those is inside itself, so the call
    // would put inside below itself. It is refused as a whole and inside stays in the fragment.
    EXPECT_FALSE(inside->appendChild(fragment));
    EXPECT_EQ(doc->documentElement()->dump(), "<r><a><b><c/></b></a></r>");
    EXPECT_EQ(inside->parentNode(), fragment);
}

TEST(Kinds, ChildrenOnlyWhereTheyCanLive)
{
    Document doc = Document::parse("<r>text<!--c--></r>");
    Node root = doc->documentElement();
    Node text = root->firstChild();
    Node comment = root->lastChild();
    Node element = doc->createElement("e");
    arborn::Attribute attribute = doc->createAttribute("at");
    struct Case
    {
        const char* what;
        Node parent;
        Node child;
    };
    // Nodes are shared between rows and with the checks after the loop, which works only because a
    // refused append changes nothing: element is tried under three kinds of parent and must still
    // have no parent at the end.
    const Case refused[] = {
        {"element below a text", text, element},
        {"text below a text", text, doc->createTextNode("more")},
        {"element below a comment", comment, element},
        {"attribute below a document", doc, attribute},
        {"document below an element", root, Document::create()},
        {"element below an attribute", attribute, element},
        {"attribute among the children", root->firstChild(), attribute},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(c.parent->appendChild(c.child)) << c.what;
    }
    EXPECT_FALSE(root->insertBefore(attribute, text)) << "attribute before a child";
    EXPECT_FALSE(root->replaceChild(attribute, text)) << "attribute for a child";
    EXPECT_EQ(text->nodeValue(), "text");
    EXPECT_FALSE(element->parentNode());
    EXPECT_EQ(root->dump(), "<r>text<!--c--></r>");

    // An attribute does take text, which becomes its value. Appending the attribute to an element
    // is allowed too, and sets it among the attributes; only a position among the children, as in
    // the two calls above, is refused.
    EXPECT_TRUE(attribute->appendChild(doc->createTextNode("value")));
    EXPECT_TRUE(root->appendChild(attribute));
    EXPECT_EQ(arborn::Element(root)->getAttribute("at"), "value");
}

// Guards dumps that do not parse again: a document with text, a second element or an element
// before its document type is not well-formed.
TEST(Kinds, DocumentChildrenStayWellFormed)
{
    // The operations below find their targets by position: the document type is the first child
    // and the comment is item 1. Keep that order when changing the string.
    const char* const xml = "<!DOCTYPE r><!--c--><r/><?pi d?>";
    struct Case
    {
        const char* what;
        const char* operation;
        // A function and not a ready node, because every case parses its own document and the
        // child must belong to that one. The lambdas below capture nothing, so they convert to
        // this pointer type.
        Node (*make)(const Document& doc);
        bool accepted;
    };
    auto element = [](const Document& doc) -> Node { return doc->createElement("e"); };
    auto text = [](const Document& doc) -> Node { return doc->createTextNode("t"); };
    auto comment = [](const Document& doc) -> Node { return doc->createComment("n"); };
    auto cdata = [](const Document& doc) -> Node { return doc->createCDATASection("d"); };
    auto twoElements = [](const Document& doc) -> Node {
        return doc->documentElement()->parseInNodeContext("<x/><y/>");
    };
    // Two top-level nodes but a single element: it is the number of elements that decides, since a
    // document may hold any number of comments.
    auto oneElement = [](const Document& doc) -> Node {
        return doc->documentElement()->parseInNodeContext("<!--m--><x/>");
    };
    // Each verdict depends on what the document would hold afterwards. One element in place of the
    // root leaves one and is accepted; the same fragment appended would make two and is refused.
    const Case cases[] = {
        {"a second element", "append", element, false},
        {"a text", "append", text, false},
        {"a CDATA section", "append", cdata, false},
        {"a comment", "append", comment, true},
        {"a comment before the document type", "before doctype", comment, true},
        {"an element before the document type", "replace comment", element, false},
        {"an element in place of the root", "replace root", element, true},
        {"a text in place of the root", "replace root", text, false},
        {"a fragment with two elements in place of the root", "replace root", twoElements, false},
        {"a fragment with one element in place of the root", "replace root", oneElement, true},
        {"a fragment with one element", "append", oneElement, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = Document::parse(xml);
        ASSERT_TRUE(doc);
        const std::string before = doc->dump();
        Node child = c.make(doc);
        ASSERT_TRUE(child);
        // Held as a std::string so that the comparisons below look at the characters and not at
        // pointer values.
        const std::string how = c.operation;
        Node result;
        if (how == "append") {
            result = doc->appendChild(child);
        } else if (how == "before doctype") {
            result = doc->insertBefore(child, doc->firstChild());
        } else if (how == "replace comment") {
            result = doc->replaceChild(child, doc->childNodes().item(1));
        } else {
            result = doc->replaceChild(child, doc->documentElement());
        }
        EXPECT_EQ(static_cast<bool>(result), c.accepted);
        if (c.accepted) {
            // An accepted change must give a dump that parses, and that comes out the same when
            // dumped again.
            Document again = Document::parse(doc->dump());
            ASSERT_TRUE(again) << doc->dump();
            EXPECT_EQ(again->dump(), doc->dump());
        } else {
            EXPECT_EQ(doc->dump(), before) << "the tree is unchanged";
        }
    }
    Document doc = Document::parse(xml);
    // The root being moved must not be counted as a second element next to itself. It ends up
    // after the processing instruction, as the last child.
    EXPECT_TRUE(doc->appendChild(doc->documentElement())) << "the root may move to the end";
    EXPECT_EQ(doc->lastChild(), doc->documentElement());
}

// Every attribute below node as (qualified name, namespace URI), depth first.
void collectAttributes(const Node& node, std::vector<std::pair<std::string, std::string>>& out)
{
    // A node's own attributes come before those of its children, and the expected lists below are
    // written in that order: with e below f, p:y of f precedes p:x of e. Namespace declarations
    // such as xmlns:p are not among the attributes and do not show up.
    for (const Node& attribute : node->attributes()) {
        out.emplace_back(attribute->nodeName(), attribute->namespaceURI());
    }
    for (const Node& child : node->childNodes()) {
        collectAttributes(child, out);
    }
}

// Guards namespace bookkeeping when nodes move or leave their tree: each case names the fault it
// would show (an attribute that loses or changes its namespace once the dump is read again).
TEST(NamespaceMoves, EveryAttributeKeepsItsNamespaceThroughDumpAndParse)
{
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* fault;
        const char* xml;
        // Makes the move and gives the node whose dump is read again.
        Node (*move)(const Document& doc);
        // In the order of collectAttributes, with the prefixes as they read after the dump has
        // been parsed again, which may differ from those in xml.
        Attributes expected;
    };
    const Case cases[] = {
        {"a default declaration taken for a prefixed namespace when a node leaves its tree",
         "<r xmlns:p=\"urn:u\"><e xmlns=\"urn:u\" p:x=\"1\"/></r>",
         [](const Document& doc) {
             // e has urn:u as its default namespace, but a default declaration does not apply to
             // attributes. Once e has left r, its dump needs a declaration of p as well, or p:x
             // would lose its namespace.
             Node root = doc->documentElement();
             return root->removeChild(root->firstChild());
         },
         {{"p:x", "urn:u"}}},
        {"a declaration of a former grandparent lost when a node leaves its tree",
         "<r xmlns:p=\"urn:u\"><s><e p:x=\"1\"/></s></r>",
         [](const Document& doc) {
             // The declaration of p is on r, two levels above the attribute that uses it, while
             // the node taken out is s. The whole subtree has to be searched for namespaces
             // declared outside it.
             Node root = doc->documentElement();
             return root->removeChild(root->firstChild());
         },
         {{"p:x", "urn:u"}}},
        {"numbered prefixes not starting at p1",
         "<r xmlns:p=\"urn:a\" p:a=\"1\"><e xmlns:p=\"urn:b\"/></r>",
         [](const Document& doc) -> Node {
             // On e the prefix p already means urn:b, so the moved attribute cannot keep it
             // without changing its namespace. It gets a numbered prefix instead, and p:a becomes
             // p1:a, still in urn:a.
             Node root = doc->documentElement();
             root->firstChild()->appendChild(root->attributes().item(0));
             return doc;
         },
         {{"p1:a", "urn:a"}}},
        {"an attribute moved onto an element whose default namespace has its URI",
         "<r xmlns:p=\"urn:u\" p:a=\"1\"><e xmlns=\"urn:u\"/></r>",
         [](const Document& doc) -> Node {
             // The default declaration on e has the right URI but cannot serve an attribute. The p
             // declared on r is still in scope there, so the name stays p:a.
             Node root = doc->documentElement();
             root->firstChild()->appendChild(root->attributes().item(0));
             return doc;
         },
         {{"p:a", "urn:u"}}},
        {"an element moved below a rebinding of its attribute's prefix",
         "<r xmlns:p=\"urn:a\"><e p:x=\"1\"/><f xmlns:p=\"urn:b\" p:y=\"2\"/></r>",
         [](const Document& doc) -> Node {
             // Below f the prefix p means urn:b, yet p:x has to stay in urn:a under the same name.
             // That needs a declaration of p on e itself, which hides the one on f.
             Node root = doc->documentElement();
             root->lastChild()->appendChild(root->firstChild());
             return doc;
         },
         {{"p:y", "urn:b"}, {"p:x", "urn:a"}}},
        {"the document type made movable",
         "<!DOCTYPE r><r xmlns:p=\"urn:u\" p:a=\"1\"><e/></r>",
         [](const Document& doc) -> Node {
             Node type = doc->firstChild();
             Node root = doc->documentElement();
             // The document type keeps its place whichever operation tries to move, replace or
             // remove it. These are EXPECT checks because a googletest ASSERT returns without a
             // value, which a function returning Node does not allow.
             EXPECT_FALSE(doc->removeChild(type));
             EXPECT_FALSE(root->firstChild()->appendChild(type));
             EXPECT_FALSE(doc->replaceChild(doc->createComment("c"), type));
             EXPECT_FALSE(doc->insertBefore(type, root));
             EXPECT_EQ(doc->firstChild(), type);
             return doc;
         },
         {{"p:a", "urn:u"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Document doc = Document::parse(c.xml);
        ASSERT_TRUE(doc);
        Node moved = c.move(doc);
        ASSERT_TRUE(moved);
        // Only the moved node's own dump is read again, so any namespace it uses must be declared
        // inside that text; declarations left behind in the old tree cannot help.
        Document again = Document::parse(moved->dump());
        ASSERT_TRUE(again) << moved->dump();
        Attributes attributes;
        collectAttributes(again->documentElement(), attributes);
        EXPECT_EQ(attributes, c.expected) << moved->dump();
    }
}

TEST(Attributes, AppendingOneReplacesItsNamesake)
{
    FreeLog log;
    Document doc = Document::parse("<r a=\"old\" b=\"kept\"/>");
    arborn::Element root = doc->documentElement();
    Node held = root->attributes().getNamedItem("a");
    arborn::Attribute fresh = doc->createAttribute("a");
    fresh->value("new");
    // An element has one attribute of a name at most, so the old a makes way and the count stays
    // at 2. The handle held on it keeps it alive, detached and with its old value.
    EXPECT_TRUE(root->appendChild(fresh));
    EXPECT_EQ(root->getAttribute("a"), "new");
    EXPECT_EQ(root->attributes().length(), 2u);
    EXPECT_FALSE(held->parentNode());
    EXPECT_EQ(held->nodeValue(), "old") << "the held namesake lives on outside the tree";

    arborn::Attribute other = doc->createAttribute("b");
    EXPECT_TRUE(root->appendChild(other));
    // The count of 1 is the parsed b, which nobody held. The new b is held by other and was given
    // no value, hence the empty string in place of "kept".
    EXPECT_EQ(log.count(XML_ATTRIBUTE_NODE, "b"), 1) << "an unheld namesake is freed";
    EXPECT_EQ(root->getAttribute("b"), "");
}

TEST(Clone, DeepOrShallowCopyOutsideAnyTree)
{
    Document doc = Document::parse("<r x=\"1\"><c>t</c></r>");
    Node root = doc->documentElement();
    Node deep = root->cloneNode(true);
    // A shallow copy leaves out the children but keeps the attributes, so x="1" is still there.
    Node shallow = root->cloneNode(false);
    EXPECT_EQ(deep->dump(), "<r x=\"1\"><c>t</c></r>");
    EXPECT_EQ(shallow->dump(), "<r x=\"1\"/>");
    EXPECT_FALSE(deep->parentNode());
    EXPECT_FALSE(deep->ownerDocument()) << "libxml2's copy belongs to no document";
    EXPECT_NE(deep, root);
    // Letting go of both handles on the original shows that the copy shares nothing with it that
    // would be freed along with it.
    doc = Document();
    root = Node();
    EXPECT_EQ(deep->firstChild()->textContent(), "t") << "the copy outlives the original";
    Document other = Document::create();
    // As the copy belongs to no document, it is accepted without adoption and takes the document
    // it is put into as its owner.
    EXPECT_TRUE(other->appendChild(deep));
    EXPECT_EQ(deep->ownerDocument(), other);
}

}  // namespace
