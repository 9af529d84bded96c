#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Platform.h"

namespace tavesk {

// The launch plan: which program to start, from which directory, with which arguments and which
// environment variables. Built from the defaults, the user's locale and the command line.
class Launcher
{
public:
    explicit Launcher(Platform& platform);

    void setAutoBackup(bool on);
    void setSkipMaintenance(bool on);
    void enableCloud();
    void enableDebug();
    void requestNewDatabase();
    void openDatabase(const std::string& path);
    void selectSettingsFile(const std::string& fileName);
    void setStartupActivity(const std::string& text);
    void switchToQuellbox();
    void setLanguageByLocale(unsigned long localeId);
    void setLanguageByCode(const std::string& code);

    // Scans the raw command line into the plan; false only when the usage box was shown.
    bool parseCommandLine(const std::string& text);
    void showUsage();
    void debugMessage(const std::string& text, const std::string& caption);
    // Enters the program's directory, exports the environment, starts the program and waits for
    // it: 0 after the child has ended, 1 after a failure box.
    int run();

    const std::map<std::string, std::string>& environment() const { return environment_; }
    const std::string& program() const { return program_; }
    const std::string& programDir() const { return programDir_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    bool debugMode() const { return debugMode_; }

private:
    void failureBox(const std::string& subject, const std::string& problem,
                    const std::string& expectation, const std::string& consequence);

    Platform& platform_;
    // std::map orders std::string keys bytewise, which is the order the variables are set in.
    std::map<std::string, std::string> environment_;
    std::string program_;
    std::string programDir_;
    std::vector<std::string> arguments_;
    bool debugMode_;
};

// Cuts `text` at every `delimiter`; two delimiters in a row give an empty token, a trailing
// delimiter gives none. Quotes are not special here.
std::vector<std::string> splitArguments(const std::string& text, char delimiter);
// Reads an option's value from `tokens` at `position`, rejoining a value that was quoted because
// it holds spaces, and moves `position` past the tokens used.
std::string takeValue(const std::vector<std::string>& tokens, std::size_t& position);

// The whole program: plan, locale, command line, run. Returns the process's exit status.
int launch(Platform& platform);

}  // namespace tavesk
