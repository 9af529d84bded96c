/*
 * Carries out the launcher's system calls on Linux. It gathers process data (the executable's
 * path, argv, locale variables, current directory) and leaves quoting, locale lookup and path
 * normalising to the functions of PosixRules.h. The current directory and the environment belong
 * to the whole process, so changeDirectory and setEnvironment have to be called before
 * startAndWait, which looks for the program in the current directory and hands environ to the
 * child.
 */
#include "PosixPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PosixRules.h"

// POSIX has the program declare this itself. It reflects what setenv and unsetenv changed, so the
// child receives the plan's variables.
extern char** environ;

namespace tavesk {

namespace {

// readlink and getcwd report paths of any length only to a large enough buffer.
std::string ownExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        // readlink cuts silently and adds no terminator, so a result that fills the buffer may be
        // incomplete: 256 bytes read into 256 lead to another try with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        // ERANGE alone means that the buffer was too small; after another error a larger one would
        // not help, and the result is empty.
        if (errno != ERANGE) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Leaves out argv[0], because commandLine puts the executable's own path first. With an argc of 0
// nothing is skipped and the list is empty.
PosixPlatform::PosixPlatform(int argc, char** argv)
    : arguments_(argv + (argc > 0 ? 1 : 0), argv + argc)
{
}

std::string PosixPlatform::commandLine()
{
    return windowsStyleCommandLine(ownExecutablePath(), arguments_);
}

unsigned long PosixPlatform::defaultLocale()
{
    return localeIdFromName(
        messagesLocaleName(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")));
}

std::string PosixPlatform::modulePath()
{
    return ownExecutablePath();
}

std::string PosixPlatform::absolutePath(const std::string& path)
{
    return normalisedAbsolutePath(currentDirectory(), path);
}

bool PosixPlatform::changeDirectory(const std::string& directory)
{
    return chdir(directory.c_str()) == 0;
}

void PosixPlatform::setEnvironment(const std::string& name, const std::string& value)
{
    // setenv with an empty value would leave the variable present but empty, whereas the interface
    // promises removal.
    if (value.empty()) {
        unsetenv(name.c_str());
    } else {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

bool PosixPlatform::startAndWait(const std::string& program, const std::vector<std::string>& argv)
{
    // Programs here carry no ".exe"; the plan names them as on Windows.
    std::string file = "./" + program;
    const std::string_view exe = ".exe";
    // "./node.exe" is preferred when it is a regular file, otherwise "./node" is started. The size
    // test keeps a program named just ".exe" from shrinking to "./".
    if (!isFile(file) && program.size() > exe.size() &&
        std::string_view(program).substr(program.size() - exe.size()) == exe) {
        file.resize(file.size() - exe.size());
    }

    // posix_spawn's argument vector is of char* for history's sake; it writes nothing through it.
    std::vector<char*> pointers;
    // The pointers borrow the strings of `argv`, which outlive the call.
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, file.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait, which is then resumed. The child's status is not passed on;
    // true says only that it was started.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void PosixPlatform::messageBox(const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s\n%s\n\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace tavesk
