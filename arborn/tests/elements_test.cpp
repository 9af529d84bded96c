// Element and attribute operations, node lists and attribute maps.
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

TEST(Lists, LengthItemAndIteration)
{
    Document doc = Document::parse("<r><a/><b/><c/></r>");
    Node root = doc->documentElement();
    arborn::NodeList children = root->childNodes();
    EXPECT_EQ(children.length(), 3u);
    EXPECT_EQ(children.item(0), root->firstChild());
    EXPECT_EQ(children.item(2)->nodeName(), "c");
    EXPECT_FALSE(children.item(3));

    std::vector<std::string> names;
    // An iterator converts to false at the end, so a loop can do without end().
    for (auto it = children.begin(); it; ++it) {
        names.push_back(it->nodeName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    auto it = children.begin();
    // The postfix form returns the old position, here a, while the iterator itself goes on to b.
    auto before = it++;
    EXPECT_EQ(before->nodeName(), "a");
    EXPECT_EQ(it->nodeName(), "b");
    EXPECT_TRUE(children.begin() != children.end());

    auto end = children.end();
    ++end;
    EXPECT_FALSE(end) << "moving past the end stays there";
    EXPECT_TRUE(end == children.end());
}

TEST(Lists, FollowTheTreeFromTheirFirstNode)
{
    Document doc = Document::parse("<r><a/><b/></r>");
    Node root = doc->documentElement();
    // The list remembers its first node and walks on from there at each call. It starts at a with
    // two nodes; "later" makes three, and "earlier" goes in front of a and is not seen.
    arborn::NodeList children = root->childNodes();
    root->appendChild(doc->createElement("later"));
    EXPECT_EQ(children.length(), 3u) << "nodes after the first show up";
    root->insertBefore(doc->createElement("earlier"), root->firstChild());
    EXPECT_EQ(children.length(), 3u) << "nodes before the first never do";
    // item(0) is still a, not "earlier". Once a is out of the tree it has no siblings, so the walk
    // from it ends after one node.
    root->removeChild(children.item(0));
    EXPECT_EQ(children.length(), 1u) << "a first node taken out covers itself alone";
}

TEST(Lists, ElementWithoutAttributesHasAnEmptyMap)
{
    Document doc = Document::parse("<r/>");
    arborn::NodeMap map = doc->documentElement()->attributes();
    EXPECT_FALSE(map.begin());
    EXPECT_EQ(map.length(), 0u);
    int seen = 0;
    // The loop body must not run at all for an element without attributes.
    for (const Node& attribute : map) {
        seen += attribute ? 1 : 0;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(map.getNamedItem("x"));
}

TEST(Lists, NamedItemsByQualifiedName)
{
    Document doc = Document::parse("<r xmlns:x=\"urn:x\" first=\"1\" x:a=\"2\" last=\"3\"/>");
    arborn::Element root = doc->documentElement();
    arborn::NodeMap map = root->attributes();
    // Four things are written in the tag, but the declaration of x is a namespace and not an
    // attribute, so the map has three.
    EXPECT_EQ(map.length(), 3u);
    EXPECT_EQ(map.getNamedItem("first")->nodeValue(), "1");
    EXPECT_EQ(map.getNamedItem("last")->nodeValue(), "3");
    EXPECT_FALSE(map.getNamedItem("missing"));

    struct Lookup
    {
        const char* name;
        bool byElement;
        bool byMap;
    };
    // For a parsed attribute with a namespace the two lookups differ: the element's functions want
    // the local name "a", the map wants the qualified name "x:a".
    for (const Lookup& l : {Lookup{"a", true, false}, Lookup{"x:a", false, true}}) {
        EXPECT_EQ(root->hasAttribute(l.name), l.byElement) << l.name;
        EXPECT_EQ(root->getAttribute(l.name), l.byElement ? "2" : "") << l.name;
        EXPECT_EQ(static_cast<bool>(map.getNamedItem(l.name)), l.byMap) << l.name;
    }
}

TEST(Lists, SetNamedItemReplacesTheNamesake)
{
    Document doc = Document::parse("<r first=\"1\" second=\"2\"/>");
    arborn::Element root = doc->documentElement();
    arborn::NodeMap map = root->attributes();
    Node first = map.item(0);
    arborn::Attribute fresh = doc->createAttribute("first");
    fresh->value("new");
    // The return value is the attribute that was replaced. It is held here, so it lives on outside
    // the element with its old value.
    EXPECT_EQ(map.setNamedItem(fresh), first);
    EXPECT_FALSE(first->parentNode());
    EXPECT_EQ(first->nodeValue(), "1");
    // The map is fetched anew, because the attribute that was first in the old one has left the
    // element.
    EXPECT_EQ(root->attributes().item(0), fresh) << "in the old one's place";
    EXPECT_EQ(root->getAttribute("first"), "new");
    EXPECT_EQ(root->attributes().length(), 2u);
}

TEST(Lists, SetNamedItemAddsAnAttributeTheMapLacks)
{
    Document doc = Document::parse("<r first=\"1\"/>");
    arborn::Element root = doc->documentElement();
    arborn::Attribute added = doc->createAttribute("added");
    added->value("v");
    // An empty result is no failure here: it says that there was no namesake to replace, and the
    // next checks show the attribute in place.
    EXPECT_FALSE(root->attributes().setNamedItem(added)) << "no attribute was replaced";
    EXPECT_EQ(added->parentNode(), root);
    EXPECT_EQ(root->getAttribute("added"), "v");

    // A map reaches its element through the attributes it has. That of an element without any
    // leads nowhere, so the attribute is not added; setAttribute() does not need an earlier one.
    arborn::Element bare = doc->createElement("bare");
    arborn::Attribute lost = doc->createAttribute("lost");
    EXPECT_FALSE(bare->attributes().setNamedItem(lost));
    EXPECT_FALSE(lost->parentNode()) << "an empty map knows no element";
    EXPECT_FALSE(root->attributes().setNamedItem(doc->createElement("notAnAttribute")));
    EXPECT_EQ(root->attributes().length(), 2u);
}

TEST(ElementAttributes, SetGetHasRemove)
{
    Document doc = Document::create();
    arborn::Element element = doc->createElement("e");
    EXPECT_EQ(element->name(), "e");
    EXPECT_FALSE(element->hasAttribute("a"));
    // The same kind of text is read in two ways. Creating the attribute stores "1 &amp; 2"
    // character for character, while changing it turns "3 &amp; 4" into "3 & 4".
    element->setAttribute("a", "1 &amp; 2");
    EXPECT_TRUE(element->hasAttribute("a"));
    EXPECT_EQ(element->getAttribute("a"), "1 &amp; 2") << "a new attribute takes the text as is";
    element->setAttribute("a", "3 &amp; 4");
    EXPECT_EQ(element->getAttribute("a"), "3 & 4") << "a present one reads entity references";
    element->removeAttribute("a");
    EXPECT_FALSE(element->hasAttribute("a"));
    // Removing an attribute that is not there does nothing.
    element->removeAttribute("a");
    EXPECT_EQ(element->attributes().length(), 0u);
}

TEST(ElementAttributes, DeclaredDefaultIsSeenButNotAnAttribute)
{
    // The document type declares d with a default, and hasAttribute() counts that declaration, so
    // it answers true while the element has no attribute node. Neither setting nor removing d
    // changes this.
    Document doc = Document::parse("<!DOCTYPE r [<!ATTLIST r d CDATA \"dv\">]><r/>");
    arborn::Element root = doc->documentElement();
    EXPECT_TRUE(root->hasAttribute("d"));
    EXPECT_EQ(root->getAttribute("d"), "");
    root->setAttribute("d", "x");
    EXPECT_EQ(root->attributes().length(), 0u);
    root->removeAttribute("d");
    EXPECT_TRUE(root->hasAttribute("d"));
}

TEST(ElementAttributes, NewValueLeavesAHeldTextChildValid)
{
    Document doc = Document::parse("<r a=\"old\"/>");
    arborn::Element root = doc->documentElement();
    // The text node that holds the attribute's value. The new value pushes it out, but as it is
    // held it is only detached and keeps its content.
    Node oldText = root->attributes().item(0)->firstChild();
    root->setAttribute("a", "new");
    EXPECT_EQ(root->getAttribute("a"), "new");
    EXPECT_TRUE(oldText);
    EXPECT_FALSE(oldText->parentNode());
    EXPECT_EQ(oldText->nodeValue(), "old");
}

TEST(ElementAttributes, RemovedAttributeThatIsHeldLivesOn)
{
    FreeLog log;
    Document doc = Document::parse("<r keep=\"k\" drop=\"d\"/>");
    arborn::Element root = doc->documentElement();
    // Of two attributes removed in the same way only this one is held, so the log shows the
    // difference: "drop" is freed at once, "keep" when its last handle goes.
    arborn::Attribute held = root->attributes().getNamedItem("keep");
    root->removeAttribute("keep");
    root->removeAttribute("drop");
    EXPECT_FALSE(root->hasAttribute("keep"));
    EXPECT_EQ(held->name(), "keep");
    EXPECT_EQ(held->value(), "k");
    EXPECT_FALSE(held->ownerElement());
    EXPECT_EQ(log.count(XML_ATTRIBUTE_NODE, "drop"), 1);
    EXPECT_EQ(log.count(XML_ATTRIBUTE_NODE, "keep"), 0);
    held = arborn::Attribute();
    EXPECT_EQ(log.count(XML_ATTRIBUTE_NODE, "keep"), 1);
}

TEST(AttributeValues, ValueNameAndOwner)
{
    Document doc = Document::parse("<r xmlns:p=\"urn:p\" p:a=\"x\"/>");
    arborn::Element root = doc->documentElement();
    arborn::Attribute attribute = root->attributes().item(0);
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute->name(), "p:a");
    EXPECT_EQ(attribute->value(), "x");
    EXPECT_EQ(attribute->ownerElement(), root);
    // Changing the value reads entity references, so "&lt;" becomes '<', and the result is stored
    // as a single text node.
    attribute->value("a &lt; b");
    EXPECT_EQ(attribute->value(), "a < b");
    EXPECT_EQ(attribute->childNodes().length(), 1u);
    EXPECT_FALSE(doc->createAttribute("free")->ownerElement());
}

TEST(TypedValues, KeepOnlyNodesOfTheirType)
{
    Document doc = Document::parse("<r>t</r>");
    Node text = doc->documentElement()->firstChild();
    // The conversion looks at the node's actual type and gives an empty value on a mismatch; it
    // does not throw, so the result has to be tested.
    arborn::Element notElement = text;
    arborn::Text isText = text;
    EXPECT_FALSE(notElement);
    EXPECT_TRUE(isText);
    EXPECT_EQ(isText->nodeValue(), "t");
    Document notDocument = Node(doc->documentElement());
    EXPECT_FALSE(notDocument);
    arborn::Element assigned;
    assigned = doc->documentElement();
    EXPECT_EQ(assigned->name(), "r");
    // Assignment applies the same check and does not keep the former value: the element held until
    // now is replaced by an empty one.
    assigned = text;
    EXPECT_FALSE(assigned);
}

// A typed value made from a value given up (a temporary, or one moved from) takes it over; of
// another type it lets it go, and with it a node outside any tree that only it held.
TEST(TypedValues, TakeOverAValueGivenUp)
{
    FreeLog log;
    Document doc = Document::parse("<r/>");
    // The baseline already includes the document's handle, so the checks count only what is added
    // after it.
    const auto before = arborn::handleCount();
    {
        Node made = doc->createElement("kept");
        arborn::Element element(std::move(made));
        // The move empties the source and passes its handle on, so the count is one more than
        // before and not two.
        EXPECT_FALSE(made);
        EXPECT_EQ(element->name(), "kept");
        EXPECT_EQ(arborn::handleCount(), before + 1);
        EXPECT_EQ(log.count(XML_ELEMENT_NODE, "kept"), 0);
    }
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "kept"), 1) << "it went with its last value";

    // The temporary was the only holder of the new element. The type does not fit, so the handle
    // is dropped and the element, which is in no tree, is freed at once.
    arborn::Text notText = doc->createElement("dropped");
    EXPECT_FALSE(notText);
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "dropped"), 1);
    arborn::Text text = doc->createTextNode("t");
    EXPECT_EQ(text->nodeValue(), "t");
    // Only the text's handle is left: those of "kept" and "dropped" are gone.
    EXPECT_EQ(arborn::handleCount(), before + 1);

    // Three values for the root element, by copy and by taking over a temporary, share a single
    // handle. With the text's handle that makes two above the baseline.
    Node shared = doc->documentElement();
    arborn::Element copy = shared;
    arborn::Element taken = Node(shared);
    EXPECT_EQ(copy, shared);
    EXPECT_EQ(taken, shared);
    EXPECT_EQ(arborn::handleCount(), before + 2) << "one handle for the element's values";
}

}  // namespace
