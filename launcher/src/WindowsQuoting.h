#pragma once

#include <string>
#include <vector>

namespace tavesk {

// An argument as it must stand in a Windows command line so that the child's CommandLineToArgvW
// (and the C runtime's own reading) gives it back unchanged: left bare when it is non-empty and
// holds no blank or double quote, else enclosed in double quotes, with each quote escaped by a
// backslash and the backslashes before a quote, or before the closing quote, doubled.
std::string quoteArgument(const std::string& argument);

// The command line of a child: each argument quoted as above, single spaces between them.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace tavesk
