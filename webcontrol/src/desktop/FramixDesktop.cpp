// Folders, environment, language, folder choice and opening URLs for the page's script.
#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include "Framix.h"
#include "desktop/EnvironmentValues.h"
#include "desktop/SecretValues.h"
#include "desktop/StorageLocations.h"
#include "desktop/TaveskUrl.h"
#include "files/PathCheck.h"
#include "kadrocore/kadro.h"

QString Framix::storageLocation(QString qs_storage_location_name)
{
    const framix::desktop::LocationSources sources{
        [this](const QString& name) { return environmentValue(name); },
        [](QStandardPaths::StandardLocation kind) {
            return QStandardPaths::writableLocation(kind);
        }};
    const QString result = framix::desktop::finishedLocation(
        framix::desktop::rawLocation(qs_storage_location_name, sources));
    qDebug("fmx::storageLocation(%s):[%s]", qs_storage_location_name.toUtf8().constData(),
           result.toUtf8().constData());
    return result;
}

QString Framix::environmentValue(QString qs_environment_variable_name)
{
    const QString value = framix::desktop::readEnvironmentValue(qs_environment_variable_name);
    // Proxy passwords and tokens must not end up in logs; the script still gets the real value.
    qDebug(
        "fmx::environmentValue(%s):[%s]", qs_environment_variable_name.toUtf8().constData(),
        framix::desktop::loggableValue(qs_environment_variable_name, value).toUtf8().constData());
    return value;
}

QString Framix::currentLanguage()
{
    const kadro::String language = kadro::Option(kadro::String("ISO_Language")).toString();
    loadFinished();
    return QString::fromUtf8(language.data());
}

QString Framix::getDirectory(QString qsTitle, QString qsFilename)
{
    // The file system would read the folder's name only up to the zero byte.
    if (qsFilename.contains(QChar(0)))
        return QString();
    const QString chosen = QFileDialog::getExistingDirectory(
        nullptr, qsTitle, qsFilename, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // The user's choice grants the page this folder for the rest of the run, where the host's
    // grants name "picked".
    if (!chosen.isEmpty() && !pickedFolders_.contains(chosen))
        pickedFolders_ << chosen;
    return chosen;
}

QString Framix::openUrlInBrowser(QString qsurl)
{
    QUrl url(qsurl, QUrl::TolerantMode);
    if (url.scheme() == QLatin1String("tavesk")) {
        const framix::desktop::UserFolders folders{
            storageLocation(QStringLiteral("DocumentsLocation")),
            storageLocation(QStringLiteral("PicturesLocation")),
            storageLocation(QStringLiteral("PublicationsLocation"))};
        url = framix::desktop::taveskFileUrl(url, folders);
        // What the link names is handed to another program to read: it must lie in a folder the
        // host lets its pages read. The bare root of a link naming no folder opens nothing.
        const QString local = url.toLocalFile();
        if (local != QLatin1String("/") &&
            checkedPath("openUrlInBrowser", local, framix::files::Access::Read).path.isEmpty())
            return QStringLiteral("{\"error\":\"url cannot be opened\"}");
    }
    if (QDesktopServices::openUrl(url))
        return QStringLiteral("{}");
    return QStringLiteral("{\"error\":\"url cannot be opened\"}");
}
