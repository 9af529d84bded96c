#include "ClientPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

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
    for (const QString& name : demo.entryList(QDir::Files)) {
        if (!copyFile(demo.filePath(name), jsFolder + QStringLiteral("/demo/") + name))
            return false;
    }
    return true;
}
