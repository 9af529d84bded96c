// The reference host: a stand-in for the host application that loads the web control's plug-in
// and places one control on a form, as the host application does.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "HostCommandLine.h"
#include "HostSession.h"
#include "HostSettings.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavesk"));
    QApplication::setApplicationName(QStringLiteral("tavesk"));
    QApplication::setApplicationVersion(QStringLiteral(TAVESK_VERSION));

    refhost::HostCommandLine commandLine;
    refhost::HostSettings settings;
    QString error = commandLine.parse(QApplication::arguments());
    if (error.isEmpty() && commandLine.helpAsked()) {
        std::fputs(commandLine.helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (error.isEmpty() && commandLine.versionAsked()) {
        std::printf("tavesk %s\n", TAVESK_VERSION);
        return 0;
    }
    if (error.isEmpty())
        error = refhost::loadSettings(commandLine, QDir::currentPath(), settings);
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
