// Compares arborn with raw libxml2 on the same generated trees: parse, full walk (node names and
// text values), building and dump. Prints the arborn/libxml2 time ratios at the end.
#include <arborn/arborn.h>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

namespace {

long nodeCount = 1000000;

// nodeCount tree nodes: a root holding items, each an element with an attribute and a text.
const std::string& generatedXml()
{
    static const std::string xml = [] {
        std::string text = "<root>";
        for (long i = 0; i < nodeCount / 2; ++i) {
            text += "<item n=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>";
        }
        return text + "</root>";
    }();
    return xml;
}

xmlDoc* rawParse()
{
    const std::string& xml = generatedXml();
    return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", 0);
}

void BM_Parse_libxml2(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDoc* doc = rawParse();
        benchmark::DoNotOptimize(doc);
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

std::size_t rawWalk(const xmlNode* node)
{
    std::size_t total = 0;
    for (; node != nullptr; node = node->next) {
        std::string name = node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
        total += name.size();
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            total += std::string(reinterpret_cast<const char*>(node->content)).size();
        }
        total += rawWalk(node->children);
    }
    return total;
}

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
    xmlDoc* doc = rawParse();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawWalk(doc->children));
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

void BM_Build_libxml2(benchmark::State& state)
{
    for (auto _ : state) {
        xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
        xmlNode* root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), root);
        for (long i = 0; i < nodeCount / 2; ++i) {
            xmlNode* item = xmlNewDocNode(doc, nullptr, BAD_CAST "item", nullptr);
            xmlAddChild(root, item);
            xmlAddChild(item, xmlNewDocText(doc, BAD_CAST "value"));
        }
        xmlFreeDoc(doc);
    }
}

void BM_Build_arborn(benchmark::State& state)
{
    for (auto _ : state) {
        arborn::Document doc = arborn::Document::create();
        arborn::Node root = doc->appendChild(doc->createElement("root"));
        for (long i = 0; i < nodeCount / 2; ++i) {
            arborn::Node item = root->appendChild(doc->createElement("item"));
            item->appendChild(doc->createTextNode("value"));
        }
    }
}

void BM_Dump_libxml2(benchmark::State& state)
{
    xmlDoc* doc = rawParse();
    for (auto _ : state) {
        xmlBuffer* buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc, reinterpret_cast<xmlNode*>(doc), 0, 0);
        std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                         static_cast<std::size_t>(xmlBufferLength(buffer)));
        benchmark::DoNotOptimize(text);
        xmlBufferFree(buffer);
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

void BM_NodeCopy_arborn(benchmark::State& state)
{
    arborn::Document doc = arborn::Document::parse("<a/>");
    arborn::Node node = doc->documentElement();
    for (auto _ : state) {
        arborn::Node copy(node);
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_Parse_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump_arborn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeCopy_arborn);

// Keeps each run's CPU time (steadier than wall time on a busy machine) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        for (const char* step : {"Parse", "Walk", "Build", "Dump"}) {
            const std::string prefix = std::string("BM_") + step;
            auto ours = times.find(prefix + "_arborn");
            auto raw = times.find(prefix + "_libxml2");
            if (ours != times.end() && raw != times.end() && raw->second > 0) {
                std::string name = step;
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                std::cout << name << " ratio (arborn / libxml2): " << ours->second / raw->second
                          << "\n";
            }
        }
        auto copy = times.find("BM_NodeCopy_arborn");
        if (copy != times.end()) {
            std::cout << "Node copy and release: " << copy->second << " ns\n";
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // --nodes=N sets the tree size (default one million nodes).
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--nodes=", 8) == 0) {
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
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
