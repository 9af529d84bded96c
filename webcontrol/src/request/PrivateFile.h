// The operating-system side of the debug files: one call that writes a file only its owner can
// read, refusing links planted at its name. One implementation per platform.
#pragma once

#include <cstddef>
#include <string>

namespace framix::request::os {

enum class PrivateWrite { Replace, Append };

// nativePath: the file system's own bytes for the path on POSIX, UTF-8 on Windows.
bool writePrivateFile(const std::string& nativePath, const char* data, std::size_t size,
                      PrivateWrite mode);

}  // namespace framix::request::os
