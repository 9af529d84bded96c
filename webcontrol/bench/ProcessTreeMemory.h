// The memory a program holds across all of its processes: the program itself and every process it
// started, each physical page counted once however many of them map it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace treememory {

// The page frame in a /proc/PID/pagemap entry: none when the page is not resident (swapped out or
// never touched), 0 when the kernel hides frames from the reader.
std::optional<std::uint64_t> residentFrame(std::uint64_t entry);

// The parent's process id in the text of /proc/PID/stat, or -1. The command name before it may
// hold blanks and parentheses of its own.
long parentInStat(const std::string& stat);

// root first, then every living process below it.
std::vector<long> processTree(long root);

enum class Counting {
    // Distinct page frames read from /proc/PID/pagemap.
    PageFrames,
    // Pss summed from /proc/PID/smaps_rollup, when pagemap shows no frames (without CAP_SYS_ADMIN):
    // a page shared with processes outside the set counts only in part.
    SummedPss,
};

struct Memory
{
    long long kilobytes = 0;
    Counting counting = Counting::PageFrames;
};

// The resident memory of the processes together. A process that has gone counts nothing.
Memory residentMemory(const std::vector<long>& processes);

const char* countingName(Counting counting);

}  // namespace treememory
