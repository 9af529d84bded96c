#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform.h"

namespace tavesk::testing {

// A Windows-like machine in memory: directories and programs that exist, a process environment,
// and a transcript of everything the launcher did to it, in order.
class FakePlatform : public Platform
{
public:
    struct Start
    {
        std::string program;
        std::vector<std::string> argv;
        std::string directory;
        std::map<std::string, std::string> environment;
    };

    std::string rawCommandLine;
    unsigned long locale = 1033;
    std::string ownPath = "C:\\Apps\\T\\tavesk.exe";
    std::string currentDirectory = "C:\\Users\\ann";
    std::set<std::string> directories = {"C:\\Apps\\T\\bin", "C:\\Apps\\T\\bin\\quellbox"};
    // Full paths of the programs that can be started.
    std::set<std::string> programs = {"C:\\Apps\\T\\bin\\tavesk.exe", "C:\\Apps\\T\\bin\\code.exe",
                                      "C:\\Apps\\T\\bin\\quellbox\\node.exe",
                                      "C:\\Apps\\T\\bin\\quellbox\\code.exe"};
    std::map<std::string, std::string> environment = {{"PATH", "C:\\Windows"}};

    // "box <caption>|<text>", "chdir <dir>", "setenv <name>=<value>",
    // "start <program>|<argument>|<argument>...".
    std::vector<std::string> transcript;
    std::vector<std::string> boxes;  // "<caption>|<text>"
    std::optional<Start> started;

    std::string commandLine() override { return rawCommandLine; }
    unsigned long defaultLocale() override { return locale; }
    std::string modulePath() override { return ownPath; }
    std::string absolutePath(const std::string& path) override;
    char separator() const override { return '\\'; }
    bool changeDirectory(const std::string& directory) override;
    void setEnvironment(const std::string& name, const std::string& value) override;
    bool startAndWait(const std::string& program, const std::vector<std::string>& argv) override;
    void messageBox(const std::string& text, const std::string& caption) override;
};

}  // namespace tavesk::testing
