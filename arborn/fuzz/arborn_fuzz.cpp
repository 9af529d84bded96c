// Parses the input's first part, then runs the rest as a sequence of tree operations, attribute
// changes, adoptions, imports and value drops on a pool of Node values, checking after every step
// that parent and child links agree and that each document's dump parses again to the same tree.
#include <arborn/arborn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using arborn::Document;
using arborn::Node;

// Drives arborn with arbitrary bytes and aborts as soon as one of its rules is broken. Each input
// gets one Session, whose documents and pool of nodes are shared by its steps: a step picks
// values, applies an operation and in most cases keeps the result, so later steps meet nodes that
// are detached, empty or from another document. After each step the whole pool and all the
// documents are checked. The session has to end before the handles are counted, because its values
// hold them. libxml2's messages are silenced beforehand, as malformed input is normal here.
void quiet(void*, const char*, ...) {}

// libxml2 reports structured errors through a hook of their own, so this second empty handler is
// needed beside quiet().
void quietStructured(void*, xmlError*) {}

// Aborts instead of returning an error, because a crash is what makes libFuzzer stop and save the
// input. Unlike assert, it also works in builds that define NDEBUG.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "arborn_fuzz: %s\n", what);
        std::abort();
    }
}

// Names that are not XML names are among them: they must be refused.
const char* const names[] = {"a", "b", "item", "p:c", "x", "caf\xC3\xA9", "x><y", "1a"};
// Includes "xml", which the XML standard reserves, and a target with a space. step() draws an
// index from 0 to 3, so a change in the number of entries has to be made there too; the same goes
// for prefixes.
const char* const targets[] = {"pi", "xml", "x y", "p:t"};

// A document with an entity for the references among the pool's nodes, and every other kind.
const char* const entityDocument =
    "<!DOCTYPE r [<!ENTITY e \"ent\"><!ENTITY m \"<b>in</b>\">]>"
    "<r xmlns:p=\"urn:p\" p:a=\"&e;\">t&e;<i>&m;</i><?pi d?><!--c--><![CDATA[z]]></r>";
const char* const prefixes[] = {"", "p", "q", "xml"};

// Texts that serialise to well-formed XML whatever the node (no "--", "?>" or "&").
std::string safeText(FuzzedDataProvider& input)
{
    static const char alphabet[] = "abc <>\"' xyz\n]";
    std::string text;
    // Once the input has run out, the provider returns the lowest value of the range, so the text
    // is then empty.
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < length; ++i) {
        // sizeof counts the closing null character as well: 14 characters make 15, and 15 - 2 = 13
        // is the last usable index.
        text += alphabet[input.ConsumeIntegralInRange<std::size_t>(0, sizeof alphabet - 2)];
    }
    return text;
}

// Texts in which libxml2 reads entity references: declared, undeclared and predefined ones.
std::string valueText(FuzzedDataProvider& input)
{
    // The pieces are joined with nothing between them, so two of them can form something new: "-"
    // twice gives the "--" that a comment may not contain, and "&" before "a" starts a reference
    // that is never closed.
    static const char* const pieces[] = {
        "a", "&e;", "&undeclared;", "&amp;", "<", "\"", "\r", "\t", " ", "&", "-", "?>"};
    std::string text;
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < length; ++i) {
        text += pieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    }
    return text;
}

// Up to eight letters from a to f. With no markup characters the text cannot hold the "]]>" that
// would end a CDATA section early.
std::string wordText(FuzzedDataProvider& input)
{
    std::string text;
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + input.ConsumeIntegralInRange<int>(0, 5));
    }
    return text;
}

class Session
{
public:
    explicit Session(FuzzedDataProvider& input) : input_(input) {}

    void run(const std::string& xml)
    {
        // The positions matter: 0 is the parsed input, 1 an empty created document and 2 the
        // entity document, which the loop below and operation 16 look up by its index.
        documents_.push_back(Document::parse(xml));
        documents_.push_back(Document::create());
        documents_.push_back(Document::parse(entityDocument));
        // The first document is empty if the input was not well-formed. Empty values go into the
        // pool like others, and the steps call through them without a test.
        pool_.push_back(documents_[0]);
        pool_.push_back(documents_[0]->documentElement());
        for (const Node& child : documents_[2]->documentElement()->childNodes()) {
            pool_.push_back(child);
        }
        if (documents_[0]) {
            // The parse's own dump must parse again.
            require(static_cast<bool>(Document::parse(documents_[0]->dump())), "parsed dump");
        }
        // Each step uses up at least one byte for its operation number, so the loop ends with the
        // input.
        while (input_.remaining_bytes() > 0) {
            step();
            check();
        }
    }

private:
    // Returns a reference into the pool and not a copy, so that assigning to it or invalidating it
    // changes the pool's own value. The reference holds only until the pool grows or an entry is
    // erased.
    Node& pick()
    {
        // Returned when operation 9 has emptied the pool. It outlives the session, so it has to
        // stay empty, or its node would still be held when the handles are counted; keep() assigns
        // through pick() only when the pool is full and so never reaches it.
        static Node none;
        if (pool_.empty()) {
            return none;
        }
        return pool_[input_.ConsumeIntegralInRange<std::size_t>(0, pool_.size() - 1)];
    }

    // run() adds three documents before the first step and none is ever removed, so the range is
    // never empty. The entry itself may be an empty Document after the last operation in step().
    Document& pickDocument()
    {
        return documents_[input_.ConsumeIntegralInRange<std::size_t>(0, documents_.size() - 1)];
    }

    // Up to 32 values are added; after that a picked entry is overwritten. This drops old values
    // in the middle of a run and limits the work that check() does after each step.
    void keep(const Node& node)
    {
        if (pool_.size() < 32) {
            pool_.push_back(node);
        } else {
            pick() = node;
        }
    }

    std::string name()
    {
        return names[input_.ConsumeIntegralInRange<std::size_t>(0, std::size(names) - 1)];
    }

    // Draws the operation first and its operands after it. The numbers and the order of the draws
    // decide what a saved input does, so renumbering a case or adding a draw changes the meaning
    // of inputs collected before.
    void step()
    {
        const int operation = input_.ConsumeIntegralInRange<int>(0, 18);
        // With the variable set, the last number printed before a failure names the operation that
        // led to it.
        if (std::getenv("ARBORN_FUZZ_TRACE") != nullptr) {
            std::fprintf(stderr, "step %d\n", operation);
        }
        switch (operation) {
            case 0: {
                Node from = pick();
                switch (input_.ConsumeIntegralInRange<int>(0, 6)) {
                    case 0:
                        keep(from->firstChild());
                        break;
                    case 1:
                        keep(from->lastChild());
                        break;
                    case 2:
                        keep(from->nextSibling());
                        break;
                    case 3:
                        keep(from->previousSibling());
                        break;
                    case 4:
                        keep(from->parentNode());
                        break;
                    case 5:
                        // The index runs from 0 to 3 whatever the length of the list, so positions
                        // past its end are asked for as well.
                        keep(from->attributes().item(input_.ConsumeIntegral<std::uint8_t>() % 4));
                        break;
                    default:
                        keep(from->childNodes().item(input_.ConsumeIntegral<std::uint8_t>() % 4));
                        break;
                }
                break;
            }
            case 1:
                keep(pick()->appendChild(pick()));
                break;
            case 2: {
                // Picked into named values one by one, because C++ does not fix the order in which
                // the arguments of one call are evaluated. Two draws in one argument list could
                // make the same input run differently with another compiler.
                Node target = pick();
                Node child = pick();
                keep(target->insertBefore(child, pick()));
                break;
            }
            case 3: {
                Node target = pick();
                Node child = pick();
                keep(target->replaceChild(child, pick()));
                break;
            }
            case 4: {
                Node target = pick();
                keep(target->removeChild(pick()));
                break;
            }
            case 5: {
                Document& doc = pickDocument();
                switch (input_.ConsumeIntegralInRange<int>(0, 6)) {
                    case 0:
                        keep(doc->createElement(name()));
                        break;
                    case 1:
                        keep(doc->createTextNode(safeText(input_)));
                        break;
                    case 2:
                        keep(doc->createComment(valueText(input_)));
                        break;
                    case 3:
                        keep(doc->createCDATASection(wordText(input_)));
                        break;
                    case 4:
                        keep(doc->createProcessingInstruction(
                            targets[input_.ConsumeIntegralInRange<std::size_t>(0, 3)],
                            valueText(input_)));
                        break;
                    case 5:
                        keep(doc->createAttribute(name()));
                        break;
                    default:
                        keep(doc->createDocumentFragment());
                        break;
                }
                break;
            }
            case 6: {
                // The picked node may be of any kind, so the conversion and the calls below are
                // also tried on values that are not elements.
                arborn::Element element = pick();
                const std::string attributeName = name();
                switch (input_.ConsumeIntegralInRange<int>(0, 2)) {
                    case 0:
                        element->setAttribute(attributeName, input_.ConsumeBool()
                                                                 ? safeText(input_)
                                                                 : valueText(input_));
                        break;
                    case 1:
                        element->removeAttribute(attributeName);
                        break;
                    default:
                        keep(element->attributes().getNamedItem(attributeName));
                        break;
                }
                break;
            }
            case 7:
                arborn::Attribute(pick())->value(valueText(input_));
                break;
            case 8:
                pick()->textContent(input_.ConsumeBool() ? wordText(input_) : valueText(input_));
                break;
            case 9:
                // With an empty pool, size() - 1 would wrap round to the largest size_t and the
                // range would be meaningless.
                if (!pool_.empty()) {
                    pool_.erase(pool_.begin() +
                                static_cast<long>(input_.ConsumeIntegralInRange<std::size_t>(
                                    0, pool_.size() - 1)));
                }
                break;
            case 10:
                keep(pick()->cloneNode(input_.ConsumeBool()));
                break;
            case 11:
                keep(pickDocument()->importNode(pick(), input_.ConsumeBool()));
                break;
            case 16: {
                // A reference or another non-element node of the entity document, moved or
                // copied into a document that may not declare its entity.
                Node source = documents_[2] ? documents_[2]->documentElement() : Node();
                // The root is written with six children: text, reference, element, instruction,
                // comment and CDATA section. An index of 6 or 7 then finds nothing, and the node
                // inside the root's first attribute is taken instead.
                Node node = source->childNodes().item(input_.ConsumeIntegral<std::uint8_t>() % 8);
                if (!node) {
                    node = source->attributes().item(0)->firstChild();
                }
                Document& doc = pickDocument();
                keep(input_.ConsumeBool() ? doc->adoptNode(node)
                                          : doc->importNode(node, input_.ConsumeBool()));
                break;
            }
            case 12:
                keep(pickDocument()->adoptNode(pick()));
                break;
            case 13:
                keep(pick()->parseInNodeContext(input_.ConsumeRandomLengthString(64)));
                break;
            case 14:
                pick().invalidate();
                break;
            case 15: {
                Node node = pick();
                node->prefix(prefixes[input_.ConsumeIntegralInRange<std::size_t>(0, 3)]);
                break;
            }
            case 17: {
                // Reading never changes anything, whatever the node.
                Node node = pick();
                // Taken before the reads and compared as text after them, so a read that adds,
                // drops or rewrites something visible in the dump is caught.
                const std::string before = node->dump();
                arborn::Element element = node;
                const std::string attributeName = name();
                (void)element->getAttribute(attributeName);
                (void)element->hasAttribute(attributeName);
                (void)node->dump(input_.ConsumeBool(), input_.ConsumeIntegralInRange<int>(-1, 3));
                (void)node->textContent();
                (void)node->nodeValue();
                (void)node->localName();
                (void)node->namespaceURI();
                require(node->dump() == before, "reading leaves the node as it was");
                break;
            }
            default: {
                // The value need not be an attribute, and if it is one it may already belong to an
                // element, perhaps in another document.
                Node attribute = pick();
                keep(pick()->attributes().setNamedItem(attribute));
                if (input_.ConsumeBool()) {
                    // Drop a document's own value; its nodes outside the tree may keep it.
                    pickDocument() = Document();
                }
                break;
            }
        }
    }

    // Follows the links both ways: the parent has to list the node, and each child has to name the
    // node as its parent and the child before it as its previous sibling. It looks one level down
    // only.
    static void checkLinks(const Node& node)
    {
        Node parent = node->parentNode();
        if (parent) {
            bool found = false;
            // An attribute has its element as parent but is not one of its children, so it is
            // looked for among the attributes.
            const bool attribute = node->nodeType() == Node::AttributeNode;
            if (attribute) {
                for (const Node& sibling : parent->attributes()) {
                    found = found || sibling == node;
                }
            } else {
                for (const Node& sibling : parent->childNodes()) {
                    found = found || sibling == node;
                }
            }
            require(found, "a node is among its parent's children");
        }
        if (node->nodeType() == Node::EntityReferenceNode) {
            // Its child links lead to the entity's declaration inside the document type.
            return;
        }
        // Starts empty, so the first child must have no previous sibling, and for a node without
        // children lastChild() must be empty too.
        Node previous;
        for (const Node& child : node->childNodes()) {
            require(child->parentNode() == node, "a child's parent");
            require(child->previousSibling() == previous, "sibling links agree");
            if (std::getenv("ARBORN_FUZZ_TRACE") != nullptr) {
                std::fprintf(stderr, "  %s child %s\n", node->nodeName().c_str(),
                             child->nodeName().c_str());
            }
            previous = child;
        }
        require(node->lastChild() == previous, "last child");
    }

    // The parser reads adjacent CDATA sections as one, as it reads adjacent text: the same
    // characters in the same place, so the boundary between them does not count as a difference.
    static std::string withoutCdataBoundaries(std::string xml)
    {
        static const std::string boundary = "]]><![CDATA[";
        // "<![CDATA[a]]><![CDATA[b]]>" becomes "<![CDATA[ab]]>". The search goes on at the place
        // of the cut and not after it, because with an empty section in the middle the next
        // boundary begins right there.
        for (auto at = xml.find(boundary); at != std::string::npos; at = xml.find(boundary, at)) {
            xml.erase(at, boundary.size());
        }
        return xml;
    }

    // An element whose only children are empty texts is written with an end tag and nothing
    // between: XML has no way to write an empty text, so it reads back as an empty element.
    static std::string withoutEmptyContent(std::string xml)
    {
        // In "<r><b></b></r>" the first match is the ">" at 5. The tag opens at 3, its name is
        // "b", and the five characters "></b>" without their last are not enough: the whole of ">"
        // and "</b>" is replaced by "/>", which gives "<r><b/></r>". The next match, at 6, follows
        // a "/" and is skipped.
        for (auto at = xml.find("></"); at != std::string::npos; at = xml.find("></", at + 1)) {
            const auto open = xml.rfind('<', at);
            // Not an end tag, a comment or an instruction, nor a tag that closes itself.
            if (open == std::string::npos || std::strchr("/!?", xml[open + 1]) != nullptr ||
                xml[at - 1] == '/') {
                continue;
            }
            // The name ends at white space when attributes follow, else at the ">" of the tag, so
            // "<a x="1">" also gives "a".
            const auto nameEnd = xml.find_first_of(" \t\r\n>", open + 1);
            const std::string name = xml.substr(open + 1, nameEnd - open - 1);
            const std::string endTag = "</" + name + ">";
            if (xml.compare(at + 1, endTag.size(), endTag) == 0) {
                xml.replace(at, 1 + endTag.size(), "/>");
            }
        }
        return xml;
    }

    // Every document with an element dumps to text that parses again to the same tree, but for
    // empty texts.
    static void checkDump(const Document& doc)
    {
        // Text without a root element is not well-formed XML, so a document that has none cannot
        // pass through the parser again.
        if (!doc || !doc->documentElement()) {
            return;
        }
        const std::string xml = doc->dump();
        Document again = Document::parse(xml);
        // The CDATA boundaries are removed on both sides, but empty content only from the first
        // dump: the tree read back holds no empty texts, so it already writes such an element as
        // "<b/>".
        if (!again || withoutCdataBoundaries(again->dump()) !=
                          withoutEmptyContent(withoutCdataBoundaries(xml))) {
            // Both dumps are printed before the abort, so that the difference can be seen without
            // running the input again.
            std::fprintf(stderr, "%s\n---\n%s\n", xml.c_str(), again->dump().c_str());
            require(false, "a document's dump parses again to the same tree");
        }
    }

    // Goes through the whole pool and not just the nodes of the last step, since moving one node
    // also changes the links of its old and new neighbours. The debug_dump text is thrown away;
    // the call is there to run that code on each node.
    void check()
    {
        for (const Node& node : pool_) {
            if (node) {
                checkLinks(node);
                (void)node->debug_dump(0);
            }
        }
        for (const Document& doc : documents_) {
            checkDump(doc);
        }
    }

    // The same provider that LLVMFuzzerTestOneInput took the XML from, so the steps use the bytes
    // left after it.
    FuzzedDataProvider& input_;
    std::vector<Document> documents_;
    // May hold empty values and the same node more than once, so an operation can be given one
    // node as both target and child.
    std::vector<Node> pool_;
};

}  // namespace

// libFuzzer calls this once, before the first input, so the two handlers are in place for the
// whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlSetGenericErrorFunc(nullptr, quiet);
    xmlSetStructuredErrorFunc(nullptr, quietStructured);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Takes at most 2048 bytes from the front of the data, and fewer if a backslash followed by
    // another character ends the string. Numbers are drawn from the back, so the XML and the
    // choice of steps grow from opposite ends.
    const std::string xml = input.ConsumeRandomLengthString(2048);
    {
        Session session(input);
        session.run(xml);
    }
    require(arborn::handleCount() == 0, "no handles left once every value is gone");
    return 0;
}
