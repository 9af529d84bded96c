/*
 * Builds Windows command lines: quoteArgument encodes one argument in a single pass, counting
 * backslashes until the next character shows whether they must be doubled, and windowsCommandLine
 * joins the results.
 */
#include "WindowsQuoting.h"

namespace tavesk {

std::string quoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is escaped, and so is the quote.
        if (c == '"') {
            // Two backslashes before a quote become five: four for the pair and one for the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Undoubled, a final backslash would escape the closing quote and the argument would run on.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string windowsCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        // Compares addresses, not text, so a later argument equal to the first still gets its
        // space.
        if (&argument != &arguments.front()) {
            line += ' ';
        }
        line += quoteArgument(argument);
    }
    return line;
}

}  // namespace tavesk
