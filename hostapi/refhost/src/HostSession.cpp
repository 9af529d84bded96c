#include "HostSession.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "ObjectModel.h"
#include "OutputLine.h"

namespace refhost {
namespace {

// Exit status when --exit-after ends a run that was still going, as timeout(1) does.
constexpr int timedOutStatus = 124;

void printLine(const QString& text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString& text)
{
    std::fputs(("tavesk: " + text).toUtf8().append('\n').constData(), stderr);
}

}  // namespace

HostSession::HostSession(HostSettings hostSettings) : settings(std::move(hostSettings)) {}

HostSession::~HostSession()
{
    // The control goes first: its view is a child of the window's form.
    delete control;
    window.reset();
    kadro::Property::clearHandlers();
}

bool HostSession::start()
{
    for (const auto& option : settings.options)
        kadro::Option::set(option.first.toUtf8().constData(), option.second.toUtf8().constData());

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    try {
        store = std::make_unique<DocumentStore>(dataFolder + QStringLiteral("/documents.sqlite"));
    } catch (const StoreError& error) {
        printError(QString::fromUtf8(error.what()));
        return false;
    }
    registerObjectModel(*store);

    if (!plugin.load(QCoreApplication::applicationDirPath())) {
        printError(plugin.errorString());
        return false;
    }

    boundProperty = kadro::Property::bound("Tavesk.Archive(1).Documents");
    boundProperty.setInstance(1);
    handle.setProperty(&boundProperty);
    handle.setMessageReceiver([this](const std::string& text) { onControlMessage(text); });

    window = std::make_unique<HostWindow>();
    control = plugin.create(&handle, window->documentsForm(), settings.page.toUtf8());
    if (!control) {
        printError(QStringLiteral("the plug-in created no control"));
        return false;
    }
    window->embed(control->widget());
    for (const QString& message : settings.messages)
        control->message(message.toUtf8().constData());

    connect(window.get(), &HostWindow::refreshRequested, this, [this] { control->fillData(); });
    connect(window.get(), &HostWindow::newDocumentRequested, this,
            [this] { control->message("new"); });
    connect(window.get(), &HostWindow::greetingRequested, this,
            [this] { control->message("greeting:Hello from the host"); });

    window->show();
    window->activateWindow();
    window->raise();
    control->fillData();

    if (settings.exitAfterMs > 0) {
        QTimer::singleShot(settings.exitAfterMs, this, [] {
            printError(QStringLiteral("still running at the end of --exit-after, giving up"));
            QCoreApplication::exit(timedOutStatus);
        });
    }
    return true;
}

void HostSession::onControlMessage(const std::string& text)
{
    const QString message = QString::fromUtf8(text.c_str());
    printLine(messageLine(message));

    // A page may ask how the host's window looks (full screen, button bars); the answer comes
    // back as a host message once the request has returned.
    if (message.startsWith(QLatin1String("state:"))) {
        QTimer::singleShot(0, this, [this] {
            control->message(("state:" + window->stateText()).toUtf8().constData());
        });
    } else if (message.startsWith(QLatin1String("ready:")) && !settings.screenshot.isEmpty() &&
               !screenshotTaken) {
        screenshotTaken = true;
        // Give the page a moment to paint what it has just rendered.
        QTimer::singleShot(800, this, [this] { saveScreenshot(); });
    }
}

void HostSession::saveScreenshot()
{
    const QString path = QDir::current().absoluteFilePath(settings.screenshot);
    if (window->grab().save(path, "PNG"))
        printLine(QStringLiteral("screenshot: ") + path);
    else
        printError(QStringLiteral("cannot save the screenshot to ") + path);
    QApplication::closeAllWindows();
}

}  // namespace refhost
