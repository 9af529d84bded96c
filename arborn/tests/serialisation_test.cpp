// XML dumps, the debug outline and fragment parsing.
#include <arborn/arborn.h>
#include <gtest/gtest.h>

#include <string>

using arborn::Document;
using arborn::Node;

namespace {

TEST(Dump, WritesTheNodeAsXml)
{
    Document doc = Document::create();
    // appendChild returns the node it inserted, so the result can serve as the parent for the next
    // step.
    Node a = doc->appendChild(doc->createElement("a"));
    a->appendChild(doc->createTextNode("t"));
    Node b = a->appendChild(doc->createElement("b"));
    b->appendChild(doc->createElement("c"));
    arborn::Element(a)->setAttribute("x", "1 < 2 & \"q\"");

    EXPECT_EQ(a->dump(false, 0), "<a x=\"1 &lt; 2 &amp; &quot;q&quot;\">t<b><c/></b></a>");
    // b holds only an element, so line breaks and indentation can be added without changing any
    // text.
    EXPECT_EQ(b->dump(true, 0), "<b>\n  <c/>\n</b>");
    // Two spaces for each level: the child sits at level 3 with 6 spaces and the end tag at level
    // 2 with 4. The first line is not indented, its position being the caller's matter.
    EXPECT_EQ(b->dump(true, 2), "<b>\n      <c/>\n    </b>") << "level sets the indentation";
    // An attribute's dump begins with the space that separates it from what stands before it.
    EXPECT_EQ(a->attributes().item(0)->dump(), " x=\"1 &lt; 2 &amp; &quot;q&quot;\"");
    EXPECT_EQ(doc->createComment("note")->dump(), "<!--note-->");
    const std::string whole = doc->dump();
    EXPECT_NE(whole.find("<a x="), std::string::npos) << whole;
    // Reading the text back must give the same element, which also covers the escaped attribute
    // value.
    EXPECT_EQ(Document::parse(whole)->documentElement()->dump(), a->dump());
}

TEST(Dump, WritesNothingForAnEmptyFragment)
{
    Document doc = Document::create();
    // A fragment has no markup of its own, so without children nothing is left to write.
    EXPECT_EQ(doc->createDocumentFragment()->dump(), "");
    EXPECT_EQ(Node()->dump(), "");
}

TEST(DebugDump, OutlinesTheSubtreeDepthFirst)
{
    Document doc = Document::parse("<a x=\"1\">t</a>");
    // The argument is the number of tabs to start with. Attributes come before children, and an
    // attribute's value appears as a text node one level below it.
    EXPECT_EQ(doc->documentElement()->debug_dump(0),
              "* Element(a)\n\t* Attribute(x)\n\t\t* Text(1)\n\t* Text(t)\n");
    EXPECT_EQ(doc->createComment("c")->debug_dump(2), "\t\t* Comment(c)\n");
    EXPECT_EQ(Node()->debug_dump(5), "(null)\n");
}

TEST(DebugDump, EveryKindOfLine)
{
    Document doc = Document::parse(
        "<!DOCTYPE r [<!ENTITY e \"ent\">]>"
        "<r><![CDATA[cd]]>&e;<?pi data?><p:q xmlns:p=\"urn:p\"/></r>");
    ASSERT_TRUE(doc);
    // The document type has no line of its own and shows as unknown. The entity reference stays a
    // reference, without its replacement text, and the namespace declaration on p:q is not listed
    // as an attribute.
    EXPECT_EQ(doc->debug_dump(0),
              "* Document\n"
              "\t* (unknown)\n"
              "\t* Element(r)\n"
              "\t\t* CDdata(cd)\n"
              "\t\t* EntityReference(e)\n"
              "\t\t* ProcessingInstruction(pi:data)\n"
              "\t\t* Element(p:q)\n");
    Node fragment = doc->createDocumentFragment();
    fragment->appendChild(doc->createTextNode("x"));
    EXPECT_EQ(fragment->debug_dump(1), "\t* DocumentFragment\n\t\t* Text(x)\n");
}

TEST(ParseInContext, GivesAFragmentThatCanBeAppended)
{
    Document doc = Document::parse("<r><e/></r>");
    Node e = doc->documentElement()->firstChild();
    // Gives three children: an element, the text between, and another element. The context only
    // lends its surroundings and receives nothing yet.
    arborn::DocumentFragment fragment = e->parseInNodeContext("<one/>between<two a=\"1\"/>");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->childNodes().length(), 3u);
    EXPECT_EQ(fragment->firstChild()->nodeName(), "one");
    EXPECT_EQ(fragment->lastChild()->nodeName(), "two");
    EXPECT_FALSE(fragment->parentNode());
    EXPECT_EQ(doc->documentElement()->dump(), "<r><e/></r>") << "nothing joined the tree yet";
    EXPECT_EQ(doc->childNodes().length(), 1u);

    // Held across the append to show that the fragment's own nodes are moved and not copied: the
    // same value then has e as its parent.
    Node two = fragment->lastChild();
    e->appendChild(fragment);
    EXPECT_EQ(doc->documentElement()->dump(), "<r><e><one/>between<two a=\"1\"/></e></r>");
    EXPECT_EQ(two->parentNode(), e);
}

TEST(ParseInContext, RefusesTextThatIsNotWellFormedThere)
{
    Document doc = Document::parse("<r><e/></r>");
    Node e = doc->documentElement()->firstChild();
    // One element left open, then an end tag that would close the context itself: the text must be
    // well-formed on its own and may not reach out of its context.
    EXPECT_FALSE(e->parseInNodeContext("<open>"));
    EXPECT_FALSE(e->parseInNodeContext("</e>"));
    EXPECT_FALSE(e->parseInNodeContext("<x a=\"1\" a=\"2\"/>")) << "repeated attribute";
    EXPECT_EQ(doc->dump(), Document::parse("<r><e/></r>")->dump()) << "the tree is as it was";
    // An empty Document still creates an element, one that belongs to no document.
    EXPECT_FALSE(Document()->createElement("x")->parseInNodeContext("<y/>"))
        << "a node without a document has no context";
}

TEST(ParseInContext, TopLevelOfADocument)
{
    Document doc = Document::parse("<r/>");
    // With the document itself as context, a comment and an element are parsed as if at top level.
    arborn::DocumentFragment fragment = doc->parseInNodeContext("<!--c--><x/>");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->childNodes().length(), 2u);
    // Had the parsed nodes stayed linked to the document, the comment would now come first.
    EXPECT_EQ(doc->firstChild(), doc->documentElement()) << "the document's links are intact";
    EXPECT_EQ(doc->childNodes().length(), 1u);
}

// The parsed nodes use the context's namespaces; they must stay usable when the context goes.
TEST(ParseInContext, FragmentOutlivesItsContextNamespaces)
{
    Document doc = Document::parse("<r><ctx xmlns:p=\"urn:p\"/></r>");
    Node root = doc->documentElement();
    Node context = root->firstChild();
    // The text uses p without declaring it, so the prefix is resolved by the declaration on ctx.
    arborn::DocumentFragment fragment = context->parseInNodeContext("<p:a p:x=\"1\"><p:b/></p:a>");
    ASSERT_TRUE(fragment);
    // Together with the next line this gives up ctx and the only declaration of p in the source,
    // so the fragment has to bring its own.
    root->removeChild(context);
    context = Node();
    Node a = fragment->firstChild();
    EXPECT_EQ(a->nodeName(), "p:a");
    EXPECT_EQ(a->namespaceURI(), "urn:p");
    EXPECT_EQ(a->firstChild()->namespaceURI(), "urn:p");
    EXPECT_EQ(a->attributes().item(0)->namespaceURI(), "urn:p");
    // The root does not declare p either, so the reparsed element is in urn:p only if the
    // declaration was written along with it.
    root->appendChild(fragment);
    Document again = Document::parse(doc->dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->documentElement()->firstChild()->namespaceURI(), "urn:p");
}

}  // namespace
