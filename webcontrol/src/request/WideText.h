// UTF-8 names for the Windows file functions, which take UTF-16. Windows only.
#pragma once

#include <string>

#include <windows.h>

namespace framix::request::os {

// Empty for empty or invalid UTF-8: a name that cannot be converted names no file.
inline std::wstring widen(const std::string& utf8)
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

}  // namespace framix::request::os
