#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"

namespace tavesk {

// What the command-line scan decided: start the plan, or stop after the usage box, which the user
// asked for or which reports an argument that could not be read whole.
enum class Scan { Launch, UsageShown, ArgumentRefused };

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

    // Scans the raw command line into the plan.
    Scan parseCommandLine(const std::string& text);
    void showUsage();
    // The usage box, headed by the part of the command line, from `text` on, that could not be
    // read as whole arguments.
    void showRefusedArgument(const std::string& text);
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
// Reads one argument (an option's value) from `tokens` at `position` as Windows programs read an
// argument: double quotes group words, the spaces between them kept, and backslashes escape the
// quotes they stand before. Moves `position` past the tokens used. An empty token is an empty
// value; a quote left open takes the rest. Nothing when a quote opens or closes inside a word,
// where that reading and the plain words part ways.
std::optional<std::string> takeValue(const std::vector<std::string>& tokens, std::size_t& position);

// The whole program: plan, locale, command line, run. Returns the process's exit status.
int launch(Platform& platform);

}  // namespace tavesk
