// Compares arborn with raw libxml2 on the same generated trees: parse, full walk (node names and
// text values), building and dump, with pugixml (its own parser and tree) as a reference. Prints
// the arborn/libxml2 time ratios (medians when repetitions are asked for) and memory figures, and
// runs the steps in the order a program would, one after another in one process.
#include <arborn/arborn.h>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Times the same XML work through arborn, libxml2 and pugixml and boils the timings down to
// ratios. One generated document feeds the parse, walk, dump and program-order benchmarks, while
// the build benchmarks make their trees from fixed strings. main sets the tree size before the
// text is first asked for, runs the registered benchmarks through RatioReporter, then prints the
// ratios and measures the heap. The reporter finds its figures by benchmark and step name, so the
// function names, the names given to StepClock::time and the strings in printRatios have to agree.
long nodeCount = 1000000;

// nodeCount tree nodes: a root holding items, each an element with an attribute and a text.
const std::string& generatedXml()
{
    // The text is made once, on the first call, from the value nodeCount has at that moment; a
    // later change to nodeCount would not reach it.
    static const std::string xml = [] {
        std::string text = "<root>";
        // An item counts as two nodes, its element and its text, so 10 gives five items numbered 0
        // to 4, and 11 gives the same five. The root and the attributes come on top of that count.
        for (long i = 0; i < nodeCount / 2; ++i) {
            text += "<item n=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>";
        }
        return text + "</root>";
    }();
    return xml;
}

// The caller owns the returned document and releases it with xmlFreeDoc.
xmlDoc* rawParse()
{
    const std::string& xml = generatedXml();
    // xmlReadMemory takes the length as an int, so the text has to stay below 2 GiB for the cast
    // to keep its value.
    return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", 0);
}

void BM_Parse_libxml2(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDoc* doc = rawParse();
        // Marks the pointer as used, so that the compiler cannot drop the work whose result
        // nothing else reads.
        benchmark::DoNotOptimize(doc);
        // Freeing is part of the timed loop, which matches the arborn and pugixml versions, where
        // the document is destroyed at the end of each iteration.
        xmlFreeDoc(doc);
    }
}

void BM_Parse_arborn(benchmark::State& state)
{
    for (auto _ : state) {
        arborn::Document doc = arborn::Document::parse(generatedXml());
        benchmark::DoNotOptimize(doc);
    }
}

// Loops over siblings and recurses into children, so the stack grows with the depth of the tree
// and not with its width. Each name and text is copied into a std::string before it is measured.
// For an item holding "value 0" the sum is 4 for "item", 4 for "text", the name libxml2 gives text
// nodes, and 7 for the content: 15. Attributes are not among the children and are not counted.
std::size_t rawWalk(const xmlNode* node)
{
    std::size_t total = 0;
    for (; node != nullptr; node = node->next) {
        // A std::string must not be built from a null pointer, so a node without a name counts as
        // an empty one.
        std::string name = node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
        total += name.size();
        // The type is tested before the content because libxml2 walks other structures through the
        // same node header, and some of them have no content field.
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            total += std::string(reinterpret_cast<const char*>(node->content)).size();
        }
        total += rawWalk(node->children);
    }
    return total;
}

// The floor: reads the names and texts where libxml2 keeps them, copying nothing.
std::size_t rawPointerWalk(const xmlNode* node)
{
    // Visits the nodes in the same order as rawWalk and reaches the same total, so the gap between
    // the two timings is the price of making the strings.
    std::size_t total = 0;
    for (; node != nullptr; node = node->next) {
        total += node->name != nullptr ? std::strlen(reinterpret_cast<const char*>(node->name)) : 0;
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            total += std::strlen(reinterpret_cast<const char*>(node->content));
        }
        total += rawPointerWalk(node->children);
    }
    return total;
}

// pugixml gives its text nodes an empty name, so an item holding "value 0" adds 4 + 0 + 7 = 11
// here. The totals of different libraries need not match, as they serve only to make the names and
// texts be read.
std::size_t pugiWalk(const pugi::xml_node& parent)
{
    std::size_t total = 0;
    for (const pugi::xml_node& node : parent.children()) {
        total += std::strlen(node.name());
        if (node.type() == pugi::node_pcdata) {
            total += std::strlen(node.value());
        }
        total += pugiWalk(node);
    }
    return total;
}

// Counts what lies below the node passed in, not the node itself. Given the document it therefore
// covers the root element, as rawWalk does when started at doc->children.
std::size_t arbornWalk(const arborn::Node& parent)
{
    std::size_t total = 0;
    for (const arborn::Node& node : parent->childNodes()) {
        total += node->nodeName().size();
        if (node->nodeType() == arborn::Node::TextNode) {
            total += node->nodeValue().size();
        }
        total += arbornWalk(node);
    }
    return total;
}

void BM_Walk_libxml2(benchmark::State& state)
{
    // Parsed once, outside the loop, so that only the walk is timed; the other walk and dump
    // benchmarks do the same.
    xmlDoc* doc = rawParse();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawWalk(doc->children));
    }
    xmlFreeDoc(doc);
}

void BM_Walk_libxml2_pointers(benchmark::State& state)
{
    xmlDoc* doc = rawParse();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawPointerWalk(doc->children));
    }
    xmlFreeDoc(doc);
}

void BM_Walk_arborn(benchmark::State& state)
{
    arborn::Document doc = arborn::Document::parse(generatedXml());
    for (auto _ : state) {
        benchmark::DoNotOptimize(arbornWalk(doc));
    }
}

// The tree arborn's build makes, made with libxml2 alone; with `dictionary`, the names are kept
// in one, as arborn's created documents and every parsed document keep them.
void buildWithLibxml2(benchmark::State& state, bool dictionary)
{
    for (auto _ : state) {
        xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
        // Has to come before the first node is made: xmlNewDocNode takes a name from the
        // document's dictionary only if there is one by then. xmlFreeDoc releases the dictionary
        // with the document.
        if (dictionary)
            doc->dict = xmlDictCreate();
        xmlNode* root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
        // An xmlDoc begins with the same fields as an xmlNode, so with the cast xmlAddChild can
        // link the root below the document.
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), root);
        for (long i = 0; i < nodeCount / 2; ++i) {
            xmlNode* item = xmlNewDocNode(doc, nullptr, BAD_CAST "item", nullptr);
            xmlAddChild(root, item);
            // xmlAddChild merges a text into a text that is already the last child. Each item is
            // new and empty here, so each keeps a text node of its own.
            xmlAddChild(item, xmlNewDocText(doc, BAD_CAST "value"));
        }
        xmlFreeDoc(doc);
    }
}

// Without a dictionary libxml2 copies the name for each element, so "item" is allocated once per
// item. The main build ratio divides by this figure.
void BM_Build_libxml2(benchmark::State& state)
{
    buildWithLibxml2(state, false);
}

// A reference for the building step, not the libxml2 figure.
void BM_Build_libxml2_dictionary(benchmark::State& state)
{
    buildWithLibxml2(state, true);
}

void BM_Build_arborn(benchmark::State& state)
{
    // Attaches each item to the root before giving it its text, in the same order as
    // buildWithLibxml2, and the document's release at the end of the iteration is timed just as
    // xmlFreeDoc is there.
    for (auto _ : state) {
        arborn::Document doc = arborn::Document::create();
        arborn::Node root = doc->appendChild(doc->createElement("root"));
        for (long i = 0; i < nodeCount / 2; ++i) {
            arborn::Node item = root->appendChild(doc->createElement("item"));
            item->appendChild(doc->createTextNode("value"));
        }
    }
}

std::string rawDump(xmlDoc* doc)
{
    xmlBuffer* buffer = xmlBufferCreate();
    // The two zeros are the starting level and the format flag, so no indentation is added to the
    // output.
    xmlNodeDump(buffer, doc, reinterpret_cast<xmlNode*>(doc), 0, 0);
    // The bytes are copied out before the buffer is freed, since its content goes with it. The
    // copy is part of the dump's time.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

void BM_Dump_libxml2(benchmark::State& state)
{
    xmlDoc* doc = rawParse();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawDump(doc));
    }
    xmlFreeDoc(doc);
}

void BM_Dump_arborn(benchmark::State& state)
{
    arborn::Document doc = arborn::Document::parse(generatedXml());
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc->dump());
    }
}

void pugiParse(pugi::xml_document& doc)
{
    const std::string& xml = generatedXml();
    // load_buffer works on its own copy of the text, so the string shared by all the benchmarks
    // stays as it was.
    doc.load_buffer(xml.data(), xml.size());
}

void BM_Parse_pugixml(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each iteration starts with an empty document and pays for
        // destroying the filled one.
        pugi::xml_document doc;
        pugiParse(doc);
        benchmark::DoNotOptimize(doc);
    }
}

void BM_Walk_pugixml(benchmark::State& state)
{
    pugi::xml_document doc;
    pugiParse(doc);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pugiWalk(doc));
    }
}

void BM_Build_pugixml(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("root");
        for (long i = 0; i < nodeCount / 2; ++i) {
            // append_child returns the node it has made, so the chain goes from the item to its
            // text node and then sets that node's value.
            root.append_child("item").append_child(pugi::node_pcdata).set_value("value");
        }
        benchmark::DoNotOptimize(doc);
    }
}

// save() hands over its output in pieces and write() appends each one, so text is complete only
// once save() has returned.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

void BM_Dump_pugixml(benchmark::State& state)
{
    pugi::xml_document doc;
    pugiParse(doc);
    for (auto _ : state) {
        // A new writer for each iteration, as a reused one would add dump after dump to the same
        // string.
        StringWriter writer;
        // format_raw leaves out line breaks and indentation, which keeps the output comparable
        // with rawDump's unformatted text.
        doc.save(writer, "", pugi::format_raw);
        benchmark::DoNotOptimize(writer.text);
    }
}

void BM_NodeCopy_arborn(benchmark::State& state)
{
    arborn::Document doc = arborn::Document::parse("<a/>");
    arborn::Node node = doc->documentElement();
    // `node` stays alive during the whole loop, so an iteration times one copy and its release and
    // not the making of the node.
    for (auto _ : state) {
        arborn::Node copy(node);
        benchmark::DoNotOptimize(copy);
    }
}

// The order a program works in, in one process with the default allocator: parse, walk, dump and
// free a tree, then build one and free it. Each step's CPU time is a counter of its own, so a step
// pays for what the steps before it left in the heap, as it would in a program.
class StepClock
{
public:
    explicit StepClock(benchmark::State& state) : state_(state) {}

    // Runs the step at once and adds its time to the total under that name. A name seen for the
    // first time starts at zero, so the same call in each iteration builds up a sum.
    template <class Step>
    void time(const char* name, Step step)
    {
        const double start = cpuSeconds();
        step();
        totals_[name] += cpuSeconds() - start;
    }

    // Hands the totals over when the benchmark function returns, which is why the clock is
    // declared before the loop and outlives it. kAvgIterations divides by the number of
    // iterations: 0.6 seconds over 3 iterations is reported as 0.2.
    ~StepClock()
    {
        for (const auto& [name, total] : totals_) {
            state_.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        }
    }

    // A copy would write its own totals into the same counters when destroyed, so copying is ruled
    // out.
    StepClock(const StepClock&) = delete;
    StepClock& operator=(const StepClock&) = delete;

private:
    static double cpuSeconds()
    {
        // The clock counts the CPU time of the calling thread alone. 2 seconds and 500000000
        // nanoseconds become 2.5.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    benchmark::State& state_;
    std::map<std::string, double> totals_;
};

// The tree of generatedXml(), built as a C programmer writes it with libxml2: no dictionary.
xmlDoc* rawBuild()
{
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST "root");
    xmlDocSetRootElement(doc, root);
    for (long i = 0; i < nodeCount / 2; ++i) {
        const std::string n = std::to_string(i);
        const std::string text = "value " + n;
        xmlNode* item = xmlNewNode(nullptr, BAD_CAST "item");
        // xmlNewProp and xmlNewText copy the strings they are given, so n and text may end with
        // this turn of the loop.
        xmlNewProp(item, BAD_CAST "n", BAD_CAST n.c_str());
        xmlAddChild(item, xmlNewText(BAD_CAST text.c_str()));
        // The item is attached last, when it is complete. Until then it belongs to no document;
        // from here on xmlFreeDoc releases it with the tree.
        xmlAddChild(root, item);
    }
    return doc;
}

void BM_Program_libxml2(benchmark::State& state)
{
    StepClock clock(state);
    for (auto _ : state) {
        xmlDoc* doc = nullptr;
        // The steps capture by reference, so the document made in one step is there for the next.
        // Each tree is freed before doc is set again.
        clock.time("parse", [&] { doc = rawParse(); });
        // Uses the walk that copies nothing, so the program-order walk ratio sets arborn against
        // the floor and not against rawWalk.
        clock.time("walk", [&] { benchmark::DoNotOptimize(rawPointerWalk(doc->children)); });
        clock.time("dump", [&] { benchmark::DoNotOptimize(rawDump(doc)); });
        clock.time("free", [&] { xmlFreeDoc(doc); });
        clock.time("build", [&] { doc = rawBuild(); });
        clock.time("build free", [&] { xmlFreeDoc(doc); });
    }
}

void BM_Program_arborn(benchmark::State& state)
{
    StepClock clock(state);
    for (auto _ : state) {
        arborn::Document doc;
        clock.time("parse", [&] { doc = arborn::Document::parse(generatedXml()); });
        clock.time("walk", [&] { benchmark::DoNotOptimize(arbornWalk(doc)); });
        clock.time("dump", [&] { benchmark::DoNotOptimize(doc->dump()); });
        // Assigning an empty Document lets go of the tree inside the timed step; otherwise the
        // release would fall into the next assignment.
        clock.time("free", [&] { doc = arborn::Document(); });
        // The root and item handles end with this lambda, so their release counts as building, and
        // doc alone carries the tree on to the "build free" step.
        clock.time("build", [&] {
            doc = arborn::Document::create();
            arborn::Node root = doc->appendChild(doc->createElement("root"));
            for (long i = 0; i < nodeCount / 2; ++i) {
                const std::string n = std::to_string(i);
                arborn::Element item = doc->createElement("item");
                item->setAttribute("n", n.c_str());
                item->appendChild(doc->createTextNode(("value " + n).c_str()));
                root->appendChild(item);
            }
        });
        clock.time("build free", [&] { doc = arborn::Document(); });
    }
}

// The two sides of a ratio need the same time unit for it to cancel out, so the benchmarks that
// are compared all use milliseconds.
BENCHMARK(BM_Parse_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_libxml2_pointers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_libxml2_dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump_pugixml)->Unit(benchmark::kMillisecond);
// Keeps the library's default unit, nanoseconds, which printRatios relies on when it prints this
// figure with "ns".
BENCHMARK(BM_NodeCopy_arborn);
BENCHMARK(BM_Program_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Program_arborn)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time (steadier than wall time on a busy machine): the median when
// the runs are repeated (--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// interleaves them), else the single run's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The function name comes without suffixes for repetitions or aggregates, so single
            // runs and their median share one key.
            const std::string name = run.run_name.function_name;
            // A median overwrites a single run kept earlier, and its entry in medians stops later
            // single runs from replacing it. Other aggregates, such as the mean, are passed over.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    keep(name, run);
                    medians.insert(name);
                }
            } else if (medians.count(name) == 0) {
                keep(name, run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        for (const char* step : {"Parse", "Walk", "Build", "Dump"}) {
            // "Parse" gives the keys BM_Parse_arborn and BM_Parse_libxml2 and the label "parse
            // ratio (arborn / libxml2)".
            const std::string prefix = std::string("BM_") + step;
            std::string name = step;
            for (char& c : name) {
                // std::tolower needs a value that fits an unsigned char, so the character is
                // converted first; a negative char would be out of its range.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            printRatio(name + " ratio (arborn / libxml2)", prefix + "_arborn", prefix + "_libxml2");
            printRatio(name + " ratio (pugixml / libxml2)", prefix + "_pugixml",
                       prefix + "_libxml2");
        }
        printRatio("walk ratio (arborn / libxml2 reading pointers)", "BM_Walk_arborn",
                   "BM_Walk_libxml2_pointers");
        printRatio("build ratio (arborn / libxml2 with a dictionary)", "BM_Build_arborn",
                   "BM_Build_libxml2_dictionary");
        // These have to match the names passed to StepClock::time letter for letter, as a step
        // that is not found is left out without a message.
        for (const char* step : {"parse", "walk", "dump", "free", "build", "build free"}) {
            printRatio(std::string("program order, ") + step +
                           " ratio (arborn / libxml2 without a dictionary)",
                       std::string("BM_Program_arborn/") + step,
                       std::string("BM_Program_libxml2/") + step);
        }
        auto copy = times.find("BM_NodeCopy_arborn");
        // The entry is missing when a benchmark filter has left the copy benchmark out.
        if (copy != times.end()) {
            std::cout << "Node copy and release: " << copy->second << " ns\n";
        }
    }

private:
    // A step of the program order is kept as "<benchmark>/<step>".
    void keep(const std::string& name, const Run& run)
    {
        times[name] = run.GetAdjustedCPUTime();
        // The counter "dump" of BM_Program_arborn ends up under "BM_Program_arborn/dump", in
        // seconds per iteration.
        for (const auto& [step, counter] : run.counters) {
            times[name + "/" + step] = counter.value;
        }
    }

    // Prints nothing if either side did not run or the divisor is not positive. 150 against 100
    // prints 1.5, so a figure above 1 means that the first one took longer.
    void printRatio(const std::string& label, const std::string& ours,
                    const std::string& theirs) const
    {
        auto a = times.find(ours);
        auto b = times.find(theirs);
        if (a != times.end() && b != times.end() && b->second > 0) {
            std::cout << label << ": " << a->second / b->second << "\n";
        }
    }

    std::map<std::string, double> times;
    std::set<std::string> medians;
};

std::size_t heapInUse()
{
    // mallinfo2 belongs to glibc; uordblks is the number of bytes in allocated blocks, so the
    // difference between two readings is what was taken in between.
    return mallinfo2().uordblks;
}

// Heap taken by a parsed tree in libxml2 and in arborn, and by each handle that a held value
// keeps alive (the value itself, one pointer, is the caller's).
void printMemory()
{
    std::size_t before = heapInUse();
    xmlDoc* raw = rawParse();
    // Read while the tree is still alive; it is freed before the next baseline is taken, so it
    // does not count towards arborn's figure.
    const std::size_t rawTree = heapInUse() - before;
    xmlFreeDoc(raw);

    before = heapInUse();
    arborn::Document doc = arborn::Document::parse(generatedXml());
    const std::size_t arbornTree = heapInUse() - before;

    std::vector<arborn::Node> held;
    // The room is reserved before the baseline is read, so the vector's own storage does not count
    // as handle memory. With 10 nodes, five items put 10 values into room for 11.
    held.reserve(static_cast<std::size_t>(nodeCount) + 1);
    before = heapInUse();
    for (const arborn::Node& item : doc->documentElement()->childNodes()) {
        held.push_back(item);
        held.push_back(item->firstChild());
    }
    const std::size_t handles = heapInUse() - before;
    std::cout << "parsed tree heap: libxml2 " << rawTree << " bytes, arborn " << arbornTree
              << " bytes\n";
    std::cout << "bytes per live handle: "
              << static_cast<double>(handles) / static_cast<double>(held.size()) << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // --nodes=N sets the tree size (default one million nodes).
    int kept = 1;
    // Takes --nodes out of argv, since the benchmark library would report it as unrecognized. The
    // other arguments move down in order: "bench --nodes=10 --x" becomes "bench --x" with argc 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--nodes=", 8) == 0) {
            // Skips the 8 characters of "--nodes=". This has to happen before the first call of
            // generatedXml(), which fixes the text.
            nodeCount = std::atol(argv[i] + 8);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::cout << "tree of " << nodeCount << " nodes\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter gathers its figures while the benchmarks run, so the ratios can be printed only
    // after them.
    reporter.printRatios();
    printMemory();
    benchmark::Shutdown();
    return 0;
}
