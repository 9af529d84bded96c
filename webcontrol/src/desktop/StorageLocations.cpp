/*
 * Turns a location name into a folder path in two steps. rawLocation picks the folder, letting an
 * environment variable win over the platform's standard folder for some names, and
 * finishedLocation then tidies the path that came out. Environment and standard folders are
 * reached only through the two functions in LocationSources, so the caller decides where both come
 * from. No state is kept between calls.
 */
#include "desktop/StorageLocations.h"

#include <QDir>
#include <QFileInfo>

namespace framix::desktop {
namespace {

QString overriddenOr(const LocationSources& sources, const QString& variable,
                     const std::function<QString()>& fallback)
{
    // A variable set to an empty value counts as unset. The fallback runs only when it is needed.
    const QString value = sources.environment(variable);
    return value.isEmpty() ? fallback() : value;
}

}  // namespace

QString rawLocation(const QString& name, const LocationSources& sources)
{
    using Paths = QStandardPaths;
    // The kind is captured by value because the returned function outlives this parameter; sources
    // may be held by reference, as the fallback runs before rawLocation returns.
    const auto standard = [&](Paths::StandardLocation kind) {
        return [&sources, kind] { return sources.standardFolder(kind); };
    };

    if (name == QLatin1String("DocumentsLocation"))
        return overriddenOr(sources, QStringLiteral("TAVESK_DOCUMENTS_LOCATION"),
                            standard(Paths::DocumentsLocation));
    if (name == QLatin1String("PublicationsLocation"))
        return overriddenOr(sources, QStringLiteral("TAVESK_PUBLICATIONS_LOCATION"), [&sources] {
            return sources.standardFolder(Paths::DocumentsLocation) +
                   QStringLiteral("/publications");
        });
    if (name == QLatin1String("PicturesLocation"))
        return overriddenOr(sources, QStringLiteral("TAVESK_PICTURES_LOCATION"),
                            standard(Paths::PicturesLocation));
    // This name has no standard folder behind it: without the variable the result is empty, which
    // finishedLocation passes on as empty.
    if (name == QLatin1String("SettingsLocation"))
        return sources.environment(QStringLiteral("TAVESK_SETTINGS_LOCATION"));

    static const struct
    {
        const char* name;
        Paths::StandardLocation kind;
    } plainFolders[] = {
        {"DesktopLocation", Paths::DesktopLocation},
        {"FontsLocation", Paths::FontsLocation},
        {"ApplicationsLocation", Paths::ApplicationsLocation},
        {"MusicLocation", Paths::MusicLocation},
        {"MoviesLocation", Paths::MoviesLocation},
        {"TempLocation", Paths::TempLocation},
        {"HomeLocation", Paths::HomeLocation},
        {"DataLocation", Paths::DataLocation},
        {"CacheLocation", Paths::CacheLocation},
    };
    for (const auto& folder : plainFolders) {
        if (name == QLatin1String(folder.name))
            return sources.standardFolder(folder.kind);
    }
    return sources.standardFolder(Paths::DesktopLocation);
}

QString finishedLocation(const QString& raw)
{
    QString result = raw;
    if (!raw.isEmpty()) {
        const QFileInfo info(raw);
        // Only an existing directory has its links resolved; a folder yet to be created keeps the
        // spelling it was given.
        if (info.isDir()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                result = canonical;
        }
    }
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

}  // namespace framix::desktop
