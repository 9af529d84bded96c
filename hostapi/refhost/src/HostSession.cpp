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

HostSession::HostSession(HostSettings hostSettings) : settings_(std::move(hostSettings)) {}

HostSession::~HostSession()
{
    // The control goes first: its view is a child of the window's form.
    delete control_;
    window_.reset();
    kadro::Property::clearHandlers();
}

bool HostSession::start()
{
    for (const auto& option : settings_.options)
        kadro::Option::set(option.first.toUtf8().constData(), option.second.toUtf8().constData());

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    const QString database = dataFolder + QStringLiteral("/documents.sqlite");
    // The database is the host's own: no page may read or replace it, whatever else is granted.
    const QByteArray privatePaths = kadro::Option("pageprivatepaths").toString().data();
    kadro::Option::set(
        "pageprivatepaths",
        (privatePaths.isEmpty() ? database.toUtf8() : privatePaths + ';' + database.toUtf8())
            .constData());
    try {
        store_ = std::make_unique<DocumentStore>(database);
    } catch (const StoreError& error) {
        printError(QString::fromUtf8(error.what()));
        return false;
    }
    registerObjectModel(*store_);

    if (!plugin_.load(QCoreApplication::applicationDirPath())) {
        printError(plugin_.errorString());
        return false;
    }

    boundProperty_ = kadro::Property::bound("Tavesk.Archive(1).Documents");
    boundProperty_.setInstance(1);
    handle_.setProperty(&boundProperty_);
    handle_.setMessageReceiver([this](const std::string& text) { onControlMessage(text); });

    window_ = std::make_unique<HostWindow>();
    control_ = plugin_.create(&handle_, window_->documentsForm(), settings_.page.toUtf8());
    if (!control_) {
        printError(QStringLiteral("the plug-in created no control"));
        return false;
    }
    window_->embed(control_->widget());
    for (const QString& message : settings_.messages)
        control_->message(message.toUtf8().constData());

    connect(window_.get(), &HostWindow::refreshRequested, this, [this] { control_->fillData(); });
    connect(window_.get(), &HostWindow::newDocumentRequested, this,
            [this] { control_->message("new"); });
    connect(window_.get(), &HostWindow::greetingRequested, this,
            [this] { control_->message("greeting:Hello from the host"); });

    window_->show();
    window_->activateWindow();
    window_->raise();
    control_->fillData();
    if (settings_.dev) {
        printError(QStringLiteral("developer mode: the page's console and errors follow here"));
        // The view offers its inspector as a slot; the host knows the view only as a widget.
        QMetaObject::invokeMethod(control_->widget(), "inspect");
    }

    if (settings_.exitAfterMs > 0) {
        QTimer::singleShot(settings_.exitAfterMs, this, [] {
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
            control_->message(("state:" + window_->stateText()).toUtf8().constData());
        });
    } else if (message.startsWith(QLatin1String("ready:")) && !settings_.screenshot.isEmpty() &&
               !screenshotTaken_) {
        screenshotTaken_ = true;
        // Give the page a moment to paint what it has just rendered.
        QTimer::singleShot(800, this, [this] { saveScreenshot(); });
    }
}

void HostSession::saveScreenshot()
{
    const QString path = QDir::current().absoluteFilePath(settings_.screenshot);
    if (window_->grab().save(path, "PNG"))
        printLine(QStringLiteral("screenshot: ") + path);
    else
        printError(QStringLiteral("cannot save the screenshot to ") + path);
    QApplication::closeAllWindows();
}

}  // namespace refhost
