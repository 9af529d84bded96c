// Times host round trips through fmx.ajax against a bare invokable echo published the same way
// (the floor), in the same process and taking turns, then checks that a burst of deferred results
// reaches the script in order and leaves no memory behind once delivered.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <valgrind/callgrind.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include "BenchFigures.h"
#include "Framix.h"
#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"
#include "request/RequestParsing.h"

namespace {

const char* const reply = "{\"id\":7,\"name\":\"x\",\"mode\":\"y\"}";

// The engine's floor: an invokable with the same arguments and result as ajax, doing nothing.
class Echo : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QString echo(QString qsajax_type, QString qsurl, QString qsdata,
                             QString qsdata_type)
    {
        Q_UNUSED(qsajax_type);
        Q_UNUSED(qsurl);
        Q_UNUSED(qsdata);
        Q_UNUSED(qsdata_type);
        return QString::fromLatin1(reply);
    }
};

// The same echo on an object with 49 script members: the engine looks a method up by scanning
// every member of the called object on each call, which is what fmx's request members are kept
// apart from the bridge's other members for.
class PaddedEcho : public Echo
{
    Q_OBJECT

public:
    Q_INVOKABLE void pad00() {}
    Q_INVOKABLE void pad01() {}
    Q_INVOKABLE void pad02() {}
    Q_INVOKABLE void pad03() {}
    Q_INVOKABLE void pad04() {}
    Q_INVOKABLE void pad05() {}
    Q_INVOKABLE void pad06() {}
    Q_INVOKABLE void pad07() {}
    Q_INVOKABLE void pad08() {}
    Q_INVOKABLE void pad09() {}
    Q_INVOKABLE void pad10() {}
    Q_INVOKABLE void pad11() {}
    Q_INVOKABLE void pad12() {}
    Q_INVOKABLE void pad13() {}
    Q_INVOKABLE void pad14() {}
    Q_INVOKABLE void pad15() {}
    Q_INVOKABLE void pad16() {}
    Q_INVOKABLE void pad17() {}
    Q_INVOKABLE void pad18() {}
    Q_INVOKABLE void pad19() {}
    Q_INVOKABLE void pad20() {}
    Q_INVOKABLE void pad21() {}
    Q_INVOKABLE void pad22() {}
    Q_INVOKABLE void pad23() {}
    Q_INVOKABLE void pad24() {}
    Q_INVOKABLE void pad25() {}
    Q_INVOKABLE void pad26() {}
    Q_INVOKABLE void pad27() {}
    Q_INVOKABLE void pad28() {}
    Q_INVOKABLE void pad29() {}
    Q_INVOKABLE void pad30() {}
    Q_INVOKABLE void pad31() {}
    Q_INVOKABLE void pad32() {}
    Q_INVOKABLE void pad33() {}
    Q_INVOKABLE void pad34() {}
    Q_INVOKABLE void pad35() {}
    Q_INVOKABLE void pad36() {}
    Q_INVOKABLE void pad37() {}
    Q_INVOKABLE void pad38() {}
    Q_INVOKABLE void pad39() {}
    Q_INVOKABLE void pad40() {}
    Q_INVOKABLE void pad41() {}
    Q_INVOKABLE void pad42() {}
    Q_INVOKABLE void pad43() {}
    Q_INVOKABLE void pad44() {}
    Q_INVOKABLE void pad45() {}
    Q_INVOKABLE void pad46() {}
    Q_INVOKABLE void pad47() {}
};

const char page[] =
    "<!DOCTYPE html><html><head><script>\n"
    "var url = '/app/Echo/get/id/7/name/x/mode/y';\n"
    "function viaFmx(n) { var r; for (var i = 0; i < n; i++) r = fmx.ajax('GET', url, '', '');"
    " return r; }\n"
    "function viaEcho(n) { var r; for (var i = 0; i < n; i++) r = echo.echo('GET', url, '', '');"
    " return r; }\n"
    "function viaPadded(n) { var r; for (var i = 0; i < n; i++) r = padded.echo('GET', url, '', "
    "'');"
    " return r; }\n"
    "var received = 0, inOrder = true;\n"
    "fmx.controlMessage.connect(function(text) {\n"
    "  if (text !== String(received)) inOrder = false;\n"
    "  received++;\n"
    "});\n"
    "</script></head><body>bench</body></html>";

long residentKilobytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

// Milliseconds for n calls of the script function.
qint64 timeCalls(QWebFrame* frame, const char* function, int n, bool& correct)
{
    QElapsedTimer timer;
    timer.start();
    const QVariant result =
        frame->evaluateJavaScript(QStringLiteral("%1(%2)").arg(function).arg(n));
    const qint64 elapsed = timer.elapsed();
    correct = correct && result.toString() == QLatin1String(reply);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    // --count N: N calls of each variant for callgrind, nothing else.
    const bool countOnly = argc > 2 && std::strcmp(argv[1], "--count") == 0;
    const int calls = countOnly ? std::atoi(argv[2]) : smoke ? 2000 : 100000;
    const int messages = smoke ? 5000 : 100000;
    const int rounds = smoke ? 1 : 11;

    QTemporaryDir dataRoot;
    QDir().mkpath(dataRoot.path() + QStringLiteral("/tavesk/js"));
    QFile pageFile(dataRoot.path() + QStringLiteral("/tavesk/js/bench.html"));
    if (!pageFile.open(QIODevice::WriteOnly) || pageFile.write(page) < 0)
        return 2;
    pageFile.close();
    kadro::Option::set("datarootdir", dataRoot.path().toUtf8().constData());
    kadro::Property::registerHandler(
        "Echo::*", [](kadro::Property&, const kadro::String&) { return kadro::String(reply); });

    QWidget form;
    kadro::Property property = kadro::Property::bound("Library/Documents(3)");
    property.setInstance(42);
    UserControlHandle handle;
    handle.setProperty(&property);
    UserControl* control = createControl(&handle, &form, "bench.html");
    auto* view = qobject_cast<QWebView*>(control->widget());
    QWebFrame* frame = view->page()->mainFrame();
    Echo echo;
    PaddedEcho padded;
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, &echo, [&] {
        frame->addToJavaScriptWindowObject(QStringLiteral("echo"), &echo);
        frame->addToJavaScriptWindowObject(QStringLiteral("padded"), &padded);
    });
    QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
    control->fillData();
    // Generous: under callgrind on a loaded machine the page takes its time.
    if (!loaded.wait(120000))
        return 2;
    frame->evaluateJavaScript(QStringLiteral("fmx.loadFinished()"));
    QApplication::processEvents();

    bool correct = true;
    const char* const variants[] = {"viaFmx", "viaEcho", "viaPadded"};
    for (const char* variant : variants)
        timeCalls(frame, variant, 1000, correct);  // warm-up
    if (countOnly) {
        // Each variant's calls alone, in a dump of their own, for instruction counts under
        // callgrind (count-instructions.sh); without callgrind the requests do nothing.
        for (const char* variant : variants) {
            CALLGRIND_ZERO_STATS;
            CALLGRIND_TOGGLE_COLLECT;
            timeCalls(frame, variant, calls, correct);
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(variant);
        }
        delete control;
        return correct ? 0 : 1;
    }
    // The three variants take turns, so that load from elsewhere on the machine hits them alike;
    // each round gives a ratio to the floor measured next to it, and the median of those is the
    // figure.
    QVector<qint64> times[3];
    QVector<double> ratios;
    QVector<double> paddedRatios;
    for (int round = 0; round < rounds; ++round) {
        qint64 elapsed[3];
        for (int v = 0; v < 3; ++v) {
            elapsed[v] = timeCalls(frame, variants[v], calls, correct);
            times[v] << elapsed[v];
        }
        ratios << double(elapsed[0]) / double(std::max<qint64>(elapsed[1], 1));
        paddedRatios << double(elapsed[0]) / double(std::max<qint64>(elapsed[2], 1));
    }
    const double ratio = median(ratios);
    // Where the time goes: the control's own work without the engine, and of that the request
    // parsing alone.
    QElapsedTimer part;
    part.start();
    auto* fmx = dynamic_cast<Framix*>(control);
    for (int i = 0; i < calls; ++i) {
        correct = correct && fmx->ajax(QStringLiteral("GET"),
                                       QStringLiteral("/app/Echo/get/id/7/name/x/mode/y"),
                                       QString(), QString()) == QLatin1String(reply);
    }
    const qint64 directTime = part.elapsed();
    const QByteArray url("/app/Echo/get/id/7/name/x/mode/y");
    part.restart();
    for (int i = 0; i < calls; ++i) {
        QByteArray controller;
        QByteArray action;
        QByteArray body;
        framix::request::ParameterMap parameters;
        framix::request::parseUrl(url, controller, action, parameters);
        framix::request::parseData(QByteArray(), parameters, body);
        framix::request::hostParameterText(parameters, body);
    }
    const qint64 parseTime = part.elapsed();
    std::printf(
        "without the engine: %d ajax calls from C++ %lld ms, of which request parsing "
        "and the host parameter text %lld ms\n",
        calls, static_cast<long long>(directTime), static_cast<long long>(parseTime));
    std::printf(
        "round trips, %d calls in each of %d rounds taking turns, median ms: fmx.ajax %lld, bare "
        "echo (the floor) %lld, echo on an object with as many members as fmx %lld\n",
        calls, rounds, static_cast<long long>(median(times[0])),
        static_cast<long long>(median(times[1])), static_cast<long long>(median(times[2])));
    std::printf(
        "median of the rounds' ratios: fmx.ajax to the floor %.2f (target at most 1.30), to the "
        "large echo %.2f\n",
        ratio, median(paddedRatios));
    // Deferred delivery: bursts of host messages, each delivered in order; memory measured once
    // each burst has been delivered.
    bool inOrder = true;
    QList<long> afterBursts;
    const long before = residentKilobytes();
    for (int burst = 0; burst < 3; ++burst) {
        frame->evaluateJavaScript(QStringLiteral("received = 0; inOrder = true"));
        for (int i = 0; i < messages; ++i)
            control->message(QByteArray::number(i).constData());
        QElapsedTimer waiting;
        waiting.start();
        while (frame->evaluateJavaScript(QStringLiteral("received")).toInt() < messages &&
               waiting.elapsed() < 60000)
            QApplication::processEvents();
        inOrder = inOrder &&
                  frame->evaluateJavaScript(QStringLiteral("received")).toInt() == messages &&
                  frame->evaluateJavaScript(QStringLiteral("inOrder")).toBool();
        afterBursts << residentKilobytes();
    }
    const long growth = afterBursts.last() - afterBursts.first();
    std::printf(
        "deferred delivery: 3 bursts of %d results, in order: %s; resident memory "
        "before %ld kB, after each burst %ld / %ld / %ld kB, growth from the first "
        "to the last %ld kB\n",
        messages, inOrder ? "yes" : "no", before, afterBursts[0], afterBursts[1], afterBursts[2],
        growth);

    delete control;
    // Timing is reported, not judged. The smoke run checks correctness and order only: its bursts
    // are too small for the script engine's collector to have run.
    bool ok = correct && inOrder;
    if (!smoke)
        ok = ok && growth < 4096;
    if (!correct)
        std::printf("a call returned an unexpected result\n");
    return ok ? 0 : 1;
}

#include "FramixBench.moc"
