/*
 * Walks /proc to find the processes below a root and to total the physical memory they hold
 * together. processTree supplies the ids, and residentMemory collects the frame numbers of their
 * resident pages in one vector, where sorting brings equal frames together so that a shared page
 * counts once. A frame that reads as 0 ends that attempt, and the total is then built from Pss for
 * the whole list. Processes may end at any point in between, so a /proc file that cannot be opened
 * adds nothing.
 */
#include "ProcessTreeMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace treememory {
namespace {

constexpr std::uint64_t pagePresent = std::uint64_t(1) << 63;
// Bits 55 and up are flags (soft-dirty, exclusively mapped, file page, swapped, present).
constexpr std::uint64_t frameBits = (std::uint64_t(1) << 55) - 1;
constexpr std::size_t entrySize = sizeof(std::uint64_t);

std::string procPath(long pid, const char* file)
{
    return "/proc/" + std::to_string(pid) + '/' + file;
}

// A file that cannot be opened gives an empty string, which parentInStat turns into -1 and
// pssKilobytes into 0.
std::string readText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct Range
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The mappings that hold resident pages: pagemap is read only there, not across the large address
// reservations the script engine makes and never touches.
std::vector<Range> residentRanges(long pid)
{
    std::ifstream smaps(procPath(pid, "smaps"));
    std::vector<Range> ranges;
    Range mapping;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        long long kilobytes = 0;
        // Two numbers joined by '-' mark a mapping's header line. A field such as AnonHugePages:
        // gives one at most, as its A is a hex digit but no '-' follows. The Rss line belongs to
        // the header last seen.
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2)
            mapping = {start, end};
        else if (std::sscanf(line.c_str(), "Rss: %lld kB", &kilobytes) == 1 && kilobytes > 0)
            ranges.push_back(mapping);
    }
    return ranges;
}

// Adds the frames of the process's resident pages; false when the kernel hides them.
bool addFrames(long pid, std::vector<std::uint64_t>& frames)
{
    const std::vector<Range> ranges = residentRanges(pid);
    const int pagemap = open(procPath(pid, "pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    // Not a reason to report hidden frames: a process that has ended must not switch the whole
    // count to Pss.
    if (pagemap < 0)
        return true;
    const std::uint64_t pageSize = std::uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(4096);
    bool visible = true;
    for (const Range& range : ranges) {
        // The end is exclusive: with 4096-byte pages, 0x1000-0x3000 covers pages 1 and 2.
        const std::uint64_t last = range.end / pageSize;
        for (std::uint64_t page = range.start / pageSize; page < last && visible;) {
            const std::size_t wanted = std::min<std::uint64_t>(entries.size(), last - page);
            // pagemap has one 8-byte entry per virtual page, so the entry of page 2 starts at byte
            // 16.
            const ssize_t got =
                pread(pagemap, entries.data(), wanted * entrySize, off_t(page * entrySize));
            // Gives up this range only. Without the break, a read of 0 bytes would leave page
            // unchanged and loop forever.
            if (got < ssize_t(entrySize))
                break;
            const std::size_t read = std::size_t(got) / entrySize;
            for (std::size_t i = 0; i < read && visible; ++i) {
                if (const std::optional<std::uint64_t> frame = residentFrame(entries[i])) {
                    // The 0 pushed next does no harm, since residentMemory drops the frames once
                    // this returns false.
                    visible = *frame != 0;
                    frames.push_back(*frame);
                }
            }
            page += read;
        }
    }
    close(pagemap);
    return visible;
}

long long pssKilobytes(long pid)
{
    std::istringstream rollup(readText(procPath(pid, "smaps_rollup")));
    std::string line;
    long long kilobytes = 0;
    while (std::getline(rollup, line)) {
        // The colon keeps out longer field names such as Pss_Anon.
        if (std::sscanf(line.c_str(), "Pss: %lld kB", &kilobytes) == 1)
            return kilobytes;
    }
    return 0;
}

}  // namespace

std::optional<std::uint64_t> residentFrame(std::uint64_t entry)
{
    // Must come before the mask: a swapped-out page keeps its swap place in the same low bits.
    if ((entry & pagePresent) == 0)
        return std::nullopt;
    return entry & frameBits;
}

long parentInStat(const std::string& stat)
{
    // In "7 (x) S 1 (y) S 5" the last parenthesis leads to parent 5, the first would lead to 1.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    long parent = -1;
    if (!(fields >> state >> parent))
        return -1;
    return parent;
}

std::vector<long> processTree(long root)
{
    namespace fs = std::filesystem;
    std::multimap<long, long> children;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }))
            continue;
        const long parent = parentInStat(readText(entry->path() / "stat"));
        if (parent > 0)
            children.emplace(parent, std::stol(name));
    }
    std::vector<long> tree{root};
    // The vector is result and queue in one, so the loop goes by index: push_back may move the
    // elements. If 10 has children 11 and 12, and 11 has 13, the tree grows to 10, 11, 12, 13.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto below = children.equal_range(tree[i]);
        for (auto child = below.first; child != below.second; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

Memory residentMemory(const std::vector<long>& processes)
{
    std::vector<std::uint64_t> frames;
    bool visible = true;
    for (std::size_t i = 0; i < processes.size() && visible; ++i)
        visible = addFrames(processes[i], frames);
    if (visible) {
        std::sort(frames.begin(), frames.end());
        const auto distinct = std::unique(frames.begin(), frames.end()) - frames.begin();
        return {distinct * (sysconf(_SC_PAGESIZE) / 1024), Counting::PageFrames};
    }
    // Starts again over all processes, so no frames counted so far mix with Pss.
    long long kilobytes = 0;
    for (const long pid : processes)
        kilobytes += pssKilobytes(pid);
    return {kilobytes, Counting::SummedPss};
}

const char* countingName(Counting counting)
{
    return counting == Counting::PageFrames
               ? "distinct resident pages, by their frames in /proc/PID/pagemap"
               : "Pss summed from /proc/PID/smaps_rollup (pagemap showed no frames)";
}

}  // namespace treememory
