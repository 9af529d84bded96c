// Creation, publishing to the script, page loading and readiness, host messages and data refresh.
#include <QDir>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>

#include "BridgeObject.h"
#include "Framix.h"
#include "RequestEntry.h"
#include "WebKitView.h"
#include "core/PageLocation.h"
#include "kadrocore/kadro.h"

Framix::Framix(UserControlHandle* handle, QWidget* parent, const QByteArray& pageName)
    : QObject(parent), UserControl(handle), pageName(pageName)
{
    debug = qEnvironmentVariableIsSet("FMX_DEBUG");
    bridge_ = new BridgeObject(this);
    requestEntry_ = new RequestEntry(this);
    view = new WebKitView(parent, this);
    view->initializeActions();
    // Qt::WA_NoBackground is the deprecated name of this attribute.
    view->setAttribute(Qt::WA_OpaquePaintEvent, false);
    view->setAttribute(Qt::WA_AcceptTouchEvents, false);
    connect(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &Framix::setup);
}

Framix::~Framix()
{
    if (view)
        view->closeSubWindows();
}

QWidget* Framix::widget()
{
    return view;
}

void Framix::setup()
{
    if (!view)
        return;
    QWebFrame* frame = view->page()->mainFrame();
    // Only the application's own pages get the bridge: a remote document reached by a link or a
    // script navigation must not reach the host database, the transfers or the clipboard.
    if (!frame->url().isLocalFile()) {
        if (debug)
            qDebug("[dbg] Framix::setup: fmx withheld from %s",
                   frame->url().toString().toUtf8().constData());
        return;
    }
    frame->addToJavaScriptWindowObject(QStringLiteral("fmx"), bridge_, QWebFrame::QtOwnership);
    // "fmx" becomes a plain object that holds the bridge's members, each under its signature (the
    // names a loop over the bridge sees) and its name alone, with the request members taken from
    // the small entry object. The engine's methods live only as long as the wrapper they came
    // from, so "fmx" also keeps both wrappers, under a key no name reaches. The entry is published
    // under a passing name, taken and removed before any script of the page runs. Where scripts
    // cannot run, "fmx" stays the bridge.
    frame->addToJavaScriptWindowObject(QStringLiteral("fmxRequestEntry"), requestEntry_,
                                       QWebFrame::QtOwnership);
    frame->evaluateJavaScript(QStringLiteral(
        "(function (bridge, entry) {"
        " var fmx = {};"
        " for (var signature in bridge) {"
        "  var name = signature.substring(0, signature.indexOf('('));"
        "  var owner = signature in entry ? entry : bridge;"
        "  Object.defineProperty(fmx, signature, { value: owner[signature], enumerable: true });"
        "  Object.defineProperty(fmx, name, { value: owner[name] });"
        " }"
        " Object.defineProperty(fmx, Symbol('wrappers'), { value: [bridge, entry] });"
        " window.fmx = fmx;"
        "})(window.fmx, window.fmxRequestEntry);"
        "delete window.fmxRequestEntry;"));
}

void Framix::load()
{
    const kadro::String dataRootDir = kadro::Option(kadro::String("datarootdir")).toString();
    const QString path =
        framix::core::pageFilePath(QDir::currentPath(), QByteArray(dataRootDir.data()), pageName);
    if (view)
        view->load(QUrl::fromLocalFile(path));
    if (debug)
        qDebug("[dbg] Framix::load: %s", path.toUtf8().constData());
}

void Framix::loadFinished()
{
    for (const QByteArray& text : qAsConst(pendingHostMessages)) {
        if (debug)
            qDebug("[dbg] Framix::ctx-message: <<%s", text.constData());
        deferControlMessage(QString::fromUtf8(text));
    }
    pendingHostMessages.clear();
    pageLoaded = true;
}

void Framix::message(const char* text)
{
    const QByteArray bytes(text);
    if (!pageLoaded) {
        if (pendingHostMessages.contains(bytes))
            return;
        pendingHostMessages.append(bytes);
        if (debug)
            qDebug("[dbg] ctx-message(%s): >>%s", pageName.constData(), bytes.constData());
        return;
    }
    if (debug)
        qDebug("[dbg] ctx-message(%s): %s", pageName.constData(), bytes.constData());
    deferControlMessage(QString::fromUtf8(bytes));
}

void Framix::fillData()
{
    UserControlHandle* controlHandle = handle();
    kadro::Property* bound = controlHandle ? controlHandle->property() : nullptr;
    if (!bound)
        return;
    if (!pageLoaded)
        load();
    initialPath = QByteArray(bound->hierarchyPath().data());
    deferResetData();
}

void Framix::syncronizeData(bool)
{
    deferResetData();
}
