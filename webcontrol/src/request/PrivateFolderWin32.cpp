#include "request/PrivateFolder.h"
#include "request/WideText.h"

#include <windows.h>

namespace framix::request::os {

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
