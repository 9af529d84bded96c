// The reference host's command line, read by QCommandLineParser: an optional settings file,
// --page NAME, --option NAME=VALUE and --message TEXT (both repeatable), --exit-after MS,
// --screenshot FILE, --dev, --help and --version.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "HostSettings.h"

namespace refhost {

class HostCommandLine
{
public:
    HostCommandLine();

    // Reads `arguments`, the program's name first. Returns an error text, else empty.
    QString parse(const QStringList& arguments);

    bool helpAsked() const { return parser_.isSet(help_); }
    bool versionAsked() const { return parser_.isSet(version_); }
    QString helpText() const { return parser_.helpText(); }
    // The settings file's name as given; empty when none was.
    QString settingsFile() const { return parser_.positionalArguments().value(0); }

    // Puts the options given over `settings`. Returns an error text for a bad value, else empty.
    QString applyTo(HostSettings& settings) const;

private:
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QCommandLineOption page_;
    QCommandLineOption option_;
    QCommandLineOption message_;
    QCommandLineOption exitAfter_;
    QCommandLineOption screenshot_;
    QCommandLineOption dev_;
};

}  // namespace refhost
