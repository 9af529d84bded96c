// Names and texts that callers hand in: refused when they would write markup of their own.
#include <arborn/arborn.h>
#include <gtest/gtest.h>

#include <string>

using arborn::Document;
using arborn::Node;

namespace {

// One row serves several tests: the first verdict applies to element and attribute names, the
// second to the targets of processing instructions.
struct NameCase
{
    // A std::string and not a C string, so that a row can contain a NUL byte.
    std::string name;
    bool qualifiedName;
    bool targetName;
};

// Makes a name readable in a failure trace by escaping control bytes and those from 0x7F up.
// Reading them as unsigned char keeps high bytes from turning negative.
std::string shown(const std::string& name)
{
    std::string out;
    for (const unsigned char c : name) {
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x" + std::to_string(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The two verdicts differ over colons and the name xml. A qualified name allows one colon with a
// valid name on both sides, so a:b:c, a:1b and :a fail there but pass as targets. In return xml,
// in upper or lower case, is refused only as a target, while xml-stylesheet is allowed.
const NameCase nameCases[] = {
    {"a", true, true},
    {"_x-1.2", true, true},
    {"p:local", true, true},
    {"caf\xC3\xA9", true, true},
    {"\xE5\x90\x8D\xE5\x89\x8D", true, true},
    {"\xCE\xB1:\xCE\xB2", true, true},
    {"xml", true, false},
    {"XmL", true, false},
    {"xml-stylesheet", true, true},
    {"Zz9:_a.-", true, true},
    {"a.", true, true},
    {"a:b:c", false, true},
    {"a::b", false, true},
    {"a:1b", false, true},
    {"a:-b", false, true},
    {".a", false, false},
    {"a\x7F", false, false},
    {"a\tb", false, false},
    {":a", false, true},
    {"a:", false, true},
    {"", false, false},
    {"1a", false, false},
    {"-a", false, false},
    {" a", false, false},
    {"a ", false, false},
    {"a b", false, false},
    {"a&b", false, false},
    {"x><injected/><y", false, false},
    {"a=\"1\" b", false, false},
    {std::string("a\0b", 3), false, false},
    // libxml2's own check would stop at the stray byte and take "a" for the whole name.
    {"a\xFF<b/>", false, false},
    {"\xC3", false, false},
};

// Guards markup injection through names: a name that is not one must not reach the dump.
TEST(Names, ElementAndAttributeNamesMustBeQualifiedNames)
{
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(shown(c.name));
        Document doc = Document::parse("<r/>");
        arborn::Element root = doc->documentElement();
        // The new element and attribute are not inserted, so after a refused name only
        // setAttribute could have changed this text.
        const std::string before = doc->dump();

        arborn::Element element = doc->createElement(c.name);
        arborn::Attribute attribute = doc->createAttribute(c.name);
        root->setAttribute(c.name, "v");
        EXPECT_EQ(static_cast<bool>(element), c.qualifiedName);
        EXPECT_EQ(static_cast<bool>(attribute), c.qualifiedName);
        if (!c.qualifiedName) {
            EXPECT_EQ(doc->dump(), before) << "the tree is unchanged";
            continue;
        }
        EXPECT_EQ(root->getAttribute(c.name), "v");
        EXPECT_EQ(element->nodeName(), c.name);
        root->appendChild(element);
        // Writes and reads the accepted name once as an element and once as an attribute. This
        // includes names such as p:local, which were created without giving any namespace for the
        // prefix.
        Document again = Document::parse(doc->dump());
        ASSERT_TRUE(again) << doc->dump();
        EXPECT_EQ(again->documentElement()->firstChild()->nodeName(), c.name);
        EXPECT_EQ(again->documentElement()->attributes().item(0)->nodeName(), c.name);
    }
}

// The factories and setAttribute that take a C string read the name up to its NUL, in a check
// of their own: it must give the same verdicts.
TEST(Names, CStringNamesGetTheSameVerdicts)
{
    for (const NameCase& c : nameCases) {
        // As a C string such a name would end early: a, NUL, b would be read as plain a and
        // accepted, against the verdict in its row.
        if (c.name.find('\0') != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(shown(c.name));
        Document doc = Document::parse("<r/>");
        arborn::Element root = doc->documentElement();
        const char* name = c.name.c_str();

        arborn::Element element = doc->createElement(name);
        arborn::Attribute attribute = doc->createAttribute(name);
        root->setAttribute(name, "v");
        EXPECT_EQ(static_cast<bool>(element), c.qualifiedName);
        EXPECT_EQ(static_cast<bool>(attribute), c.qualifiedName);
        // setAttribute returns nothing here, so the attribute's presence tells whether the name
        // was taken.
        EXPECT_EQ(root->hasAttribute(c.name), c.qualifiedName);
        if (c.qualifiedName) {
            EXPECT_EQ(element->nodeName(), c.name);
            EXPECT_EQ(attribute->nodeName(), c.name);
        }
    }
}

TEST(Names, CStringsEndAtTheirNulAndNullIsRefused)
{
    Document doc = Document::parse("<r/>");
    arborn::Element root = doc->documentElement();
    const auto before = arborn::handleCount();
    // The same literal through two overloads: the std::string carries all 3 bytes and is refused,
    // while the C string ends at the NUL and gives the name a.
    EXPECT_FALSE(doc->createElement(std::string("a\0b", 3)));
    EXPECT_EQ(doc->createElement("a\0b")->nodeName(), "a");
    EXPECT_EQ(doc->createTextNode("a\0b")->nodeValue(), "a");

    // A null pointer typed as const char*, so that the calls below take the C string overloads.
    const char* const none = nullptr;
    EXPECT_FALSE(doc->createElement(none));
    EXPECT_FALSE(doc->createAttribute(none));
    EXPECT_FALSE(doc->createTextNode(none));
    EXPECT_FALSE(doc->createComment(none));
    EXPECT_FALSE(doc->createCDATASection(none));
    // A null name and a null value are each enough for a refusal, so root stays without
    // attributes.
    root->setAttribute(none, "v");
    root->setAttribute("a", none);
    EXPECT_EQ(doc->documentElement()->dump(), "<r/>");
    EXPECT_EQ(arborn::handleCount(), before) << "refusals leave no handle behind";
}

TEST(Names, InstructionTargetsMustBeNamesOtherThanXml)
{
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(shown(c.name));
        Document doc = Document::create();
        arborn::ProcessingInstruction pi = doc->createProcessingInstruction(c.name, "d");
        EXPECT_EQ(static_cast<bool>(pi), c.targetName);
        if (pi) {
            EXPECT_EQ(pi->nodeName(), c.name);
        }
    }
}

// Guards markup injection through the data of comments and processing instructions, and data
// that the parser would read back changed.
TEST(Names, DataThatWouldNotReadBackIsRefused)
{
    // The data to try, with one verdict for each kind of node that may carry it.
    struct Case
    {
        const char* data;
        bool comment;
        bool instruction;
        bool cdata;
    };
    // Comments refuse a double hyphen and a hyphen at the end. Instructions refuse their own
    // closing mark and leading white space, which the parser would skip after the target. A
    // carriage return is refused everywhere, since XML parsing turns it into a newline. CDATA
    // takes even its own closing mark, as the third row shows.
    const Case cases[] = {
        {"", true, true, true},
        {"plain text", true, true, true},
        {"a - b > c ? d ]]> e", true, true, true},
        {"-a", true, true, true},
        {"x--><injected/><!--", false, true, true},
        {"a--b", false, true, true},
        {"ends-", false, true, true},
        {"x?><injected/><?y", true, false, true},
        {"?>", true, false, true},
        {" leading space", true, false, true},
        {"\tleading tab", true, false, true},
        {"carriage\rreturn", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // One existing node of each kind, to test changing data as well as creating it.
        Document doc = Document::parse("<r><!--old--><![CDATA[old]]><?pi old?></r>");
        arborn::Element root = doc->documentElement();
        const std::string data = c.data;
        EXPECT_EQ(static_cast<bool>(doc->createComment(c.data)), c.comment);
        EXPECT_EQ(static_cast<bool>(doc->createComment(data)), c.comment);
        EXPECT_EQ(static_cast<bool>(doc->createProcessingInstruction("pi", c.data)), c.instruction);
        EXPECT_EQ(static_cast<bool>(doc->createCDATASection(c.data)), c.cdata);
        EXPECT_EQ(static_cast<bool>(doc->createCDATASection(data)), c.cdata);
        // In the order of the children in the text above, which is not the order of the fields in
        // Case.
        const bool kept[] = {c.comment, c.cdata, c.instruction};
        for (std::uint32_t i = 0; i < 3; ++i) {
            Node child = root->childNodes().item(i);
            // Setting the content goes by the same rules as creating a node; refused data must
            // leave the old text in place.
            child->textContent(c.data);
            EXPECT_EQ(child->nodeValue(), kept[i] ? c.data : "old") << child->nodeName();
        }
        Document again = Document::parse(doc->dump());
        ASSERT_TRUE(again) << doc->dump();
        // Holds for accepted and refused data alike: whatever is in the tree now must survive
        // writing and reading unchanged.
        EXPECT_EQ(again->dump(), doc->dump());
    }
}

TEST(Names, AnAttributeCannotBeMovedIntoTheDefaultNamespace)
{
    Document doc = Document::parse("<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:a=\"1\"/>");
    Node attribute = doc->documentElement()->attributes().item(0);
    // An attribute without a prefix is in no namespace, even where a default one is declared.
    // Dropping the prefix would therefore lose urn:p, so the call must change nothing.
    attribute->prefix("");
    EXPECT_EQ(attribute->nodeName(), "p:a");
    EXPECT_EQ(attribute->namespaceURI(), "urn:p");
    attribute->prefix("p:q");
    EXPECT_EQ(attribute->nodeName(), "p:a") << "not a prefix";
}

}  // namespace
