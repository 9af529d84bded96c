// A stand-in for the programs the launcher starts: records its own path, working folder, arguments
// and environment into the file named by RECORD_FILE, one item a line. With RECORD_SLEEP_MS it
// first waits that long, so a test can see whether the launcher waited for it; RECORD_EXIT sets
// its exit status.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

int main(int argc, char** argv)
{
    const char* target = std::getenv("RECORD_FILE");
    if (target == nullptr) {
        return 2;
    }
    if (const char* sleep = std::getenv("RECORD_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    }
    // Written aside and renamed, so the record appears whole or not at all.
    const std::string partial = std::string(target) + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "exe=" << std::filesystem::read_symlink("/proc/self/exe").string() << '\n';
        out << "cwd=" << std::filesystem::current_path().string() << '\n';
        for (int i = 0; i < argc; ++i) {
            out << "arg=" << argv[i] << '\n';
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            out << "env:" << *entry << '\n';
        }
    }
    std::filesystem::rename(partial, target);
    const char* status = std::getenv("RECORD_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
