// Node values, handles and who frees what.
#include <arborn/arborn.h>
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/tree.h>

#include <malloc.h>

#include <functional>
#include <string>
#include <vector>

#include "support.h"

using arborn::Document;
using arborn::Node;
using arborn::testing::FreeLog;

namespace {

// Builds r with children a, b, c (c holding d): one small tree for several tests.
Document smallTree()
{
    return Document::parse("<r><a/><b/><c><d/></c></r>");
}

// Takes the first direct child with that node name and looks no deeper: in smallTree it finds c
// but not d. Without a match the caller gets an empty Node instead of a failure.
Node childNamed(const Node& parent, const std::string& name)
{
    for (const Node& child : parent->childNodes()) {
        if (child->nodeName() == name) {
            return child;
        }
    }
    return Node();
}

TEST(EmptyNode, ConvertsToFalseAndEveryCallGivesItsEmptyResult)
{
    // A default-constructed value stands for no node, yet its arrow operator must stay usable; the
    // whole test relies on that.
    Node empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty->nodeType(), Node::NoNode);

    // Label and call are paired so that one loop runs them all and names the one that failed. The
    // lambdas capture by reference, so the values they use must outlive the loop.
    const std::vector<std::pair<const char*, std::function<std::string()>>> texts = {
        {"nodeName", [&] { return empty->nodeName(); }},
        {"nodeTypeName", [&] { return empty->nodeTypeName(); }},
        {"nodeValue", [&] { return empty->nodeValue(); }},
        {"namespaceURI", [&] { return empty->namespaceURI(); }},
        {"prefix", [&] { return empty->prefix(); }},
        {"localName", [&] { return empty->localName(); }},
        {"textContent", [&] { return empty->textContent(); }},
        {"dump", [&] { return empty->dump(true, 2); }},
    };
    for (const auto& [name, call] : texts) {
        EXPECT_EQ(call(), "") << name;
    }
    // The outline is the one text that is not empty here, and the level of 3 adds no tabs in front
    // of it.
    EXPECT_EQ(empty->debug_dump(3), "(null)\n");

    // A real element goes in as the argument, so a refusal below comes from the empty receiver and
    // not from a bad argument.
    Document doc = Document::create();
    Node element = doc->createElement("e");
    const std::vector<std::pair<const char*, std::function<Node()>>> nodes = {
        {"parentNode", [&] { return empty->parentNode(); }},
        {"firstChild", [&] { return empty->firstChild(); }},
        {"lastChild", [&] { return empty->lastChild(); }},
        {"previousSibling", [&] { return empty->previousSibling(); }},
        {"nextSibling", [&] { return empty->nextSibling(); }},
        {"ownerDocument", [&] { return Node(empty->ownerDocument()); }},
        {"cloneNode", [&] { return empty->cloneNode(true); }},
        {"appendChild", [&] { return empty->appendChild(element); }},
        {"insertBefore", [&] { return empty->insertBefore(element, Node()); }},
        {"replaceChild", [&] { return empty->replaceChild(element, element); }},
        {"removeChild", [&] { return empty->removeChild(element); }},
        {"parseInNodeContext", [&] { return Node(empty->parseInNodeContext("<x/>")); }},
    };
    for (const auto& [name, call] : nodes) {
        EXPECT_FALSE(call()) << name;
    }
    EXPECT_EQ(empty->childNodes().length(), 0u);
    EXPECT_EQ(empty->attributes().length(), 0u);
    EXPECT_FALSE(element->parentNode()) << "the refused calls left the element alone";

    // These calls have no result to compare; it is enough that they return and leave the value
    // empty.
    empty->textContent("ignored");
    empty->prefix("p");
    empty.invalidate();
    EXPECT_FALSE(empty);

    arborn::Element noElement;
    EXPECT_EQ(noElement->getAttribute("a"), "");
    EXPECT_FALSE(noElement->hasAttribute("a"));
    noElement->setAttribute("a", "1");
    noElement->removeAttribute("a");
    arborn::Attribute noAttribute;
    EXPECT_EQ(noAttribute->value(), "");
    EXPECT_FALSE(noAttribute->ownerElement());
}

TEST(Ownership, CreatedElementGoesWithItsLastValueUnlessItWasInserted)
{
    // Declared before the document so that it is destroyed after it and can still record what the
    // document's end frees.
    FreeLog log;
    Document doc = Document::create();
    {
        Node lonely = doc->createElement("lonely");
        Node copy = lonely;
        // Assigning an empty value drops one of two holders, so the element survives until copy
        // leaves the block.
        lonely = Node();
        EXPECT_EQ(log.count(XML_ELEMENT_NODE, "lonely"), 0) << "a copy still holds it";
    }
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "lonely"), 1);

    {
        Node kept = doc->createElement("kept");
        // Insertion hands the element over to the tree. From here the end of kept frees nothing,
        // and the element goes together with the document.
        doc->appendChild(kept);
    }
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "kept"), 0) << "the tree owns it now";
    doc = Document();
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "kept"), 1);
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1);
}

TEST(Ownership, TwoWrappingsShareOneHandle)
{
    Document doc = smallTree();
    // Counted after parsing, so that only the handles made below move the number.
    const auto before = arborn::handleCount();
    Node first = doc->documentElement();
    Node second = doc->documentElement();
    // Both values wrap the same node, so the count rises by one and not by two.
    EXPECT_EQ(arborn::handleCount(), before + 1);
    EXPECT_EQ(first, second);
    first = Node();
    EXPECT_TRUE(second);
    EXPECT_EQ(second->nodeName(), "r");
    second = Node();
    EXPECT_EQ(arborn::handleCount(), before) << "the handle goes with its last value";
}

TEST(Ownership, RemovedChildIsFreedWithItsLastCopy)
{
    FreeLog log;
    Document doc = smallTree();
    Node root = doc->documentElement();
    {
        // The removed node has no parent any more, so the returned value and its copies are now
        // what keeps it and its child d alive.
        Node removed = root->removeChild(childNamed(root, "c"));
        ASSERT_TRUE(removed);
        Node copy = removed;
        removed = Node();
        EXPECT_EQ(log.count(XML_ELEMENT_NODE, "c"), 0);
        EXPECT_EQ(copy->firstChild()->nodeName(), "d");
    }
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "c"), 1);
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "d"), 1) << "with its subtree";
    EXPECT_EQ(root->childNodes().length(), 2u);
}

// Guards handles piling up on a walk: each goes with the last value of its node.
TEST(Ownership, WalkingALargeTreeLeavesNoHandles)
{
    std::string xml = "<r>";
    // Each item has one attribute and one text child, so the walk below meets both kinds of
    // handles.
    for (int i = 0; i < 5000; ++i) {
        xml += "<i n=\"" + std::to_string(i) + "\">t</i>";
    }
    xml += "</r>";
    Document doc = Document::parse(xml);
    const auto before = arborn::handleCount();
    std::size_t seen = 0;
    // A std::function, because the lambda has to call itself by name. Each level keeps only the
    // values on the current path, so handles should come and go during the walk.
    std::function<void(const Node&)> walk = [&](const Node& node) {
        for (const Node& attribute : node->attributes()) {
            seen += attribute->nodeValue().size();
        }
        for (const Node& child : node->childNodes()) {
            ++seen;
            walk(child);
        }
    };
    walk(doc);
    // Shows that the walk reached everything: 1 root, 5000 items and 5000 texts make 10001, and
    // the digits of 0 to 4999 in the attributes add 18890, giving 28891. Without the attributes
    // the sum would stay below 15000.
    EXPECT_GT(seen, 15000u);
    EXPECT_EQ(arborn::handleCount(), before);
}

// Guards the memory of freed handles staying kept once no handle was left: spread over the heap,
// it held the heap's footprint up after the program was done with its documents.
TEST(Ownership, HandleMemoryGoesBackWithTheLastHandle)
{
    std::string xml = "<r>";
    for (int i = 0; i < 20000; ++i) {
        xml += "<i/>";
    }
    xml += "</r>";
    // Warms up what the first parse sets up once for the process.
    Document::parse(xml);
    // The bytes the C library's allocator has handed out at this moment, taken while the string is
    // alive and the warm-up document is already gone.
    const std::size_t before = mallinfo2().uordblks;
    if (before == 0) {
        GTEST_SKIP() << "a sanitizer's allocator keeps no heap counts of the C library";
    }
    {
        Document doc = Document::parse(xml);
        // Keeps all 20000 handles alive at the same time, unlike a walk that drops each one. Being
        // declared after the document, the vector is destroyed first, so the handles go while
        // their tree still exists.
        std::vector<Node> held;
        held.reserve(20000);
        for (const Node& item : doc->documentElement()->childNodes()) {
            held.push_back(item);
        }
        ASSERT_EQ(held.size(), 20000u);
    }
    // 20 000 handles took over a megabyte.
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

TEST(Ownership, ParserUseCountFollowsTheLiveDocuments)
{
    // Measured against a base, since the test should not depend on what else in the process uses
    // the parser. Created and parsed documents count alike, one use each.
    const auto base = Parser::uses();
    Document first = Document::create();
    Document second = Document::parse("<a/>");
    EXPECT_EQ(Parser::uses(), base + 2);
    first = Document();
    EXPECT_EQ(Parser::uses(), base + 1);
    second = Document();
    EXPECT_EQ(Parser::uses(), base);
}

// Guards a release without its aquire taking away a living document's use, after which the
// parser's global state would be cleaned up under that document.
TEST(Ownership, UnbalancedParserReleaseIsHarmless)
{
    const auto base = Parser::uses();
    Document doc = Document::parse("<a/>");
    // The one use added since base belongs to the document, so neither release has a matching
    // call. Both must leave the count at base + 1.
    Parser::release();
    Parser::release();
    EXPECT_EQ(Parser::uses(), base + 1);
    // A use taken by hand still counts and is given back normally: base + 2, then base + 1 again.
    Parser::aquire();
    EXPECT_EQ(Parser::uses(), base + 2);
    Parser::release();
    EXPECT_EQ(Parser::uses(), base + 1);
    // Dumps the surviving document and parses the text, which needs both the tree and the parser's
    // global state in working order.
    EXPECT_TRUE(Document::parse(doc->dump()));
    doc = Document();
    EXPECT_EQ(Parser::uses(), base);
}

TEST(Invalidate, EmptiesEveryCopyAndFreesNothingInATree)
{
    FreeLog log;
    Document doc = smallTree();
    Node a = childNamed(doc->documentElement(), "a");
    Node copy = a;
    // Both values share one handle, so emptying it through one of them empties the other as well.
    a.invalidate();
    EXPECT_FALSE(a);
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy->nodeName(), "");
    // The emptied values no longer lead to the node, and the node belongs to the tree, so dropping
    // them must not free it.
    a = Node();
    copy = Node();
    EXPECT_TRUE(log.freed.empty());
    Node again = childNamed(doc->documentElement(), "a");
    EXPECT_TRUE(again) << "the node can be handed out again with a new handle";
    // By now copy is an empty value, so a live value of the same node must not compare equal to
    // it.
    EXPECT_NE(again, copy);
}

TEST(Invalidate, GivesUpANodeOutsideAnyTree)
{
    FreeLog log;
    Document doc = Document::create();
    Node lonely = doc->createElement("lonely");
    Node copy = lonely;
    // No tree owns this element, so giving it up frees it at once. The count is checked while both
    // values are still in scope, which shows that invalidate did it and not the end of the last
    // value.
    lonely.invalidate();
    EXPECT_FALSE(copy);
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "lonely"), 1);
}

TEST(Invalidate, DocumentStaysForItsNodesOutsideTheTree)
{
    FreeLog log;
    Document doc = smallTree();
    // Outside the tree, c holds on to its document; this is what keeps the document from being
    // freed below.
    Node c = doc->documentElement()->removeChild(childNamed(doc->documentElement(), "c"));
    Document other = doc;
    // Empties the values of the document but cannot free it yet, because c still needs it.
    doc.invalidate();
    EXPECT_FALSE(doc);
    EXPECT_FALSE(other);
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 0);
    EXPECT_EQ(c->nodeName(), "c");
    EXPECT_TRUE(c->ownerDocument()) << "reachable again through its node";
    // With c goes the last thing that needed the document, so the document is freed in the same
    // step.
    c = Node();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1);
}

TEST(Invalidate, FreesADocumentNothingElseNeeds)
{
    FreeLog log;
    Document doc = smallTree();
    // Read while the document is alive, so its own use is included and must be gone after the
    // call.
    const auto uses = Parser::uses();
    doc.invalidate();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1);
    EXPECT_EQ(Parser::uses(), uses - 1);
}

// A node outside any tree may outlive the last value of its document: its name lives in the
// document's dictionary, so the document must stay until the node goes.
TEST(NodeOutsideTree, KeepsItsDocumentAlive)
{
    FreeLog log;
    Document doc = Document::parse("<root><branch>leaf</branch></root>");
    Node root = doc->documentElement();
    Node branch = root->removeChild(root->firstChild());
    Node created = doc->createElement("created");
    // From here only the two nodes outside the tree, branch and created, keep the document.
    root = Node();
    doc = Document();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 0);
    EXPECT_EQ(branch->nodeName(), "branch");
    EXPECT_EQ(branch->textContent(), "leaf");
    // The document has no value left in the test, but it can be reached through the node, with the
    // rest of its tree intact.
    EXPECT_EQ(branch->ownerDocument()->documentElement()->nodeName(), "root");
    branch = Node();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 0) << "the created element still needs it";
    created = Node();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1);
    // Freed exactly once: the document's end must not free again a node that left its tree
    // earlier.
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "branch"), 1);
}

TEST(NodeOutsideTree, HoldReleasedOnceTheNodeIsInserted)
{
    FreeLog log;
    Document doc = Document::create();
    Node element = doc->createElement("e");
    // Insertion must end the element's hold on the document. Otherwise the document would wait for
    // the element's last value, although the element now belongs to the document's own tree.
    doc->appendChild(element);
    doc = Document();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1) << "a node inside the tree does not keep it";
    EXPECT_FALSE(element) << "and its value turned empty with the tree";
}

// A node that leaves its tree must not depend on namespace declarations of its former
// ancestors: they may be freed before it.
TEST(NodeOutsideTree, KeepsNamespacesOfFormerAncestors)
{
    Document doc = Document::parse(
        "<r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><mid><p:a p:x=\"1\"><b/></p:a></mid></r>");
    // Takes the whole tree out of the document, so that the former ancestors are owned by values
    // and can be freed before the inner nodes.
    Node root = doc->removeChild(doc->documentElement());
    Node mid = root->firstChild();
    Node a = mid->removeChild(mid->firstChild());
    Node b = a->firstChild();
    Node attribute = a->attributes().item(0);
    arborn::Element(a)->removeAttribute("x");
    // Dropping root and mid lets the elements go that carried the declarations of p and of the
    // default namespace. The values of a, b and attribute must answer without them.
    root = Node();
    mid = Node();
    EXPECT_EQ(a->nodeName(), "p:a");
    EXPECT_EQ(a->namespaceURI(), "urn:p");
    EXPECT_EQ(b->namespaceURI(), "urn:d");
    EXPECT_EQ(attribute->nodeName(), "p:x");
    EXPECT_EQ(attribute->namespaceURI(), "urn:p");
    const std::string xml = a->dump();
    // The source declares p on r only, so finding the declaration in this dump shows that a now
    // has one of its own.
    EXPECT_NE(xml.find("xmlns:p=\"urn:p\""), std::string::npos) << xml;
    EXPECT_TRUE(Document::parse(xml)) << xml;
}

// Guards an attribute moved onto an element that rebinds its prefix taking that namespace.
TEST(NodeOutsideTree, KeepsANamespaceWhosePrefixItRedeclares)
{
    // The same prefix p means urn:r on the root and urn:e on e. The attribute belongs to urn:r.
    Document doc = Document::parse("<r xmlns:p=\"urn:r\" p:a=\"1\"><e xmlns:p=\"urn:e\"/></r>");
    Node root = doc->documentElement();
    Node e = root->firstChild();
    Node attribute = root->attributes().item(0);
    // At its new place p resolves to urn:e, so the attribute needs some other declaration that
    // still leads to urn:r.
    ASSERT_TRUE(e->appendChild(attribute));
    // Reads the text back as well: the tree in memory could name the right namespace while the
    // written prefix resolves to the wrong one.
    Document inTree = Document::parse(doc->dump());
    ASSERT_TRUE(inTree);
    EXPECT_EQ(inTree->documentElement()->firstChild()->attributes().item(0)->namespaceURI(),
              "urn:r")
        << "declared where it now sits: " << doc->dump();
    // Repeats the check with e outside the tree, where the declarations on r can no longer be
    // relied on.
    Node removed = root->removeChild(e);
    root = Node();
    doc = Document();
    EXPECT_EQ(attribute->namespaceURI(), "urn:r");
    // The declaration added for the attribute must not pull in the element itself, which has no
    // namespace.
    EXPECT_EQ(e->namespaceURI(), "");
    Document again = Document::parse(e->dump());
    ASSERT_TRUE(again) << e->dump();
    Node copied = again->documentElement()->attributes().item(0);
    EXPECT_EQ(copied->namespaceURI(), "urn:r") << e->dump();
    EXPECT_EQ(copied->nodeValue(), "1");
}

// Freeing a tree empties the values of every node in it.
TEST(FreedTree, ValuesForItsNodesTurnEmpty)
{
    Document doc = smallTree();
    Node root = doc->documentElement();
    Node d = childNamed(root, "c")->firstChild();
    arborn::Attribute attribute = doc->createAttribute("x");
    // Puts an attribute among the held nodes, so that freeing has to find handles on attributes
    // too and not only on child nodes.
    root->appendChild(attribute);
    // Values of nodes inside the tree do not keep the document, so this frees everything although
    // three of them are still held.
    doc = Document();
    EXPECT_FALSE(root);
    EXPECT_FALSE(d);
    EXPECT_FALSE(attribute);
    EXPECT_EQ(d->nodeName(), "");
    EXPECT_FALSE(d->parentNode());
}

// Guards a document freed without looking for handles while some of its nodes are held: nodes
// that came from no document or from another document are counted in it like its own.
TEST(FreedTree, HeldNodesThatChangedDocumentTurnEmpty)
{
    for (const bool adopted : {false, true}) {
        SCOPED_TRACE(adopted ? "adopted" : "from no document");
        Document doc = Document::parse("<r/>");
        Node held;
        {
            // In the second case source stays an empty Document, and createElement on it gives an
            // element that belongs to no document.
            Document source = adopted ? Document::parse("<a><b/></a>") : Document();
            Node a = adopted ? Node(source->documentElement()) : Node(source->createElement("a"));
            if (!adopted) {
                a->appendChild(source->createElement("b"));
            }
            // Holds b, one level below the node that moves, so the bookkeeping has to cover the
            // whole subtree and not just its top.
            held = a->firstChild();
            if (adopted) {
                // Moves a and b from source to doc. The element from no document skips this step
                // and joins through appendChild alone.
                ASSERT_TRUE(doc->adoptNode(a));
            }
            ASSERT_TRUE(doc->documentElement()->appendChild(a));
        }
        // By now a and source are out of scope and held is the only other value. Were b not
        // counted in doc, its handle would be missed here and held would point at freed memory.
        doc = Document();
        EXPECT_FALSE(held);
    }
}

// Guards values left dangling on the nodes of a freed subtree outside any document.
TEST(FreedTree, FreeStandingSubtreeEmptiesHeldDescendants)
{
    Document doc = Document::create();
    Node outer = doc->createElement("outer");
    Node inner = outer->appendChild(doc->createElement("inner"));
    Node text = inner->appendChild(doc->createTextNode("t"));
    // Only the top of a free-standing subtree is kept by its value. The values of inner and text
    // do not keep it, so all three nodes go here.
    outer = Node();
    EXPECT_FALSE(inner);
    EXPECT_FALSE(text);
    EXPECT_EQ(text->nodeValue(), "");
}

TEST(FreedTree, ReplacedContentEmptiesHeldGrandchildren)
{
    Document doc = smallTree();
    Node root = doc->documentElement();
    Node d = childNamed(root, "c")->firstChild();
    // Replaces all children by one text node, so the former subtree is freed while the document
    // and root live on.
    root->textContent("plain");
    EXPECT_FALSE(d) << "c was not held, so it went with d below it";
    EXPECT_EQ(root->childNodes().length(), 1u);
    EXPECT_EQ(root->textContent(), "plain");
}

// Someone else's data in a node's application field stops the process rather than being taken
// for a handle.
xmlNode* hijacked = nullptr;

// Runs for nodes as libxml2 creates them and remembers the element named victim, giving the test
// its raw pointer without going through a handle.
void capture(xmlNode* node)
{
    if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "victim")) {
        hijacked = node;
    }
}

TEST(HandleAssertionDeathTest, ForeignApplicationDataStopsTheProcess)
{
    // The block runs in a child process, so the hook and the pointer leave no trace in the other
    // tests. Wrapping root first puts a handle into its application field; copied to victim, that
    // handle belongs to another node, and wrapping victim must fail the ownership assertion. The
    // expected text is a regular expression, hence the escaped brackets and asterisk.
    EXPECT_DEATH(
        {
            xmlRegisterNodeDefault(capture);
            Document doc = Document::parse("<r><victim/></r>");
            xmlRegisterNodeDefault(nullptr);
            Node root = doc->documentElement();
            hijacked->_private = hijacked->parent->_private;
            Node victim = root->firstChild();
        },
        "src/libxmlNodeHandle.cpp.*static_cast<libxmlNodeHandle \\*>\\(node_ptr->_private\\)->"
        "own\\(node_ptr\\)");
}

}  // namespace
