// The reference host: a stand-in for the host application that loads the web control's plug-in
// and places one control on a form, as the host application does.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "HostSession.h"
#include "HostSettings.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavesk"));
    QApplication::setApplicationName(QStringLiteral("tavesk"));

    refhost::HostSettings settings;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const QString error = refhost::loadSettings(arguments, QDir::currentPath(), settings);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tavesk: %s\n%s\n", error.toUtf8().constData(),
                     refhost::usageText().toUtf8().constData());
        return 2;
    }
    // People and the main job reach a host started by the launcher through its environment.
    const QString screenshot = qEnvironmentVariable("TAVESK_HOST_SCREENSHOT");
    if (!screenshot.isEmpty())
        settings.screenshot = screenshot;

    refhost::HostSession session(settings);
    if (!session.start())
        return 1;
    return QApplication::exec();
}
