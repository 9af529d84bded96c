/*
 * Hosts the page: the constructor applies the web settings and installs the page object,
 * initializeActions() ties keyboard shortcuts to the control, and load() checks a local file
 * before the engine gets it. The debug flag set in the constructor decides whether the reload and
 * inspect actions exist, so the actions must be created afterwards. The inspector window and its
 * content are held in two plain pointers that are set together in inspect() and cleared together
 * in stopInspect().
 */
#include "WebKitView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMimeData>
#include <QStandardPaths>
#include <QWebInspector>
#include <QWebSettings>

#include "Framix.h"
#include "WebKitPage.h"
#include "core/StandardError.h"
#include "request/DebugOutput.h"

namespace {

// Why a page file cannot be shown; empty when it can be read.
QString unreadablePageReason(const QString& path)
{
    const QFileInfo file(path);
    // The order matters for the wording: a missing file is also unreadable, and a folder may well
    // be readable.
    if (!file.exists())
        return QStringLiteral("there is no such file");
    if (file.isDir())
        return QStringLiteral("it is a folder");
    if (!file.isReadable())
        return QStringLiteral("it cannot be read");
    return QString();
}

}  // namespace

WebKitView::WebKitView(QWidget* parent, Framix* control) : QWebView(parent), control(control)
{
    // These are the settings of the whole process, so they also reach the other web views in the
    // host that do not override them.
    QWebSettings* settings = QWebSettings::globalSettings();
    if (qEnvironmentVariableIsSet("FMX_DEBUG")) {
        settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
        // The temporary folder is shared with every user: the page's storage goes into a folder
        // of this user's own there, and without one the page gets no storage.
        const QString storage = framix::request::privateWebStorageFolder(
            QStandardPaths::writableLocation(QStandardPaths::TempLocation));
        if (storage.isEmpty()) {
            qDebug("[dbg] WebKitView: no private folder for the page's storage");
        } else {
            settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
            settings->setLocalStoragePath(storage);
        }
        debug = true;
    }
    // Pages come from file URLs, and without this the engine would refuse their requests to remote
    // hosts.
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, true);
    // The page has to be in place before the constructor returns: the control then connects to the
    // main frame of page(), and a page swapped in later would not carry that connection.
    setPage(new WebKitPage(this));
    setFocusPolicy(Qt::WheelFocus);
    // This policy sends the request to contextMenuEvent(), whose empty body keeps the engine's
    // menu away.
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

WebKitView::~WebKitView() = default;

void WebKitView::initializeActions()
{
    auto add = [this](const QString& text, Qt::ShortcutContext context) {
        auto* action = new QAction(text, this);
        // Qt::WidgetShortcut fires only while the view itself has the focus,
        // Qt::WidgetWithChildrenShortcut also while a child widget has it.
        action->setShortcutContext(context);
        // A shortcut works only once its action belongs to a widget; being a child of the view,
        // the action is also deleted with it.
        addAction(action);
        return action;
    };
    // Takes the platform's first binding for the key; where the platform defines none, the action
    // ends up without a shortcut.
    const auto standard = [](QKeySequence::StandardKey key) { return QKeySequence(key); };
    const auto native = [](const char* text) {
        return QKeySequence(QString::fromLatin1(text), QKeySequence::NativeText);
    };

    if (debug) {
        QAction* reload = add(QStringLiteral("reload"), Qt::WidgetShortcut);
        reload->setShortcut(standard(QKeySequence::Refresh));
        connect(reload, &QAction::triggered, this, &WebKitView::refresh);

        QAction* inspectAction = add(QStringLiteral("inspect"), Qt::WidgetShortcut);
        inspectAction->setShortcuts(QKeySequence::keyBindings(QKeySequence::HelpContents));
        inspectAction->setShortcut(native("Shift+Ctrl+I"));
        connect(inspectAction, &QAction::triggered, this, &WebKitView::inspect);
    }

    struct ControlAction
    {
        const char* text;
        QKeySequence shortcut;
        Qt::ShortcutContext context;
        // Holds the text made by SLOT(), so a misspelt or renamed slot shows up only as a warning
        // at run time, not as a build error.
        const char* slot;
    };
    const ControlAction actions[] = {
        {"print", standard(QKeySequence::Print), Qt::WidgetShortcut, SLOT(print())},
        {"print pdf", native("Shift+Ctrl+P"), Qt::WidgetShortcut, SLOT(exportPDF())},
        {"zoom in", standard(QKeySequence::ZoomIn), Qt::WidgetWithChildrenShortcut, SLOT(zoomIn())},
        {"zoom out", standard(QKeySequence::ZoomOut), Qt::WidgetShortcut, SLOT(zoomOut())},
        {"zoom default", native("Ctrl+0"), Qt::WidgetShortcut, SLOT(zoomDefault())},
        {"fullscreen", standard(QKeySequence::FullScreen), Qt::WidgetWithChildrenShortcut,
         SLOT(toggleFullscreen())},
        {"Find", standard(QKeySequence::Find), Qt::WidgetShortcut,
         SLOT(findInDocumentKeyHandler())},
        {"FindNext", standard(QKeySequence::FindNext), Qt::WidgetShortcut,
         SLOT(findNextInDocumentKeyHandler())},
        {"FindPrev", standard(QKeySequence::FindPrevious), Qt::WidgetShortcut,
         SLOT(findPrevInDocumentKeyHandler())},
        {"Exit", standard(QKeySequence::Quit), Qt::WidgetWithChildrenShortcut,
         SLOT(quitApplication())},
    };
    for (const ControlAction& entry : actions) {
        QAction* action = add(QString::fromLatin1(entry.text), entry.context);
        action->setShortcut(entry.shortcut);
        // The receiver is the control, not the view. Qt drops the connection when the control is
        // destroyed, after which the action does nothing.
        connect(action, SIGNAL(triggered()), control, entry.slot);
    }
}

void WebKitView::load(const QUrl& url)
{
    // The web engine would show a blank page and say nothing: the author learns where the page
    // was looked for, in the view and on standard error, in every mode.
    const QString reason = url.isLocalFile() ? unreadablePageReason(url.toLocalFile()) : QString();
    // Only local files can have a reason; any other address goes straight to the engine.
    if (!reason.isEmpty()) {
        const QString path = url.toLocalFile();
        framix::core::writeStandardError(
            QStringLiteral("fmx: the page %1 cannot be loaded: %2\n").arg(path, reason).toUtf8());
        // The path may contain characters that mean something in HTML and is escaped; the reason
        // is one of the fixed texts above. Both go into a single arg() call, so a "%2" inside the
        // path is not taken for a placeholder.
        setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                               "<title>Page not loaded</title></head><body><h1>The page cannot be "
                               "shown</h1><p>%1: %2.</p><p>Pages are looked for in the js folder "
                               "below the folder the host runs in, or below "
                               "&lt;datarootdir&gt;/tavesk/ when the host sets the option "
                               "datarootdir.</p></body></html>")
                    .arg(path.toHtmlEscaped(), reason));
        return;
    }
    // The qualified name is needed: this method hides the base class's load(), and a plain call
    // would call itself without end.
    QWebView::load(url);
    if (inspectorWindow && inspector)
        inspector->setPage(page());
}

void WebKitView::closeSubWindows()
{
    // Closing also deletes the window, because inspect() sets Qt::WA_DeleteOnClose, and its
    // destroyed signal then clears the pointers.
    if (inspectorWindow)
        inspectorWindow->close();
}

void WebKitView::copySelection()
{
    // The clipboard takes ownership of this object, so it must not be deleted here. It carries
    // both forms, and the program pasting it picks the one it can use.
    auto* entry = new QMimeData;
    entry->setText(selectedText());
    entry->setHtml(selectedHtml());
    QApplication::clipboard()->setMimeData(entry, QClipboard::Clipboard);
}

void WebKitView::inspect()
{
    // A second call while the window is open creates nothing new and only attaches the inspector
    // to the current page.
    if (!inspectorWindow) {
        inspectorWindow = new QMainWindow(this);
        connect(inspectorWindow, &QObject::destroyed, this, &WebKitView::stopInspect);
        inspectorWindow->setAttribute(Qt::WA_DeleteOnClose);
        // As a child of the window the inspector dies with it, which is why stopInspect() resets
        // both pointers.
        inspector = new QWebInspector(inspectorWindow);
        inspector->setPage(page());
        inspectorWindow->setCentralWidget(inspector);
        inspectorWindow->resize(750, 500);
        inspectorWindow->setWindowFlags(inspectorWindow->windowFlags() | Qt::CustomizeWindowHint |
                                        Qt::WindowStaysOnTopHint);
        inspectorWindow->show();
    } else if (inspector) {
        inspector->setPage(page());
    }
}

void WebKitView::stopInspect()
{
    // Only forgets the pointers, as the window is already being destroyed; the next inspect() then
    // builds a new one.
    inspectorWindow = nullptr;
    inspector = nullptr;
}

void WebKitView::refresh()
{
    QWebSettings::clearIconDatabase();
    // Emptied first, so that the reload does not show old copies of scripts and style sheets
    // changed on disk.
    QWebSettings::clearMemoryCaches();
    if (!control)
        return;
    // fillData() cannot stand in for this call: it skips loading once the page has loaded, and
    // returns early when no property is bound.
    control->load();
    control->fillData();
}

// The event stays accepted, so it does not travel on to the parent widget either.
void WebKitView::contextMenuEvent(QContextMenuEvent*) {}
