#pragma once

#include <string>
#include <vector>

namespace tavesk {

// How the Linux launcher presents itself to the portable plan: the pure parts, free of system
// calls so that they are tested directly.

// The command line in the form Windows keeps it: the launcher's path, then each argument after a
// space, quoted as a Windows program's command line quotes it (quoteArgument).
std::string windowsStyleCommandLine(const std::string& self, const std::vector<std::string>& args);

// The Windows locale identifier for a POSIX locale name such as "de_AT.UTF-8@euro"; 1033 (English
// as used in the United States) for names the table does not know.
unsigned long localeIdFromName(const std::string& name);

// The locale name that governs messages: LC_ALL, else LC_MESSAGES, else LANG; unset and empty
// variables are passed over. Null pointers stand for unset variables.
std::string messagesLocaleName(const char* lcAll, const char* lcMessages, const char* lang);

// `path` made absolute against `currentDirectory` (itself absolute), with "." and ".." segments
// and repeated slashes removed. The file need not exist.
std::string normalisedAbsolutePath(const std::string& currentDirectory, const std::string& path);

}  // namespace tavesk
