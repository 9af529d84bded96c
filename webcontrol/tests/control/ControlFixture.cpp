/*
 * Sets up a bound property, a handle and a parent widget for a control, and a page that records
 * the bridge's signals in a script array. No control exists after SetUp: a test calls
 * createControl and then usually fillAndWait, and only then can it use js, log or mainFrame, which
 * reach the page through fmx. Messages to the host collect in hostMessages. Apart from the
 * fixture, MessageCapture diverts Qt's log messages for as long as it lives.
 */
#include "ControlFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

// googletest finds these overloads through the argument's namespace, so they must stay in the
// global one, beside the Qt types.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (int i = 0; i < texts.size(); ++i) {
        *out << (i ? ", " : " ");
        PrintTo(texts[i], out);
    }
    *out << " }";
}

void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

// Qt takes a plain function as message handler, which cannot carry an object, so the state is
// shared by the whole file. Hence only one MessageCapture may live at a time.
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages << message;
}

}  // namespace

MessageCapture::MessageCapture()
{
    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList MessageCapture::messages() const
{
    return capturedMessages;
}

void ControlFixture::SetUp()
{
    ASSERT_TRUE(dataRoot.isValid());
    kadro::Option::set("datarootdir", dataRoot.path().toUtf8().constData());
    kadro::Option::unset("ISO_Language");
    property = kadro::Property::bound("Library/Documents(3)");
    property.setInstance(42);
    handle.setProperty(&property);
    handle.setMessageReceiver([this](const std::string& text) { hostMessages.push_back(text); });
    form = std::make_unique<QWidget>();
    form->resize(640, 480);
    writePage(QStringLiteral("page.html"), recordingPage());
}

void ControlFixture::TearDown()
{
    // The control goes before the form it was given as parent. Deleting null is harmless, so tests
    // that made no control end here too.
    delete control;
    control = nullptr;
    fmx = nullptr;
    form.reset();
    kadro::Property::clearHandlers();
    kadro::Option::unset("datarootdir");
    kadro::Option::unset("ISO_Language");
    drain();
}

QByteArray ControlFixture::recordingPage(const QByteArray& body)
{
    // An entry is the kind, a colon and the text, such as "error:timeout", or the kind alone when
    // the signal has no argument. Without the bridge, log stays empty but still exists.
    return QByteArrayLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>\n"
               "var log = [];\n"
               "function record(kind) {\n"
               "  return function(text) { log.push(arguments.length ? kind + ':' + text : kind); "
               "};\n"
               "}\n"
               "if (window.fmx) {\n"
               "  fmx.ajaxError.connect(record('error'));\n"
               "  fmx.ajaxSuccess.connect(record('success'));\n"
               "  fmx.controlMessage.connect(record('message'));\n"
               "  fmx.resetData.connect(function() { log.push('reset'); });\n"
               "}\n"
               "</script></head><body>") +
           body + QByteArrayLiteral("</body></html>");
}

QString ControlFixture::pageFolder() const
{
    return dataRoot.path() + QStringLiteral("/tavesk/js");
}

void ControlFixture::writePage(const QString& name, const QByteArray& html)
{
    const QString path = pageFolder() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(html);
}

Framix* ControlFixture::createControl(const QByteArray& pageName)
{
    // The leading colons pick the global factory over this member of the same name. The cast
    // leaves fmx null if the control is of another type.
    control = ::createControl(&handle, form.get(), pageName.constData());
    fmx = dynamic_cast<Framix*>(control);
    return fmx;
}

bool ControlFixture::waitForLoad(const std::function<void()>& start)
{
    QSignalSpy loaded(qobject_cast<QWebView*>(fmx->widget()), SIGNAL(loadFinished(bool)));
    start();
    // True means that loading ended within ten seconds, not that it succeeded, as the signal's own
    // flag is not looked at. Only a signal that arrives during this wait counts.
    return loaded.wait(10000);
}

bool ControlFixture::fillAndWait()
{
    return waitForLoad([this] { control->fillData(); });
}

QWebFrame* ControlFixture::mainFrame() const
{
    return qobject_cast<QWebView*>(fmx->widget())->page()->mainFrame();
}

QVariant ControlFixture::js(const QString& script)
{
    return mainFrame()->evaluateJavaScript(script);
}

QString ControlFixture::jsString(const QString& text)
{
    // A JSON document needs an array or object at the top, so the text is wrapped in an array and
    // the brackets are cut off. The quotes stay, so scripts insert the result without adding their
    // own.
    const QByteArray array = QJsonDocument(QJsonArray({text})).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QStringList ControlFixture::log()
{
    drain();
    return js(QStringLiteral("log")).toStringList();
}

void ControlFixture::drain()
{
    // Handling one event may post another, hence several rounds. None of them waits for events
    // still to come.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}
