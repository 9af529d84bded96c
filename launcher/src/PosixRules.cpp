/*
 * Turns Linux process data into the Windows-like forms the launch plan reads, working only on its
 * parameters. The command line is the bare launcher path followed by quoted arguments. The name
 * picked by messagesLocaleName is meant for localeIdFromName, which looks it up in a fixed table,
 * and paths are cut into segments with the launcher's own splitArguments.
 */
#include "PosixRules.h"

#include "Launcher.h"
#include "WindowsQuoting.h"

namespace tavesk {

std::string windowsStyleCommandLine(const std::string& self, const std::vector<std::string>& args)
{
    std::string line = self;
    for (const std::string& arg : args) {
        line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}

unsigned long localeIdFromName(const std::string& name)
{
    struct Entry
    {
        const char* name;
        unsigned long id;
    };
    static const Entry kLocales[] = {
        {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"de_LU", 4103}, {"de_LI", 5127},
        {"fr_FR", 1036}, {"fr_CA", 3084}, {"fr_BE", 2060}, {"fr_CH", 4108}, {"fr_LU", 5132},
        {"pl_PL", 1045}, {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105},
        {"en_IE", 6153}, {"en_NZ", 5129},
    };
    // Drops codeset and modifier: "de_AT.UTF-8@euro" becomes "de_AT" and gives 3079. A name with
    // neither is kept whole; "C" or a bare "de" matches no entry and ends at 1033.
    const std::string languageTerritory = name.substr(0, name.find_first_of(".@"));
    for (const Entry& entry : kLocales) {
        if (languageTerritory == entry.name) {
            return entry.id;
        }
    }
    return 1033;
}

std::string messagesLocaleName(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return std::string();
}

std::string normalisedAbsolutePath(const std::string& currentDirectory, const std::string& path)
{
    const std::string joined =
        !path.empty() && path.front() == '/' ? path : currentDirectory + '/' + path;
    std::vector<std::string> segments;
    // With "/home/u" and "../x//y" the segments home, u, .., x, an empty one and y leave
    // "/home/x/y". The leading slash also yields an empty segment, skipped like the others.
    for (const std::string& segment : splitArguments(joined, '/')) {
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            // At the root ".." has nothing to remove, so "/../a" becomes "/a".
            if (!segments.empty()) {
                segments.pop_back();
            }
            continue;
        }
        segments.push_back(segment);
    }
    std::string result;
    for (const std::string& segment : segments) {
        result += '/';
        result += segment;
    }
    return result.empty() ? std::string("/") : result;
}

}  // namespace tavesk
