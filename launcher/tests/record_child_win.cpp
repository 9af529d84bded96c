// A stand-in for the programs the Windows launcher starts: writes its command line, its arguments
// as CommandLineToArgvW reads them (UTF-8), module path, working directory and environment to the
// file named by RECORD_FILE, one item a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include <shellapi.h>

int main()
{
    const char* target = std::getenv("RECORD_FILE");
    if (target == nullptr) {
        return 2;
    }
    FILE* out = std::fopen(target, "wb");
    if (out == nullptr) {
        return 3;
    }
    std::string buffer(32768, '\0');
    std::fprintf(out, "cmdline=%s\n", GetCommandLineA());
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; arguments != nullptr && i < count; ++i) {
        std::string utf8(4 * wcslen(arguments[i]) + 1, '\0');
        utf8.resize(WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, nullptr));
        std::fprintf(out, "arg=%s\n", utf8.c_str());
    }
    LocalFree(arguments);
    buffer.resize(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    std::fprintf(out, "exe=%s\n", buffer.c_str());
    buffer.assign(32768, '\0');
    buffer.resize(GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data()));
    std::fprintf(out, "cwd=%s\n", buffer.c_str());
    char* block = GetEnvironmentStringsA();
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (entry[0] != '=') {
            std::fprintf(out, "env:%s\n", entry);
        }
    }
    FreeEnvironmentStringsA(block);
    std::fclose(out);
    return 0;
}
