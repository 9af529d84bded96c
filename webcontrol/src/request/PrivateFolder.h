// The operating-system side of folders that only their owner may use, inside a folder that other
// users share (the temporary folder). One implementation per platform.
#pragma once

#include <string>

namespace framix::request::os {

// The name under which this user's folder for `purpose` goes, told apart from other users'.
std::string privateFolderName(const std::string& purpose);

// Creates the folder for its owner alone, or takes the existing one when it is a real folder (no
// link) of this user's own, which is then made owner-only. False when refused or not created.
// nativePath: the file system's own bytes for the path on POSIX, UTF-8 on Windows.
bool makePrivateFolder(const std::string& nativePath);

}  // namespace framix::request::os
