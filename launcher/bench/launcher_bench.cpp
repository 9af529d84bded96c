// Measures what the launcher adds to the start of its child.
//
// Linux: the time from spawning a program to the first line of the child's main, once for the
// child started directly and once for the launcher starting it; each child writes the monotonic
// clock at the top of main. Under wine64 (optional) the child cannot share that clock, so there the
// whole run of `wine64 launcher` is compared with `wine64 child`.
//
// Usage: launcher_bench LAUNCHER STAMP_CHILD RUNS [WINE64 PREFIX WIN_LAUNCHER WIN_CHILD]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

long long nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Spawns argv in `directory` with `env` and waits; returns the spawn time.
long long runOnce(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const fs::path& directory)
{
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    pid_t child = 0;
    const long long start = nowNs();
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    fs::current_path(previous);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return start;
}

long long readStamp(const fs::path& file)
{
    std::ifstream in(file);
    long long stamp = 0;
    in >> stamp;
    return stamp;
}

struct Summary
{
    double minimum;
    double median;
    double p90;
};

Summary summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

void report(const char* what, const Summary& direct, const Summary& launched)
{
    std::printf("%s\n", what);
    std::printf("  child started directly:    min %8.3f   median %8.3f   p90 %8.3f ms\n",
                direct.minimum, direct.median, direct.p90);
    std::printf("  child started by launcher: min %8.3f   median %8.3f   p90 %8.3f ms\n",
                launched.minimum, launched.median, launched.p90);
    std::printf("  added by the launcher:     min %8.3f   median %8.3f ms\n",
                launched.minimum - direct.minimum, launched.median - direct.median);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s LAUNCHER STAMP_CHILD RUNS [WINE64 PREFIX WIN_LAUNCHER WIN_CHILD]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::max(3, std::atoi(argv[3]));
    const fs::path root = fs::temp_directory_path() / ("tavesk-bench-" + std::to_string(getpid()));
    const fs::path app = root / "app";
    const fs::path stamp = root / "stamp";
    fs::create_directories(app / "bin");
    fs::copy_file(argv[1], app / "tavesk");
    fs::copy_file(argv[2], app / "bin" / "tavesk");
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8",
                                          "STAMP_FILE=" + stamp.string()};

    std::vector<double> direct;
    std::vector<double> launched;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that drifts of the machine's load hit both alike.
        long long start =
            runOnce({(app / "bin" / "tavesk").string(), "startup.ini"}, env, app / "bin");
        direct.push_back((readStamp(stamp) - start) / 1e6);
        start = runOnce({(app / "tavesk").string()}, env, root);
        launched.push_back((readStamp(stamp) - start) / 1e6);
    }
    report("Linux, spawn to the child's main", summarise(direct), summarise(launched));

    if (argc == 8) {
        fs::create_directories(app / "win" / "bin");
        fs::copy_file(argv[6], app / "win" / "tavesk.exe");
        fs::copy_file(argv[7], app / "win" / "bin" / "tavesk.exe");
        const std::vector<std::string> wineEnv = {
            "PATH=/usr/bin:/bin", std::string("HOME=") + (getenv("HOME") ? getenv("HOME") : "/"),
            std::string("WINEPREFIX=") + argv[5], "WINEDEBUG=-all",
            "RECORD_FILE=Z:" + (root / "record").string()};
        std::vector<double> wineDirect;
        std::vector<double> wineLaunched;
        const int wineRuns = std::max(3, runs / 10);
        for (int i = 0; i < wineRuns; ++i) {
            long long start =
                runOnce({argv[4], (app / "win" / "bin" / "tavesk.exe").string()}, wineEnv, root);
            wineDirect.push_back((nowNs() - start) / 1e6);
            start = runOnce({argv[4], (app / "win" / "tavesk.exe").string()}, wineEnv, root);
            wineLaunched.push_back((nowNs() - start) / 1e6);
        }
        report("wine64, whole run", summarise(wineDirect), summarise(wineLaunched));
    }
    fs::remove_all(root);
    return 0;
}
