#include "HostSettings.h"

#include <QDir>
#include <QFile>

#include "IniFile.h"

namespace refhost {
namespace {

bool parseMilliseconds(const QString& text, int& result)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return false;
    result = value;
    return true;
}

QString addOption(const QString& assignment, HostSettings& settings)
{
    const int equals = assignment.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return QStringLiteral("option \"%1\" is not NAME=VALUE").arg(assignment);
    settings.options.append({assignment.left(equals), assignment.mid(equals + 1)});
    return QString();
}

}  // namespace

QString applySettingsText(const QString& text, HostSettings& settings)
{
    QList<int> badLines;
    const QList<IniEntry> entries = parseIni(text, &badLines);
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
            } else if (entry.key == QLatin1String("exit_after")) {
                if (!parseMilliseconds(entry.value, settings.exitAfterMs))
                    return QStringLiteral("exit_after \"%1\" is not a number of milliseconds")
                        .arg(entry.value);
            } else {
                return QStringLiteral("unknown setting \"%1\" in [host]").arg(entry.key);
            }
        } else {
            return QStringLiteral("unknown section [%1]").arg(entry.section);
        }
    }
    return QString();
}

QString applyArguments(const QStringList& arguments, HostSettings& settings, QString& settingsFile)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QLatin1String("--"))) {
            if (!settingsFile.isEmpty())
                return QStringLiteral("more than one settings file: \"%1\"").arg(argument);
            settingsFile = argument;
            continue;
        }
        if (i + 1 >= arguments.size())
            return QStringLiteral("%1 needs a value").arg(argument);
        const QString value = arguments.at(++i);
        if (argument == QLatin1String("--page")) {
            settings.page = value;
        } else if (argument == QLatin1String("--option")) {
            const QString error = addOption(value, settings);
            if (!error.isEmpty())
                return error;
        } else if (argument == QLatin1String("--message")) {
            settings.messages.append(value);
        } else if (argument == QLatin1String("--screenshot")) {
            settings.screenshot = value;
        } else if (argument == QLatin1String("--exit-after")) {
            if (!parseMilliseconds(value, settings.exitAfterMs))
                return QStringLiteral("--exit-after \"%1\" is not a number of milliseconds")
                    .arg(value);
        } else {
            return QStringLiteral("unknown option %1").arg(argument);
        }
    }
    return QString();
}

QString loadSettings(const QStringList& arguments, const QString& folder, HostSettings& settings)
{
    HostSettings scratch;
    QString settingsFile;
    const QString error = applyArguments(arguments, scratch, settingsFile);
    if (!error.isEmpty())
        return error;

    if (!settingsFile.isEmpty()) {
        QFile file(QDir(folder).filePath(settingsFile));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read %1").arg(file.fileName());
            const QString fileError =
                applySettingsText(QString::fromUtf8(file.readAll()), settings);
            if (!fileError.isEmpty())
                return QStringLiteral("%1: %2").arg(settingsFile, fileError);
        }
    }
    settingsFile.clear();
    return applyArguments(arguments, settings, settingsFile);
}

QString usageText()
{
    return QStringLiteral(
        "usage: tavesk [SETTINGS.ini] [--page NAME] [--option NAME=VALUE]... [--message TEXT]...\n"
        "              [--exit-after MS] [--screenshot FILE.png]");
}

}  // namespace refhost
