#pragma once

#include <string>
#include <vector>

namespace tavesk {

// Everything the launcher needs of the operating system. The launch plan and the option scanner
// talk to the system only through this, so they run unchanged on Windows, on Linux and against a
// recording fake in the tests. All strings are 8-bit strings in the system's code page.
class Platform
{
public:
    virtual ~Platform() = default;

    // The whole command line as the system keeps it, the program's own path included.
    virtual std::string commandLine() = 0;
    // The user's default locale as a Windows locale identifier.
    virtual unsigned long defaultLocale() = 0;
    // The full path of the running launcher; empty when the system cannot tell.
    virtual std::string modulePath() = 0;
    // The absolute form of a path against the current directory; the file need not exist.
    virtual std::string absolutePath(const std::string& path) = 0;
    // The character that separates directories in the paths this platform reports.
    virtual char separator() const = 0;
    virtual bool changeDirectory(const std::string& directory) = 0;
    // Sets a variable so that children started afterwards inherit it; an empty value removes it.
    virtual void setEnvironment(const std::string& name, const std::string& value) = 0;
    // Starts `program` from the current directory (never from a search path) with the argument
    // vector `argv` (the program's own name first), each element arriving as one argument, and
    // waits for it to end. False when it could not be started.
    virtual bool startAndWait(const std::string& program, const std::vector<std::string>& argv) = 0;
    // A modal box with an OK button only; returns when it was closed.
    virtual void messageBox(const std::string& text, const std::string& caption) = 0;
};

}  // namespace tavesk
