/*
 * Does the launcher's system work through the 8-bit Windows API. Only absolutePath falls back to a
 * wide call, for which wide and narrow convert between the ANSI code page and UTF-16 and
 * wholeResult grows the buffer. changeDirectory and setEnvironment alter the launcher's own
 * process, and startAndWait lets the child inherit both, so they have to be called before it.
 */
#include "Win32Platform.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "WindowsQuoting.h"

namespace tavesk {

namespace {

// Converts in two passes: the first call, given no buffer, only measures, and the second fills the
// string. The length is passed explicitly, so no terminator ends up in the result. Empty text
// gives an empty string.
std::wstring wide(const std::string& text)
{
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

// Measures and fills in the same way as wide. Characters that the code page lacks are replaced by
// a near match or the system's default character.
std::string narrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

// Calls `get(buffer, size)`, which reports the size it needs (terminating zero included) when the
// buffer is too small, until the whole result fits.
template <typename Char, typename Get>
std::basic_string<Char> wholeResult(Get get)
{
    std::basic_string<Char> buffer(MAX_PATH, Char());
    for (;;) {
        const DWORD length = get(buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero is the API's sign of failure and becomes an empty string, which absolutePath tests
        // for.
        if (length == 0) {
            return std::basic_string<Char>();
        }
        // On success the length leaves out the terminator and so is below the buffer's size. A
        // length at or above it is the size needed, used for the next try.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

}  // namespace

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
        // This call does not report the size it needs, so the buffer doubles, from 260 to 520 and
        // on.
        buffer.resize(buffer.size() * 2);
    }
}

std::string Win32Platform::absolutePath(const std::string& path)
{
    std::string absolute = wholeResult<char>([&](char* buffer, DWORD size) {
        return GetFullPathNameA(path.c_str(), size, buffer, nullptr);
    });
    if (absolute.empty()) {
        // The 8-bit call refuses names longer than MAX_PATH; the wide one takes them whole.
        const std::wstring widePath = wide(path);
        absolute = narrow(wholeResult<wchar_t>([&](wchar_t* buffer, DWORD size) {
            return GetFullPathNameW(widePath.c_str(), size, buffer, nullptr);
        }));
    }
    // When both calls fail the path is returned as it was given, possibly still relative.
    return absolute.empty() ? path : absolute;
}

bool Win32Platform::changeDirectory(const std::string& directory)
{
    return SetCurrentDirectoryA(directory.c_str()) != 0;
}

void Win32Platform::setEnvironment(const std::string& name, const std::string& value)
{
    // A null value deletes the variable from the process environment, the one a child inherits.
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    // The C runtime keeps its own copy; "NAME=" removes the variable there.
    _putenv((name + "=" + value).c_str());
}

bool Win32Platform::startAndWait(const std::string& program, const std::vector<std::string>& argv)
{
    const std::string commandLine = windowsCommandLine(argv);
    // CreateProcessA takes the command line through a writable pointer, hence this copy with its
    // own terminator.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Giving the program as the application name keeps Windows from searching the PATH for it. The
    // null environment and directory make the child inherit the launcher's.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // The caller owns both handles of a successful start and has to close each.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void Win32Platform::messageBox(const std::string& text, const std::string& caption)
{
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

}  // namespace tavesk
