// Separate documents on separate threads. Run under ThreadSanitizer in the TSan build.
#include <arborn/arborn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using arborn::Document;
using arborn::Node;

namespace {

std::size_t countNodes(const Node& parent)
{
    std::size_t total = 0;
    for (const Node& child : parent->childNodes()) {
        total += 1 + countNodes(child);
    }
    return total;
}

// One thread's round: parse, edit, move into a second document, walk, fail a parse, drop all.
bool round(int thread, int round, Node& leftOver)
{
    const std::string n = std::to_string(thread) + "-" + std::to_string(round);
    Document doc = Document::parse("<r xmlns:p=\"urn:p\"><a p:x=\"" + n + "\">t</a><b/></r>");
    arborn::Element root = doc->documentElement();
    arborn::Element added = root->appendChild(doc->createElement("c"));
    added->setAttribute("n", n);
    Node removed = root->removeChild(root->firstChild());
    Document other = Document::create();
    other->appendChild(other->adoptNode(removed));
    arborn::ParseError error;
    const bool refused = !Document::parse("<r><open></r>", error) && !error.message.empty();
    const bool walked = countNodes(doc) == 3 && countNodes(other) == 2;
    const bool dumped =
        other->documentElement()->dump() == "<a xmlns:p=\"urn:p\" p:x=\"" + n + "\">t</a>";
    leftOver = doc->createTextNode(n);
    return refused && walked && dumped;
}

// Guards the process-wide handle counts and parser use count, which two threads working on
// their own documents changed without synchronisation.
TEST(Threads, SeparateDocumentsOnSeparateThreads)
{
    const auto handles = arborn::handleCount();
    const auto uses = Parser::uses();
    constexpr int threadCount = 4;
    constexpr int rounds = 150;
    std::atomic<int> failures{0};
    // Each thread's last node outlives it, so that another thread frees what it made.
    std::vector<Node> leftOvers(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures, &leftOvers] {
            for (int r = 0; r < rounds; ++r) {
                if (!round(t, r, leftOvers[t])) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (const Node& node : leftOvers) {
        EXPECT_EQ(node->nodeType(), Node::TextNode);
    }
    EXPECT_GT(arborn::handleCount(), handles);
    leftOvers.clear();
    EXPECT_EQ(arborn::handleCount(), handles);
    EXPECT_EQ(Parser::uses(), uses);
}

// Guards the count of a thread whose first step with handles is to free one: it has kept no
// memory yet and must enrol before it keeps any.
TEST(Threads, ThreadThatOnlyFreesHandles)
{
    const auto handles = arborn::handleCount();
    Document doc = Document::create();
    std::vector<Node> made;
    for (const char* name : {"a", "b", "c"}) {
        made.push_back(doc->createElement(name));
    }
    made.push_back(doc->appendChild(doc->createElement("r")));
    EXPECT_EQ(arborn::handleCount(), handles + 5);
    std::thread freer([values = std::move(made)]() mutable { values.clear(); });
    freer.join();
    EXPECT_EQ(arborn::handleCount(), handles + 1);
    doc = Document();
    EXPECT_EQ(arborn::handleCount(), handles);
}

}  // namespace
