/*
 * Plays the operating system in memory for the launcher's tests. Calls that change something or
 * show a box are appended to one transcript before their outcome is decided, so failed attempts
 * appear there too. changeDirectory sets the directory that absolutePath and startAndWait rely on,
 * and setEnvironment edits the map that a successful start copies.
 */
#include "FakePlatform.h"

#include <algorithm>

namespace tavesk::testing {

std::string FakePlatform::absolutePath(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '/', '\\');
    // Only a colon in second place counts as absolute; other paths go under currentDirectory. ".."
    // is not resolved, so "..\b.db" becomes "C:\Users\ann\..\b.db".
    const bool hasDrive = result.size() > 1 && result[1] == ':';
    if (!hasDrive) {
        result = currentDirectory + "\\" + result;
    }
    return result;
}

bool FakePlatform::changeDirectory(const std::string& directory)
{
    transcript.push_back("chdir " + directory);
    if (directories.count(directory) == 0) {
        return false;
    }
    currentDirectory = directory;
    return true;
}

void FakePlatform::setEnvironment(const std::string& name, const std::string& value)
{
    transcript.push_back("setenv " + name + "=" + value);
    if (value.empty()) {
        environment.erase(name);
    } else {
        environment[name] = value;
    }
}

bool FakePlatform::startAndWait(const std::string& program, const std::vector<std::string>& argv)
{
    std::string entry = "start " + program;
    for (const std::string& argument : argv) {
        entry += "|" + argument;
    }
    transcript.push_back(entry);
    // Looks only in the current directory, so a start succeeds only after the right directory was
    // entered.
    if (programs.count(currentDirectory + "\\" + program) == 0) {
        return false;
    }
    // Copies directory and environment, so later changes do not alter what the child is recorded
    // to have seen.
    started = Start{program, argv, currentDirectory, environment};
    return true;
}

void FakePlatform::messageBox(const std::string& text, const std::string& caption)
{
    transcript.push_back("box " + caption + "|" + text);
    boxes.push_back(caption + "|" + text);
}

}  // namespace tavesk::testing
