#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavesk::testing {

struct ProcessResult
{
    bool timedOut = false;
    int exitStatus = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] a path) in `directory` with exactly `environment`, its output caught in
// files (so that programs it leaves behind hold no pipe), and kills its process group when it
// outlives `timeout`.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& directory, std::chrono::milliseconds timeout);

std::string readFile(const std::filesystem::path& path);

}  // namespace tavesk::testing
