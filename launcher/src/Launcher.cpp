/*
 * Gathers the program, directory, arguments and environment for the child, then starts it. launch
 * sets the language from the system locale before the command line is parsed, so a language option
 * can override it. The setters are called in command-line order and mostly overwrite earlier
 * values, which makes that order matter. run then changes directory, sets the environment and
 * starts the program, in that sequence.
 */
#include "Launcher.h"

#include "WindowsQuoting.h"

namespace tavesk {

namespace {

const char kLaunchFailureCaption[] = "Check Installation!";

}  // namespace

Launcher::Launcher(Platform& platform)
    : platform_(platform),
      program_("tavesk.exe"),
      programDir_("\\bin"),
      arguments_{"startup.ini"},
      debugMode_(false)
{
    // Makes YES the default, so the variable is set even when no backup option is given.
    setAutoBackup(true);
}

void Launcher::setAutoBackup(bool on)
{
    environment_["AUTO_BACKUP"] = on ? "YES" : "NO";
}

void Launcher::setSkipMaintenance(bool on)
{
    environment_["SKIP_MAINTENANCE"] = on ? "YES" : "NO";
}

void Launcher::enableCloud()
{
    environment_["CLOUD_ENABLED"] = "true";
}

void Launcher::enableDebug()
{
    program_ = "code.exe";
    environment_["FMX_DEBUG"] = "YES";
    environment_["FMX_DEBUG_CONSOLE"] = "YES";
    debugMode_ = true;
}

void Launcher::requestNewDatabase()
{
    environment_["open_tavesk_database"] = "true";
}

void Launcher::openDatabase(const std::string& path)
{
    // Resolved now, because run later changes the working directory and a relative path would then
    // point somewhere else.
    const std::string absolute = platform_.absolutePath(path);
    // Appears only if debug mode was switched on earlier on the command line.
    debugMessage("open: " + path + "@" + absolute, std::string());
    environment_["tavesk_database"] = absolute;
    environment_["tavesk_database_autostart"] = "true";
}

void Launcher::selectSettingsFile(const std::string& fileName)
{
    // Replaces the whole list, so the last settings file named wins.
    arguments_.assign(1, fileName);
}

void Launcher::setStartupActivity(const std::string& text)
{
    environment_["STARTUP_ACTIVITY"] = text;
}

void Launcher::switchToQuellbox()
{
    // Drops everything gathered so far, including the language and backup defaults. Options
    // further right can still add their variables, and debug mode stays as it was.
    environment_.clear();
    program_ = "node.exe";
    programDir_ = "\\bin\\quellbox";
    arguments_.assign(1, "app.js");
    environment_["NODE_ENV"] = "production";
}

void Launcher::setLanguageByLocale(unsigned long localeId)
{
    // English covers every id not listed below, including the 0 that setLanguageByCode passes for
    // "en".
    const char* word = "English";
    switch (localeId) {
        case 1031:
            word = "German";
            break;
        case 1036:
            word = "French";
            break;
        case 1045:
            word = "Polish";
            break;
        default:
            break;
    }
    environment_["DSC_Language"] = word;
    environment_["Language"] = word;
}

void Launcher::setLanguageByCode(const std::string& code)
{
    // An unknown code matches no branch and leaves the language chosen from the locale.
    if (code == "en") {
        setLanguageByLocale(0);
    } else if (code == "de") {
        setLanguageByLocale(1031);
    } else if (code == "fr") {
        setLanguageByLocale(1036);
    } else if (code == "pl") {
        setLanguageByLocale(1045);
    }
}

void Launcher::debugMessage(const std::string& text, const std::string& caption)
{
    if (!debugMode_) {
        return;
    }
    platform_.messageBox(text, caption.empty() ? std::string("debug") : caption);
}

void Launcher::failureBox(const std::string& subject, const std::string& problem,
                          const std::string& expectation, const std::string& consequence)
{
    platform_.messageBox("Sorry,\n" + subject + problem +
                             "\nPlease reinstall the software or contact your System "
                             "Admisistrator.\n" +
                             expectation + "\n" + consequence,
                         kLaunchFailureCaption);
}

int Launcher::run()
{
    const std::string ownPath = platform_.modulePath();
    const char separator = platform_.separator();
    const std::size_t cut = ownPath.rfind(separator);

    std::string relative = programDir_;
    for (char& c : relative) {
        // The directory is written with backslashes; where the platform's separator is '/', \bin
        // becomes /bin.
        if (c == '\\') {
            c = separator;
        }
    }
    // Without a directory in its own path the launcher cannot know where it was installed, and
    // the relative program directory would silently become one below the root.
    if (cut == std::string::npos || !platform_.changeDirectory(ownPath.substr(0, cut) + relative)) {
        failureBox(programDir_, " could not be found.",
                   "The installation is expected to have a directory",
                   "relative to this launcher, which cannot be found.");
        return 1;
    }

    for (const auto& [name, value] : environment_) {
        // Must come before the start, so that the child can inherit the variables.
        platform_.setEnvironment(name, value);
        debugMessage("env: " + name + "=" + value, std::string());
    }

    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    // The quoted line is built only for this debug box; the start below receives the separate
    // arguments.
    debugMessage("executing: [" + program_ + "] " + windowsCommandLine(argv), std::string());

    if (!platform_.startAndWait(program_, argv)) {
        failureBox(program_, " could not be started.",
                   "The installation is expected to have a wrapper/launcher in the bin/ directory",
                   "relative to this launcher, which cannot be found or executed.");
        return 1;
    }
    // Zero means that startAndWait returned true; no exit status of the child is passed on here.
    return 0;
}

int launch(Platform& platform)
{
    Launcher launcher(platform);
    const std::string commandLine = platform.commandLine();
    launcher.setLanguageByLocale(platform.defaultLocale());
    switch (launcher.parseCommandLine(commandLine)) {
        case Scan::Launch:
            return launcher.run();
        case Scan::UsageShown:
            return 0;
        case Scan::ArgumentRefused:
            // A refused argument ends with status 1, like a failed start, whereas showing the
            // usage counts as success.
            break;
    }
    return 1;
}

}  // namespace tavesk
