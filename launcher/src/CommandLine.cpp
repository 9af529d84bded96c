/*
 * Turns the raw command line into calls on the launcher's settings. After the launcher's own path
 * is cut off, the rest is split at spaces; a line enclosed in quotes is taken as one file to open.
 * Otherwise the tokens are walked twice, first to see that each argument can be read and then to
 * apply the options from left to right. The returned Scan tells the caller whether to start the
 * program or to stop.
 */
#include "Launcher.h"

namespace tavesk {

namespace {

// A text shorter than the prefix compares as unequal, so no length check is needed.
bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

const char kUsageCaption[] = "Tavesk Executable Usage";
const char kUsage[] =
    "--help displays all possible arguments\n"
    "--new opens a 'save as' dialog window\n"
    "--open \"C:/file_name\" starts tavesk with specific file\n"
    "--vant sets the ini file to vant.ini\n"
    "--tavesk sets the ini file to tavesk.ini\n"
    "--debug sets the application to debug-mode (allows shift+ctrl+i)\n"
    "--cloud-enabled allows operations on webdav storage\n"
    "--[no]-auto-backup enable or disable the automatic backup each time tavesk starts\n"
    "--[no]-skip-maintenance enable or disable the initial maintenance check when tavesk opens\n"
    "--language [de|en|fr*|pl*] set default language when application starts\n"
    "--quellbox start local quellbox (vant only)\n"
    // The product's fixed usage text ends so; it is not a note to developers.
    "TODO: add more parameters";

std::string joined(const std::vector<std::string>& tokens, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        text += (i > from ? " " : "") + tokens[i];
    }
    return text;
}

}  // namespace

// Each delimiter closes a token, even an empty one: "a  b" with two spaces gives "a", "" and "b".
// takeValue puts one space back per boundary, so runs of spaces inside quotes survive. A delimiter
// at the very end adds no empty token.
std::vector<std::string> splitArguments(const std::string& text, char delimiter)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == delimiter) {
            tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        tokens.push_back(current);
    }
    return tokens;
}

// Reads one argument starting at position, joining further tokens while a quote is open, and moves
// position past the last one used. The tokens "C:/my and file" become C:/my file and advance it by
// two. At the end of the tokens the result is empty text; nullopt means a quote stands where none
// may be.
std::optional<std::string> takeValue(const std::vector<std::string>& tokens, std::size_t& position)
{
    if (position == tokens.size()) {
        return std::string();
    }
    const std::size_t first = position;
    std::string value;
    bool quoted = false;
    for (; position < tokens.size(); ++position) {
        const std::string& token = tokens[position];
        if (position > first) {
            value += ' ';
        }
        std::size_t backslashes = 0;
        for (std::size_t i = 0; i < token.size(); ++i) {
            if (token[i] == '\\') {
                ++backslashes;
                continue;
            }
            if (token[i] != '"') {
                value.append(backslashes, '\\');
                value += token[i];
            } else {
                // Backslashes count specially only before a quote, where each pair becomes one. An
                // odd one left over makes the quote literal: three backslashes and a quote give
                // one backslash and a quote character.
                value.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    value += '"';
                } else if (!quoted && position == first && i == 0) {
                    // An opening quote counts only as the very first character of the argument.
                    quoted = true;
                } else if (quoted && i + 1 == token.size()) {
                    // A closing quote must end its token, so "a"b is refused instead of being read
                    // as ab.
                    quoted = false;
                } else {
                    return std::nullopt;
                }
            }
            backslashes = 0;
        }
        value.append(backslashes, '\\');
        if (!quoted) {
            ++position;
            return value;
        }
    }
    // Reached when the quote is still open at the end of the line; everything read so far counts
    // as the value.
    return value;
}

void Launcher::showUsage()
{
    platform_.messageBox(kUsage, kUsageCaption);
}

void Launcher::showRefusedArgument(const std::string& text)
{
    platform_.messageBox("This part of the command line could not be read as whole arguments:\n" +
                             text + "\n\n" + kUsage,
                         kUsageCaption);
}

Scan Launcher::parseCommandLine(const std::string& commandLine)
{
    std::string text = commandLine;
    const std::string ownPath = platform_.modulePath();
    // An unknown own path must not make the first character of the arguments disappear.
    if (!ownPath.empty()) {
        if (beginsWith(text, ownPath)) {
            // The extra character is the space after the path. If nothing follows the path, erase
            // limits the count to what is there.
            text.erase(0, ownPath.size() + 1);
        }
        if (beginsWith(text, '"' + ownPath + '"')) {
            text.erase(0, ownPath.size() + 2);
        }
    }
    const std::size_t firstNonSpace = text.find_first_not_of(' ');
    text.erase(0, firstNonSpace == std::string::npos ? text.size() : firstNonSpace);
    const std::vector<std::string> tokens = splitArguments(text, ' ');

    // The length test leaves out a bare pair of quotes, which would name no file.
    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
        // A single quoted argument is read as such; several quoted parts stay one path between
        // the outer quotes.
        std::size_t position = 0;
        const std::optional<std::string> path = takeValue(tokens, position);
        // For "C:/a" "b" takeValue stops after the first of two tokens, so the path becomes
        // everything between the outer quotes: C:/a" "b.
        openDatabase(path && position == tokens.size() ? *path : text.substr(1, text.size() - 2));
        return Scan::Launch;
    }

    // Every argument is read before any is applied, so that a refused one leaves no trace.
    for (std::size_t position = 0; position < tokens.size();) {
        const std::size_t start = position;
        if (!takeValue(tokens, position)) {
            showRefusedArgument(joined(tokens, start));
            return Scan::ArgumentRefused;
        }
    }
    std::size_t position = 0;
    // Cannot meet a refusal: known option names contain no quotes and fill one token each, so this
    // pass cuts the arguments exactly where the checking pass did. A missing value at the end
    // reads as empty text.
    const auto value = [&] { return takeValue(tokens, position).value_or(std::string()); };
    while (position < tokens.size()) {
        const std::string& token = tokens[position++];
        if (token == "--help" || token == "/?") {
            showUsage();
            // Options to the left have already been applied, but this result makes the caller stop
            // before anything is started.
            return Scan::UsageShown;
        } else if (token == "--new") {
            requestNewDatabase();
        } else if (token == "--open") {
            const std::string path = value();
            if (path.empty()) {
                requestNewDatabase();
            } else {
                openDatabase(path);
            }
        } else if (token == "--vant") {
            selectSettingsFile("vant.ini");
        } else if (token == "--tavesk") {
            selectSettingsFile("tavesk.ini");
        } else if (token == "--cloud-enabled") {
            enableCloud();
        } else if (token == "--debug") {
            enableDebug();
        } else if (token == "--language") {
            setLanguageByCode(value());
        } else if (token == "--auto-backup") {
            setAutoBackup(true);
        } else if (token == "--no-auto-backup") {
            setAutoBackup(false);
        } else if (token == "--skip-maintenance") {
            setSkipMaintenance(true);
        } else if (token == "--no-skip-maintenance") {
            setSkipMaintenance(false);
        } else if (token == "--startup-activity") {
            setStartupActivity(value());
        } else if (token == "--quellbox") {
            switchToQuellbox();
        } else {
            // An unknown argument is passed over whole: option names quoted inside it stay text.
            --position;
            value();
        }
    }
    return Scan::Launch;
}

}  // namespace tavesk
