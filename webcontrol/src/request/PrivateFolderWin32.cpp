#include "request/PrivateFolder.h"

#include <windows.h>

namespace framix::request::os {

namespace {

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        &wide[0], length);
    return wide;
}

}  // namespace

// The temporary folder is the user's own on Windows: its name needs no user part.
std::string privateFolderName(const std::string& purpose)
{
    return purpose;
}

bool makePrivateFolder(const std::string& nativePath)
{
    const std::wstring path = widen(nativePath);
    if (path.empty())
        return false;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // A junction or symbolic link at the name would lead elsewhere.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace framix::request::os
