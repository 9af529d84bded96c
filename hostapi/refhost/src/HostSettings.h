// What the reference host is asked to do: from its settings file, then its command line.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace refhost {

struct HostSettings
{
    // The page below the application's js folder.
    QString page = QStringLiteral("demo/index.html");
    // Host options in the order given; a later value of the same name wins.
    QList<QPair<QString, QString>> options;
    // Messages handed to the control right after it is created.
    QStringList messages;
    // End with status 124 after this many milliseconds; 0 for never.
    int exitAfterMs = 0;
    // Save a picture of the main window here once the page reports ready, then close.
    QString screenshot;
    // Developer mode: the page's console, script errors and failed loads on standard error, and
    // the inspector open.
    bool dev = false;
};

// Applies a settings file's text: [host] page, message (repeatable), exit_after, screenshot;
// [options] NAME=VALUE. Returns an error text for a bad line or value, else empty.
QString applySettingsText(const QString& text, HostSettings& settings);

class HostCommandLine;

// The settings file named on the command line (looked up in folder; a missing file means
// defaults), then the command line's options over it. Returns an error text, else empty.
QString loadSettings(const HostCommandLine& commandLine, const QString& folder,
                     HostSettings& settings);
// The same for the arguments after the program's name.
QString loadSettings(const QStringList& arguments, const QString& folder, HostSettings& settings);

// A count of milliseconds, 0 or more, into result; false, leaving result, for anything else.
bool parseMilliseconds(const QString& text, int& result);

// The text shown with an error in the command line.
QString usageText();

}  // namespace refhost
