// Which folder a location name stands for, with the user's environment overrides.
#pragma once

#include <QStandardPaths>
#include <QString>
#include <functional>

namespace framix::desktop {

struct LocationSources
{
    // Value of an environment variable; empty when unset.
    std::function<QString(const QString& name)> environment;
    // The platform's writable standard folder of a kind.
    std::function<QString(QStandardPaths::StandardLocation kind)> standardFolder;
};

// The folder a location name stands for before it is made canonical. Names are matched exactly;
// an unknown name gives the desktop folder.
QString rawLocation(const QString& name, const LocationSources& sources);

// An existing directory becomes its canonical path; anything else stays as it is. Backslashes
// become forward slashes either way.
QString finishedLocation(const QString& raw);

}  // namespace framix::desktop
