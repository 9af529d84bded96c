#include "Launcher.h"

namespace tavesk {

namespace {

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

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
    "TODO: add more parameters";

}  // namespace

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

std::string takeValue(const std::vector<std::string>& tokens, std::size_t& position)
{
    std::string value;
    bool quoted = false;
    while (position < tokens.size()) {
        const std::string& token = tokens[position++];
        if (token.empty()) {
            break;
        }
        const bool longer = token.size() > 1;
        const bool opens = token.front() == '"';
        const bool closes = token.back() == '"';
        if (opens && longer && !closes) {
            value = token.substr(1);
            quoted = true;
            continue;
        }
        if (opens && closes && longer) {
            value = token.substr(1, token.size() - 2);
            break;
        }
        if (quoted && closes) {
            value += ' ';
            value.append(token, 0, token.size() - 1);
            break;
        }
        if (quoted) {
            value += ' ';
            value += token;
            continue;
        }
        value += token;
        break;
    }
    return value;
}

void Launcher::showUsage()
{
    platform_.messageBox(kUsage, "Tavesk Executable Usage");
}

bool Launcher::parseCommandLine(const std::string& commandLine)
{
    std::string text = commandLine;
    const std::string ownPath = platform_.modulePath();
    // An unknown own path must not make the first character of the arguments disappear.
    if (!ownPath.empty()) {
        if (beginsWith(text, ownPath)) {
            text.erase(0, ownPath.size() + 1);
        }
        if (beginsWith(text, '"' + ownPath + '"')) {
            text.erase(0, ownPath.size() + 2);
        }
    }
    const std::size_t firstNonSpace = text.find_first_not_of(' ');
    text.erase(0, firstNonSpace == std::string::npos ? text.size() : firstNonSpace);

    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
        openDatabase(text.substr(1, text.size() - 2));
        return true;
    }

    const std::vector<std::string> tokens = splitArguments(text, ' ');
    std::size_t position = 0;
    while (position < tokens.size()) {
        const std::string& token = tokens[position++];
        if (token == "--help" || token == "/?") {
            showUsage();
            return false;
        } else if (token == "--new") {
            requestNewDatabase();
        } else if (token == "--open") {
            const std::string path = takeValue(tokens, position);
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
            setLanguageByCode(takeValue(tokens, position));
        } else if (token == "--auto-backup") {
            setAutoBackup(true);
        } else if (token == "--no-auto-backup") {
            setAutoBackup(false);
        } else if (token == "--skip-maintenance") {
            setSkipMaintenance(true);
        } else if (token == "--no-skip-maintenance") {
            setSkipMaintenance(false);
        } else if (token == "--startup-activity") {
            setStartupActivity(takeValue(tokens, position));
        } else if (token == "--quellbox") {
            switchToQuellbox();
        }
    }
    return true;
}

}  // namespace tavesk
