// Creating and parsing documents, and creating nodes through them.
#include <arborn/arborn.h>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cstdio>

#include <sstream>
#include <string>
#include <vector>

#include "support.h"

using arborn::Document;
using arborn::Node;
using arborn::testing::FreeLog;

namespace {

// One text for the parameterised test. A refused row has "" as rootName, because calls through an
// empty document still answer, and nodeName() then gives an empty string.
struct ParseCase
{
    const char* xml;
    bool parses;
    const char* rootName;
};

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, GivesADocumentOnlyForWellFormedText)
{
    const ParseCase& c = GetParam();
    // Taken as a baseline, so that the checks measure the change in uses and do not depend on what
    // else in the process holds a parser use.
    const auto uses = Parser::uses();
    {
        // The inner scope ends the document's life before the last check, which then sees the use
        // given back.
        Document doc = Document::parse(c.xml, "file:///case.xml");
        EXPECT_EQ(static_cast<bool>(doc), c.parses);
        // Runs for refused rows as well: documentElement() through an empty document gives an
        // empty node, and that node's name is "".
        EXPECT_EQ(doc->documentElement()->nodeName(), c.rootName);
        EXPECT_EQ(Parser::uses(), uses + (c.parses ? 1 : 0))
            << "a failed parse gives its parser use back at once";
    }
    EXPECT_EQ(Parser::uses(), uses);
}

// The comment and the processing instruction before <first/> show that the document element is the
// first element, not the first child of the document.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    ::testing::Values(ParseCase{"<a/>", true, "a"}, ParseCase{"<a>", false, ""},
                      ParseCase{"", false, ""}, ParseCase{"<a></b>", false, ""},
                      ParseCase{"<!--c--><?pi x?><first/>", true, "first"},
                      ParseCase{"<?xml version=\"1.0\"?>\n<r><s/></r>", true, "r"},
                      ParseCase{"just text", false, ""}));

// One faulty text and the error it must give. message is only the start of the expected text; line
// and column count from 1, while 0 and 0 mean that the error has no place.
struct ErrorCase
{
    const char* xml;
    const char* message;
    int line;
    int column;
};

TEST(Parse, TellsTheFirstErrorWithItsPlace)
{
    // The column is where the parser stood when it noticed the fault, often just past it: "<a>"
    // has three characters and reports column 4, and "  &e;" has five and reports column 6. For
    // "<a/><b/>" it is the second element's own '<', at column 5.
    const ErrorCase cases[] = {
        {"", "no document", 0, 0},
        {"<a>", "Premature end of data in tag a line 1", 1, 4},
        {"<a></b>", "Opening and ending tag mismatch: a line 1 and b", 1, 8},
        {"<a>\n<b x=1/></a>", "AttValue: \" or ' expected", 2, 6},
        {"just text", "Start tag expected, '<' not found", 1, 1},
        {"<a/><b/>", "Extra content at the end of the document", 1, 5},
        {"<r>\n  &e;</r>", "Entity 'e' not defined", 2, 6},
        {"<a b='1' b='2'/>", "Attribute b redefined", 1, 15},
        {"<a>\n\n  <b>\xFF</b></a>", "Input is not proper UTF-8", 3, 6},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.xml);
        // The error starts with values no row expects, so a parse that fails without filling it in
        // is noticed, even for the empty text with its 0 and 0.
        arborn::ParseError error{"stale", 9, 9};
        EXPECT_FALSE(Document::parse(c.xml, error));
        // rfind with position 0 can match only at the start, so this is a test for a prefix;
        // whatever libxml2 appends after it does not matter.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);

        // The stream overload must give the same error for the same bytes, the empty stream
        // included.
        std::istringstream input(c.xml);
        arborn::ParseError fromStream;
        EXPECT_FALSE(Document::parse(input, fromStream));
        EXPECT_EQ(fromStream.message, error.message);
    }
}

TEST(Parse, NoErrorForAGoodTextAndTheFirstOneForATolerableOne)
{
    // A good parse has to clear what an earlier one left in the error, so the caller can reuse one
    // object for several parses.
    arborn::ParseError error{"stale", 9, 9};
    EXPECT_TRUE(Document::parse("<a/>", error));
    EXPECT_EQ(error.message, "");
    EXPECT_EQ(error.line, 0);

    // Here a document is returned and the error is filled in too. Success is therefore told by the
    // document alone; a message does not mean that the parse failed.
    EXPECT_TRUE(Document::parse("<p:x/>", error)) << "libxml2 reads past an undeclared prefix";
    EXPECT_EQ(error.message, "Namespace prefix p on x is not defined");
}

// Guards libxml2's default reporting, which writes every parse error to the process's stderr.
TEST(Parse, NothingReachesStderr)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // Text still buffered from before must go to the real stderr first, or it would land in the
    // sink and be counted as output of the parser.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, the only way back once descriptor 2 is
    // replaced. Until it is restored nothing here may return early, so no ASSERT belongs in the
    // block below.
    const int saved = dup(2);
    // Replacing the descriptor and not just the stream also catches output that bypasses stdio.
    dup2(fileno(sink), 2);
    {
        // The calls cover parsing with and without an error argument, a text that is tolerated
        // with a complaint, and fragments parsed in the context of an element, each of which could
        // report on its own.
        arborn::ParseError error;
        Document::parse("<a></b>");
        Document::parse("<a>\xFF</a>", error);
        Document::parse("<p:x/>");
        Document doc = Document::parse("<r/>");
        doc->documentElement()->parseInNodeContext("<open>");
        doc->documentElement()->parseInNodeContext("&undeclared;");
    }
    // Must come while descriptor 2 still leads to the sink; flushed later, buffered reports would
    // escape the check and show up on the real stderr.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Descriptor 2 was a duplicate of the sink's own and shared its file offset, so an offset of 0
    // means that not one byte was written through it.
    EXPECT_EQ(std::ftell(sink), 0L);
    std::fclose(sink);
}

TEST(Parse, CallersOwnErrorChannelsAreKept)
{
    // Static, because the handler is passed to C as a plain function pointer: the lambda may not
    // capture, but it can reach a static variable.
    static int reports = 0;
    xmlStructuredErrorFunc count = [](void*, xmlError*) { ++reports; };
    // Installs the handler as a host program would, before any call to arborn, so that the parse
    // has something it could disturb.
    xmlSetStructuredErrorFunc(nullptr, count);
    EXPECT_FALSE(Document::parse("<a>"));
    EXPECT_EQ(reports, 0) << "the parse's errors went to the caller of parse";
    // Made and freed directly with libxml2, without any arborn handle. The unfinished entity
    // reference in its content makes libxml2 report an error, which proves that the handler is
    // still in place after the parse.
    xmlNode* orphan = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("x"));
    xmlNodeSetContent(orphan, reinterpret_cast<const xmlChar*>("&unterminated"));
    xmlFreeNode(orphan);
    EXPECT_GT(reports, 0) << "libxml2's reports outside arborn still reach the host's channel";
    // The handler is libxml2's state and not this test's, so it has to be removed or later tests
    // would go on calling it.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(Parse, ReadsUtf8WhateverTheDeclarationSays)
{
    // The bytes C3 A9 are one character in UTF-8. Were the declaration followed, they would be
    // read as two Latin-1 characters and come back as the four bytes C3 83 C2 A9.
    Document doc =
        Document::parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->documentElement()->textContent(), "caf\xC3\xA9");
}

TEST(Parse, FromAStreamReadsToItsEnd)
{
    std::istringstream input("<list><item/><item/></list>");
    Document doc = Document::parse(input);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->documentElement()->childNodes().length(), 2u);
    EXPECT_TRUE(input.eof());

    // An empty stream is refused like an empty text, and the stream's own fail state tells the
    // caller that there was no input at all.
    std::istringstream empty("");
    EXPECT_FALSE(Document::parse(empty));
    EXPECT_TRUE(empty.fail()) << "nothing could be read";
}

TEST(Create, StartsEmptyWithVersionOne)
{
    // Made before the document, so that it is there to record the document's release when the
    // inner scope ends.
    FreeLog log;
    const auto uses = Parser::uses();
    {
        Document doc = Document::create();
        ASSERT_TRUE(doc);
        // A created document takes a parser use just like a parsed one, although nothing was
        // parsed.
        EXPECT_EQ(Parser::uses(), uses + 1);
        EXPECT_FALSE(doc->firstChild());
        EXPECT_FALSE(doc->documentElement());
        const std::string xml = doc->dump();
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"", 0), 0u) << xml;
        // The search starts at index 1 to skip the '<' of the declaration itself; any further '<'
        // would be a node.
        EXPECT_EQ(xml.find('<', 1), std::string::npos) << "nothing but the declaration: " << xml;
        EXPECT_EQ(doc->nodeType(), Node::DocumentNode);
        // A document names itself as its owner, where the DOM standard gives null. Code that
        // compares owners can therefore treat documents and other nodes alike.
        EXPECT_EQ(doc->ownerDocument(), doc);
    }
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1);
    EXPECT_EQ(Parser::uses(), uses);
}

TEST(Create, EveryKindOfNodeWithoutParent)
{
    Document doc = Document::create();
    // The handle in each row is all that keeps its node alive, since none of them is put into a
    // tree.
    struct Made
    {
        Node node;
        Node::Type type;
        const char* name;
        const char* value;
    };
    // The text is three bytes with a zero in the middle and comes back as "t", so content ends at
    // the first zero byte. Elements, attributes without a value and fragments have "" as their
    // value.
    const Made made[] = {
        {doc->createElement("el"), Node::ElementNode, "el", ""},
        {doc->createTextNode(std::string("t\0u", 3)), Node::TextNode, "#text", "t"},
        {doc->createComment("note"), Node::CommentNode, "#comment", "note"},
        {doc->createCDATASection("<raw>"), Node::CDATASectionNode, "#cdata", "<raw>"},
        {doc->createProcessingInstruction("target", "data"), Node::ProcessingInstructionNode,
         "target", "data"},
        {doc->createAttribute("attr"), Node::AttributeNode, "attr", ""},
        {doc->createDocumentFragment(), Node::DocumentFragmentNode, "#document-fragment", ""},
    };
    for (const Made& m : made) {
        ASSERT_TRUE(m.node) << m.name;
        EXPECT_EQ(m.node->nodeType(), m.type) << m.name;
        EXPECT_EQ(m.node->nodeName(), m.name);
        EXPECT_EQ(m.node->nodeValue(), m.value) << m.name;
        EXPECT_FALSE(m.node->parentNode()) << m.name;
        EXPECT_EQ(m.node->ownerDocument(), doc) << m.name;
    }
}

TEST(Create, QualifiedLookingNameStaysOneName)
{
    // createElement() does not split at the colon: the whole "x:y" is the name, and prefix, local
    // name and namespace stay empty. Parsing the same name with a declared prefix gives a
    // namespaced element instead.
    Document doc = Document::create();
    arborn::Element element = doc->createElement("x:y");
    EXPECT_EQ(element->nodeName(), "x:y");
    EXPECT_EQ(element->name(), "x:y");
    EXPECT_EQ(element->localName(), "");
    EXPECT_EQ(element->prefix(), "");
    EXPECT_EQ(element->namespaceURI(), "");
}

TEST(Create, ThroughAnEmptyDocumentGivesNodesWithoutDocument)
{
    // A default-made Document is empty but may still be called through; its create functions make
    // nodes that belong to no document, and such nodes can be joined to each other.
    Document none;
    Node element = none->createElement("free");
    Node text = none->createTextNode("t");
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->ownerDocument());
    EXPECT_TRUE(element->appendChild(text));
    EXPECT_EQ(element->dump(), "<free>t</free>");
    EXPECT_FALSE(none->documentElement());

    Document doc = Document::create();
    EXPECT_TRUE(doc->appendChild(element)) << "a node without document may join any document";
    // Only the element was appended, yet its child has the new owner too: joining a document sets
    // the owner for the whole subtree.
    EXPECT_EQ(text->ownerDocument(), doc);
}

TEST(Import, CopiesIntoTheDocumentLeavingTheSourceAlone)
{
    Document source = Document::parse("<a x=\"1\" y=\"2\"><b/><c>t</c></a>");
    Document target = Document::create();
    Node original = source->documentElement();

    // Without depth the copy still has its attributes, y="2" among them, but none of the children.
    arborn::Element shallow = target->importNode(original, false);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->getAttribute("y"), "2");
    EXPECT_EQ(shallow->childNodes().length(), 0u);
    EXPECT_EQ(shallow->ownerDocument(), target);
    EXPECT_FALSE(shallow->parentNode());

    Node deep = target->importNode(original, true);
    EXPECT_EQ(deep->dump(), original->dump());
    // The document is the parent of its document element, so this shows that importing did not
    // take the original out of its tree.
    EXPECT_EQ(original->parentNode(), source);

    EXPECT_FALSE(target->importNode(Node(), true));
    // Lets go of the source, so that the last check reads the copy without the help of the
    // document it came from.
    source = Document();
    EXPECT_EQ(deep->dump(), "<a x=\"1\" y=\"2\"><b/><c>t</c></a>");
}

// A copied document is a document of its own: freeing it gives back exactly one parser use.
TEST(Import, DocumentCopyCountsAParserUse)
{
    const auto uses = Parser::uses();
    {
        Document doc = Document::parse("<a/>");
        // Importing a document gives a new document and not a node inside the importing one, hence
        // a second parser use here and a third for the clone below.
        Document copy = doc->importNode(doc, true);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, doc);
        EXPECT_EQ(Parser::uses(), uses + 2);
        Document clone = doc->cloneNode(true);
        EXPECT_EQ(Parser::uses(), uses + 3);
        EXPECT_EQ(clone->documentElement()->nodeName(), "a");
    }
    EXPECT_EQ(Parser::uses(), uses);
}

TEST(Adopt, TakesTheNodeOutOfTheOtherDocument)
{
    FreeLog log;
    // The prefix p is declared on the root, outside the node that moves, so adoption has to bring
    // the namespace along for both the element and its attribute.
    Document old = Document::parse("<r xmlns:p=\"urn:p\"><p:moved p:a=\"v\">text</p:moved></r>");
    Document target = Document::create();
    Node moved = old->documentElement()->firstChild();
    Node result = target->adoptNode(moved);
    // Adoption moves the very same node, so handles taken before stay good; importNode() would
    // have made a copy.
    EXPECT_EQ(result, moved);
    EXPECT_FALSE(moved->parentNode());
    EXPECT_EQ(moved->ownerDocument(), target);
    EXPECT_EQ(old->documentElement()->childNodes().length(), 0u);

    old = Document();
    EXPECT_EQ(log.count(XML_DOCUMENT_NODE), 1) << "the old document no longer holds it";
    EXPECT_EQ(log.count(XML_ELEMENT_NODE, "moved"), 0);
    EXPECT_EQ(moved->nodeName(), "p:moved") << "its name left the old document's dictionary";
    // A parsed attribute with a namespace is found by its local name, "a" and not "p:a".
    EXPECT_EQ(arborn::Element(moved)->getAttribute("a"), "v");
    EXPECT_TRUE(target->appendChild(moved));
    EXPECT_EQ(target->documentElement()->namespaceURI(), "urn:p");
    // The dump parses only if the declaration of p came over with the element.
    EXPECT_TRUE(Document::parse(target->dump()));
}

// A created document keeps its names in a dictionary as a parsed one does, a copied document in
// its nodes: nodes that move between any two of them, or are copied, must not depend on the old
// document once it is gone.
TEST(Adopt, NamesOutliveTheOldDocumentWhateverBothAre)
{
    enum Kind { Created, Parsed, Copied };
    // Builds a document of the given kind with a root element r. Each branch returns exactly a
    // Document, as the lambda's return type is deduced; that is why the node from cloneNode() is
    // converted explicitly.
    const auto make = [](Kind kind) {
        switch (kind) {
            case Created: {
                Document doc = Document::create();
                // A created document has no root of its own, but the loop below appends to
                // documentElement() for every kind.
                doc->appendChild(doc->createElement("r"));
                return doc;
            }
            case Parsed:
                return Document::parse("<r/>");
            case Copied:
                return Document(Document::parse("<r/>")->cloneNode(true));
        }
        return Document();
    };
    for (const Kind from : {Created, Parsed, Copied}) {
        for (const Kind to : {Created, Parsed, Copied}) {
            // Three sources, three targets and two ways of moving make 18 runs.
            for (const bool adopt : {false, true}) {
                SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) +
                             (adopt ? " adopted" : " imported"));
                Document old = make(from);
                Document target = make(to);
                ASSERT_TRUE(old && target);
                // Created through the old document, so element and attribute names come from
                // wherever that kind of document keeps its names. The nested element checks that
                // names below the top are looked after too.
                arborn::Element made = old->createElement("p:made-here");
                made->appendChild(old->createElement("inner"));
                made->setAttribute("xmlns:p", "urn:p");
                made->setAttribute("p:at", "v");
                old->documentElement()->appendChild(made);
                Node moved = adopt ? target->adoptNode(made) : target->importNode(made, true);
                ASSERT_TRUE(moved);
                // After an import, made is still a node of the old document, so both handles are
                // dropped before the names are read through moved.
                made = arborn::Element();
                old = Document();
                EXPECT_EQ(moved->nodeName(), "p:made-here");
                EXPECT_EQ(moved->firstChild()->nodeName(), "inner");
                // Looked up as "p:at", since an attribute set under that name on a created element
                // keeps it whole.
                EXPECT_EQ(arborn::Element(moved)->getAttribute("p:at"), "v");
                ASSERT_TRUE(target->documentElement()->appendChild(moved));
                const std::string dump = target->dump();
                EXPECT_NE(dump.find("<p:made-here xmlns:p=\"urn:p\" p:at=\"v\"><inner/>"),
                          std::string::npos)
                    << dump;
                // Parsing the dump and dumping again must give the same text, which catches lost
                // or doubled namespace declarations.
                EXPECT_EQ(Document::parse(dump)->dump(), dump);
            }
        }
    }
}

// Names and texts of parsed documents may live in the document's dictionary; adopted nodes, at
// the top or deep inside, must not depend on it once the old document is gone.
TEST(Adopt, EveryKindLeavesTheOldDictionary)
{
    const char* const xml =
        "<!DOCTYPE r [<!ENTITY e \"ent\">]><r><in>&e;<?pi data?>ab<![CDATA[cd]]><!--c--></in></r>";
    // In the order of the children of <in>, whose indexes the loops below use.
    const char* const names[] = {"e", "pi", "#text", "#cdata", "#comment"};
    // Once the parent is adopted with all its children, once each child is adopted by itself; both
    // routes must free every node from the old dictionary.
    for (const bool deep : {false, true}) {
        Document old = Document::parse(xml);
        // The target declares the entity too, so that the reference stays one.
        Document target = Document::parse("<!DOCTYPE t [<!ENTITY e \"t\">]><t/>");
        Node in = old->documentElement()->firstChild();
        // A copy made inside the old document, adopted in turn.
        Node copy = old->importNode(old->documentElement(), true);
        std::vector<Node> adopted;
        // The handles are collected first because adopting a child takes it out of its siblings,
        // which would cut the iteration short.
        for (const Node& child : in->childNodes()) {
            adopted.push_back(child);
        }
        ASSERT_EQ(adopted.size(), 5u);
        if (deep) {
            EXPECT_EQ(target->adoptNode(in), in);
        } else {
            for (const Node& node : adopted) {
                EXPECT_EQ(target->adoptNode(node), node);
            }
        }
        EXPECT_EQ(target->adoptNode(copy), copy);
        old = Document();
        // Read only after the old document is let go. The reference is still written as "&e;"
        // because the target declares e as well.
        EXPECT_EQ(copy->dump(), "<r><in>&e;<?pi data?>ab<![CDATA[cd]]><!--c--></in></r>");
        for (std::size_t i = 0; i < adopted.size(); ++i) {
            EXPECT_EQ(adopted[i]->nodeName(), names[i]) << deep;
        }
        EXPECT_EQ(adopted[1]->nodeValue(), "data");
        EXPECT_EQ(adopted[2]->nodeValue(), "ab");
    }
}

// Guards dumps that do not parse again: a reference whose entity the document does not declare
// is written as "&e;", which the parser refuses ("Entity 'e' not defined").
TEST(EntityReferences, OnlyWhereTheirEntityIsDeclared)
{
    const char* const source = "<!DOCTYPE r [<!ENTITY e \"ent\">]><r><in>a&e;b</in></r>";
    const char* const declaring = "<!DOCTYPE t [<!ENTITY e \"other\">]><t/>";
    // dump is the moved element as it must be written in the target, text its content after the
    // target has been dumped and parsed again.
    struct Case
    {
        const char* target;
        bool adopt;
        const char* dump;
        const char* text;
    };
    // With no declaration in the target the reference becomes the source's text: a, ent, b give
    // "aentb". With one it stays a reference and takes the target's meaning, so the same element
    // now reads "aotherb".
    const Case cases[] = {
        {"<t/>", false, "<in>aentb</in>", "aentb"},
        {"<t/>", true, "<in>aentb</in>", "aentb"},
        {declaring, false, "<in>a&e;b</in>", "aotherb"},
        {declaring, true, "<in>a&e;b</in>", "aotherb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.adopt ? " adopt" : " import"));
        Document from = Document::parse(source);
        Document target = Document::parse(c.target);
        Node in = from->documentElement()->firstChild();
        // The lone reference is taken from a copy, so that the element itself is still complete
        // when it is moved further down. Its children are a, the reference and b, which puts the
        // reference at index 1.
        Node copy = from->importNode(in, true);
        Node reference = copy->childNodes().item(1);
        // "<in>a" fills indexes 0 to 4, so index 5 holds '&' where the reference is kept and the
        // 'e' of "ent" where it was replaced.
        const bool declared = c.dump[5] == '&';
        EXPECT_EQ(static_cast<bool>(c.adopt ? target->adoptNode(reference)
                                            : target->importNode(reference, true)),
                  declared)
            << "a reference alone goes only where its entity is declared";
        Node moved = c.adopt ? target->adoptNode(in) : target->importNode(in, true);
        from = Document();
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->dump(), c.dump);
        target->documentElement()->appendChild(moved);
        Document again = Document::parse(target->dump());
        ASSERT_TRUE(again) << target->dump();
        EXPECT_EQ(again->dump(), target->dump());
        // The target's root starts out empty, so its last child is the element that was moved.
        EXPECT_EQ(again->documentElement()->lastChild()->textContent(), c.text);
    }
}

// An attribute's value holds its references as child nodes; adopted alone or with its element,
// each must come to point at the new document's declaration, or become text where it has none.
TEST(EntityReferences, InAnAdoptedAttribute)
{
    // Its own reference makes a walk through the target's tree come back to the declaration.
    const char* const declaring = "<!DOCTYPE t [<!ENTITY e \"other\">]><t>&e;</t>";
    // withElement chooses whether the attribute moves alone or inside <in>. value is what it must
    // read afterwards, dump the target's root once the moved node is appended.
    struct Case
    {
        const char* target;
        bool withElement;
        const char* value;
        const char* dump;
    };
    const Case cases[] = {
        {declaring, false, "aotherb", "<t a=\"a&e;b\">&e;</t>"},
        {declaring, true, "aotherb", "<t>&e;<in a=\"a&e;b\"/></t>"},
        {"<t/>", false, "aentb", "<t a=\"aentb\"/>"},
        {"<t/>", true, "aentb", "<t><in a=\"aentb\"/></t>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.withElement ? " with its element" : " alone"));
        Document from = Document::parse("<!DOCTYPE r [<!ENTITY e \"ent\">]><r/>");
        Document target = Document::parse(c.target);
        arborn::Element in = from->createElement("in");
        Node attribute = from->createAttribute("a");
        arborn::Attribute(attribute)->value("a&e;b");
        // Setting the value splits it into the text a, the reference and the text b; without that
        // split the test would have no reference to move.
        ASSERT_EQ(attribute->childNodes().length(), 3u) << "the reference is a node of its own";
        if (c.withElement) {
            // Appending an attribute to an element makes it one of the element's attributes, not a
            // child. In the old document its value reads with the old declaration, "aentb".
            ASSERT_TRUE(in->appendChild(attribute));
            ASSERT_EQ(in->getAttribute("a"), "aentb");
        }
        Node moved = c.withElement ? Node(in) : attribute;
        EXPECT_EQ(target->adoptNode(moved), moved);
        from = Document();
        // Holds in both cases: when the element is adopted, its attributes change owner with it.
        EXPECT_EQ(attribute->ownerDocument(), target);
        EXPECT_EQ(attribute->nodeValue(), c.value);
        arborn::Element root = target->documentElement();
        EXPECT_TRUE(root->appendChild(moved));
        EXPECT_EQ(root->dump(), c.dump);
        Document again = Document::parse(target->dump());
        ASSERT_TRUE(again) << target->dump();
        EXPECT_EQ(again->dump(), target->dump());
    }
}

// A held reference that adoption replaced by text lives on in a document that does not declare
// its entity; no insertion may bring it back, where it would dump as "&e;" and not parse again.
// Guards a clone, which belongs to no document, carrying an undeclared reference into a tree.
TEST(EntityReferences, CloneCarriesTheEntitysTextNotItsReference)
{
    Document from = Document::parse("<!DOCTYPE r [<!ENTITY e \"ent\">]><r a=\"x&e;\">t&e;</r>");
    // A shallow clone still copies attributes, so the reference in a="x&e;" has to be replaced in
    // either case; the one in the content matters only for the deep clone.
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        Node copy = from->documentElement()->cloneNode(deep);
        ASSERT_TRUE(copy);
        // The replacement is already done in the clone itself, before it joins any tree: x and ent
        // give "xent".
        EXPECT_EQ(arborn::Element(copy)->getAttribute("a"), "xent");
        Document target = Document::parse("<t/>");
        ASSERT_TRUE(target->documentElement()->appendChild(copy));
        EXPECT_EQ(target->documentElement()->dump(),
                  deep ? "<t><r a=\"xent\">tent</r></t>" : "<t><r a=\"xent\"/></t>");
        Document again = Document::parse(target->dump());
        ASSERT_TRUE(again) << target->dump();
        EXPECT_EQ(again->dump(), target->dump());
    }
}

TEST(EntityReferences, ReplacedOneStaysOutOfEveryTree)
{
    const char* const source = "<!DOCTYPE r [<!ENTITY e \"ent\">]><r><in>a&e;b</in></r>";
    Document from = Document::parse(source);
    Document target = Document::parse("<t><c/></t>");
    Node in = from->documentElement()->firstChild();
    // This handle keeps the reference node alive after the adoption below has put the text "ent"
    // in its place.
    Node reference = in->childNodes().item(1);
    ASSERT_EQ(reference->nodeType(), Node::EntityReferenceNode);
    ASSERT_EQ(target->adoptNode(in), in);
    ASSERT_EQ(in->textContent(), "aentb");

    arborn::Element root = target->documentElement();
    // Different kinds of parent: elements with and without children, the adopted element, an
    // attribute, a fragment and an element outside the tree. Each has to refuse the reference.
    const Node parents[] = {root,
                            root->firstChild(),
                            in,
                            target->createAttribute("a"),
                            target->createDocumentFragment(),
                            target->createElement("loose")};
    for (const Node& parent : parents) {
        SCOPED_TRACE(parent->nodeName());
        EXPECT_FALSE(parent->appendChild(reference));
        // For a parent without children the second argument is an empty node, so insertion at the
        // end is tried this way as well.
        EXPECT_FALSE(parent->insertBefore(reference, parent->firstChild()));
        EXPECT_FALSE(reference->parentNode());
    }
    EXPECT_FALSE(root->replaceChild(reference, root->firstChild()));
    // After all the refusals the target is still a document whose dump parses and comes out the
    // same.
    EXPECT_EQ(target->dump(), Document::parse(target->dump())->dump());

    Document declaring = Document::parse(source);
    Node kept = declaring->documentElement()->firstChild()->childNodes().item(1);
    EXPECT_EQ(declaring->documentElement()->appendChild(kept), kept)
        << "where its entity is declared, a reference goes anywhere";
}

TEST(EntityReferences, TextsSetWithAnUndeclaredOneKeepItAsText)
{
    Document doc = Document::parse("<!DOCTYPE r [<!ENTITY e \"ent\">]><r><c/></r>");
    arborn::Element root = doc->documentElement();
    // Set twice on purpose: the first call creates the attribute, the second changes a present
    // one, and the two read their text differently. "other" below is only ever created.
    root->setAttribute("fresh", "x&undeclared;y");
    root->setAttribute("fresh", "1&undeclared;2&e;");
    root->setAttribute("other", "&undeclared;");
    root->firstChild()->textContent("&e;&undeclared;");
    EXPECT_EQ(root->getAttribute("fresh"), "1&undeclared;2ent");
    EXPECT_EQ(root->getAttribute("other"), "&undeclared;");
    EXPECT_EQ(root->firstChild()->textContent(), "ent&undeclared;");
    // The undeclared reference is kept as plain characters, so its ampersand is escaped in the
    // dump; written bare it would make the document unreadable to the parser.
    EXPECT_EQ(root->firstChild()->dump(), "<c>&e;&amp;undeclared;</c>") << "e stays a reference";
    Document again = Document::parse(doc->dump());
    ASSERT_TRUE(again) << doc->dump();
    EXPECT_EQ(again->dump(), doc->dump());

    // The same rule for an attribute that has no element.
    Node attribute = doc->createAttribute("a");
    arborn::Attribute(attribute)->value("&undeclared;");
    EXPECT_EQ(attribute->nodeValue(), "&undeclared;");
}

TEST(Adopt, Refusals)
{
    Document doc = Document::parse("<r><a/></r>");
    Document other = Document::create();
    Document none;
    EXPECT_FALSE(other->adoptNode(Node()));
    EXPECT_FALSE(other->adoptNode(doc)) << "a document cannot be adopted";
    EXPECT_FALSE(none->adoptNode(doc->documentElement()))
        << "a document's node cannot leave for no document";
    // The refusal comes before anything is taken apart: the root still has its child a.
    EXPECT_EQ(doc->documentElement()->childNodes().length(), 1u) << "nothing changed";

    Node own = doc->documentElement()->firstChild();
    EXPECT_EQ(doc->adoptNode(own), own) << "adopting into its own document takes it out";
    EXPECT_FALSE(own->parentNode());
}

TEST(Adopt, FragmentBringsItsChildren)
{
    Document source = Document::parse("<r/>");
    // Gives a fragment of three nodes: a, the text t and b. The text is held from before the
    // adoption to compare it with what the fragment contains afterwards.
    arborn::DocumentFragment fragment = source->documentElement()->parseInNodeContext("<a/>t<b/>");
    ASSERT_TRUE(fragment);
    Node text = fragment->childNodes().item(1);
    Document target = Document::create();
    EXPECT_EQ(target->adoptNode(fragment), fragment);
    // The fragment and its children now belong to the target, so they must survive the release of
    // the document they were parsed in.
    source = Document();
    EXPECT_EQ(fragment->childNodes().length(), 3u);
    EXPECT_EQ(fragment->childNodes().item(1), text) << "children keep their identity";
    EXPECT_EQ(text->ownerDocument(), target);
    EXPECT_EQ(fragment->dump(), "<a/>t<b/>");
}

}  // namespace
