/*
 * Copies the client script and the pages that use it from places fixed at build time into a given
 * js folder. Each install stops at the first copy that fails and returns false, leaving the files
 * copied before it in place.
 */
#include "ClientPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// QFile::copy neither makes folders nor overwrites, so the folder is made and an old target
// removed first. Only the copy's result counts, as the removal also fails when there was nothing
// to remove.
bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

}  // namespace

bool installClientPage(const QString& jsFolder, const QString& pageName)
{
    const QString pages = QStringLiteral(CLIENT_TEST_PAGES);
    return copyFile(QStringLiteral(CLIENT_SCRIPT), jsFolder + QStringLiteral("/fmx-client.js")) &&
           copyFile(pages + QStringLiteral("/client-tests.js"),
                    jsFolder + QStringLiteral("/client-tests.js")) &&
           copyFile(pages + QStringLiteral("/client-tests.html"), jsFolder + '/' + pageName);
}

bool installDemo(const QString& jsFolder)
{
    if (!copyFile(QStringLiteral(CLIENT_SCRIPT), jsFolder + QStringLiteral("/fmx-client.js")))
        return false;
    const QDir demo(QStringLiteral(DEMO_PAGES));
    // Takes the files directly in the folder; subfolders are not followed.
    for (const QString& name : demo.entryList(QDir::Files)) {
        if (!copyFile(demo.filePath(name), jsFolder + QStringLiteral("/demo/") + name))
            return false;
    }
    return true;
}

bool installTypedApp(const QString& jsFolder)
{
    // The declarations and tsconfig.json are taken from the client script's own folder.
    const QString kit = QFileInfo(QStringLiteral(CLIENT_SCRIPT)).absolutePath();
    for (const char* name : {"fmx-client.js", "fmx.d.ts", "tsconfig.json"}) {
        if (!copyFile(kit + '/' + name, jsFolder + '/' + name))
            return false;
    }
    const QDir app(QStringLiteral(TYPED_APP));
    for (const QString& name : app.entryList(QDir::Files)) {
        if (!copyFile(app.filePath(name), jsFolder + QStringLiteral("/typed/") + name))
            return false;
    }
    return true;
}
