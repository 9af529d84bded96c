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
    QCoreApplication::setOrganizationName(QStringLiteral("Tavesk"));
    QCoreApplication::setApplicationName(QStringLiteral("tavesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVESK_VERSION));

    // Everything before the session needs no display: help, version and refusals work anywhere.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    refhost::HostCommandLine commandLine;
    refhost::HostSettings settings;
    QString error = commandLine.parse(arguments);
    if (error.isEmpty() && commandLine.helpAsked()) {
        // The help names the program as it was started, which the parser takes from the
        // application object.
        QCoreApplication named(argc, argv);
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
    // Named from where the host was started; the session runs in another folder.
    if (!settings.screenshot.isEmpty())
        settings.screenshot = QDir::current().absoluteFilePath(settings.screenshot);
    // The control reads its switches when it is made.
    if (settings.dev) {
        qputenv("FMX_DEBUG", "1");
        qputenv("FMX_DEBUG_CONSOLE", "1");
    }

    QApplication app(argc, argv);
    // The host runs in its own folder, as the launcher starts it: the control finds its pages in
    // js/ below it, wherever the host was started from.
    if (!QDir::setCurrent(QCoreApplication::applicationDirPath())) {
        std::fprintf(stderr, "tavesk: cannot enter %s\n",
                     QCoreApplication::applicationDirPath().toUtf8().constData());
        return 1;
    }
    refhost::HostSession session(settings);
    if (!session.start())
        return 1;
    return QApplication::exec();
}
