/*
 * Fills a HostSettings from the settings file first and the command line second, so that the
 * command line has the last word. Every step reports failure as a text and success as an empty
 * string, and the first failure ends the loading. The overload that takes raw arguments parses
 * them and passes the result to the other one. A failed load can leave settings partly changed, so
 * callers should use them only after an empty result.
 */
#include "HostSettings.h"

#include <QDir>
#include <QFile>

#include "HostCommandLine.h"
#include "IniFile.h"

namespace refhost {

bool parseMilliseconds(const QString& text, int& result)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt() clears ok for text that is no whole number and for one outside the range of int. A
    // negative number such as "-5" converts, so it needs its own test.
    if (!ok || value < 0)
        return false;
    result = value;
    return true;
}

QString applySettingsText(const QString& text, HostSettings& settings)
{
    QList<int> badLines;
    const QList<IniEntry> entries = parseIni(text, &badLines);
    // Malformed lines are reported before any entry is applied. A bad value found in the loop
    // below, however, leaves the entries before it in settings.
    if (!badLines.isEmpty())
        return QStringLiteral("settings file line %1 is not KEY=VALUE").arg(badLines.first());
    for (const IniEntry& entry : entries) {
        if (entry.section == QLatin1String("options")) {
            settings.options.append({entry.key, entry.value});
        } else if (entry.section == QLatin1String("host")) {
            if (entry.key == QLatin1String("page")) {
                settings.page = entry.value;
            } else if (entry.key == QLatin1String("message")) {
                settings.messages.append(entry.value);
            } else if (entry.key == QLatin1String("screenshot")) {
                settings.screenshot = entry.value;
            } else if (entry.key == QLatin1String("dev")) {
                // Without this check any other spelling, such as "True" or "1", would silently
                // count as false.
                if (entry.value != QLatin1String("true") && entry.value != QLatin1String("false"))
                    return QStringLiteral("dev \"%1\" is not true or false").arg(entry.value);
                settings.dev = entry.value == QLatin1String("true");
            } else if (entry.key == QLatin1String("exit_after")) {
                if (!parseMilliseconds(entry.value, settings.exitAfterMs))
                    return QStringLiteral("exit_after \"%1\" is not a number of milliseconds")
                        .arg(entry.value);
            } else {
                return QStringLiteral("unknown setting \"%1\" in [host]").arg(entry.key);
            }
        } else {
            // Keys above the first section header end up here too, as their section is empty: the
            // text is then "unknown section []".
            return QStringLiteral("unknown section [%1]").arg(entry.section);
        }
    }
    return QString();
}

QString loadSettings(const HostCommandLine& commandLine, const QString& folder,
                     HostSettings& settings)
{
    // A bad option is reported before the settings file is read.
    HostSettings scratch;
    // This is a trial run for its error only; what it puts in scratch is dropped.
    const QString error = commandLine.applyTo(scratch);
    if (!error.isEmpty())
        return error;

    const QString settingsFile = commandLine.settingsFile();
    if (!settingsFile.isEmpty()) {
        // filePath() returns an absolute name unchanged and puts folder before a relative one.
        QFile file(QDir(folder).filePath(settingsFile));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read %1").arg(file.fileName());
            const QString fileError =
                applySettingsText(QString::fromUtf8(file.readAll()), settings);
            // arg() with two texts fills both places in one pass, so a "%2" in the file's name is
            // not replaced.
            if (!fileError.isEmpty())
                return QStringLiteral("%1: %2").arg(settingsFile, fileError);
        }
    }
    // Page, screenshot and time limit replace the file's values, while options and messages are
    // added after the file's.
    return commandLine.applyTo(settings);
}

QString loadSettings(const QStringList& arguments, const QString& folder, HostSettings& settings)
{
    HostCommandLine commandLine;
    // The parser skips the first entry as the program's name, so one is put in front; otherwise
    // the first real argument would be lost.
    const QString error = commandLine.parse(QStringList{QStringLiteral("tavesk")} + arguments);
    return error.isEmpty() ? loadSettings(commandLine, folder, settings) : error;
}

QString usageText()
{
    return QStringLiteral(
        "usage: tavesk [SETTINGS.ini] [--page NAME] [--option NAME=VALUE]... [--message TEXT]...\n"
        "              [--exit-after MS] [--screenshot FILE.png] [--dev] [--help] [--version]");
}

}  // namespace refhost
