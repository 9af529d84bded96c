#include "Win32Platform.h"

#include <cstdlib>
#include <vector>

#include <windows.h>

namespace tavesk {

std::string Win32Platform::commandLine()
{
    const char* line = GetCommandLineA();
    return line != nullptr ? std::string(line) : std::string();
}

unsigned long Win32Platform::defaultLocale()
{
    return GetUserDefaultLCID();
}

std::string Win32Platform::modulePath()
{
    // The call truncates silently to the buffer, so grow it until the whole path fits.
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::string();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Win32Platform::absolutePath(const std::string& path)
{
    // The first call reports the size the result needs, the terminating zero included.
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

bool Win32Platform::changeDirectory(const std::string& directory)
{
    return SetCurrentDirectoryA(directory.c_str()) != 0;
}

void Win32Platform::setEnvironment(const std::string& name, const std::string& value)
{
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    // The C runtime keeps its own copy; "NAME=" removes the variable there.
    _putenv((name + "=" + value).c_str());
}

bool Win32Platform::startAndWait(const std::string& program, const std::string& commandLine)
{
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void Win32Platform::messageBox(const std::string& text, const std::string& caption)
{
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

}  // namespace tavesk
