// Start-up time and idle memory of the demo application, started through the launcher as a user
// starts it, against a bare web view showing a static local page (framix_bare_view). The two take
// turns over the rounds, each start on a virtual display of its own.
//
// Start-up: from starting the program to its ready line (the demo's host prints the page's
// "ready:" message, the bare view its page's loadFinished). Idle memory: the resident memory of the
// program's whole process tree (the launcher and the host for the demo), each physical page counted
// once, a fixed time after the ready line.
#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "BenchFigures.h"
#include "ProcessTreeMemory.h"

namespace {

// Its program leads a process group of its own, so that the program and every process it started
// end together.
class GroupLeader : public QProcess
{
protected:
    void setupChildProcess() override { setpgid(0, 0); }
};

struct Variant
{
    const char* name;
    QString program;
    QStringList arguments;
    QString readyLine;
    int expectedProcesses;
    // A fresh home for the whole run: the demo's first start makes its documents there.
    QString home;
};

struct Measurement
{
    QString failure;
    qint64 readyMs = 0;
    treememory::Memory memory;
    int processes = 0;
};

double megabytes(long long kilobytes)
{
    return kilobytes / 1024.0;
}

// An Xvfb for one start: nothing else draws on it, and it picks a free display number itself and
// names it once it takes connections.
class VirtualDisplay
{
public:
    QString start()
    {
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer clock;
        clock.start();
        while (!xvfb_.canReadLine()) {
            const bool ended =
                !xvfb_.waitForReadyRead(1000) && xvfb_.state() == QProcess::NotRunning;
            if (ended || clock.elapsed() > 20000) {
                return QStringLiteral("Xvfb did not start: ") + xvfb_.errorString() +
                       QString::fromLocal8Bit(xvfb_.readAllStandardError());
            }
        }
        name_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine()).trimmed();
        return QString();
    }
    ~VirtualDisplay()
    {
        xvfb_.kill();
        xvfb_.waitForFinished(10000);
    }

    QString name() const { return name_; }

private:
    QProcess xvfb_;
    QString name_;
};

QProcessEnvironment environmentFor(const Variant& variant, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), variant.home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), variant.home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), variant.home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), variant.home + QStringLiteral("/config"));
    // The host would close after its picture; the platform must be the display's.
    env.remove(QStringLiteral("TAVESK_HOST_SCREENSHOT"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Milliseconds from the start to the ready line, or -1 with the reason in failure.
qint64 waitForReady(QProcess& process, const Variant& variant, const QElapsedTimer& clock,
                    int timeoutMs, QString& failure)
{
    for (;;) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith(variant.readyLine.toUtf8()))
                return clock.elapsed();
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            failure = QStringLiteral("no ready line within %1 s").arg(timeoutMs / 1000);
            return -1;
        }
        if (!process.waitForReadyRead(int(left)) && process.state() == QProcess::NotRunning) {
            failure = QStringLiteral("ended before its ready line: ") + process.errorString() +
                      QLatin1Char('\n') + QString::fromLocal8Bit(process.readAllStandardError());
            return -1;
        }
    }
}

Measurement measure(const Variant& variant, int settleMs, int timeoutMs)
{
    Measurement result;
    VirtualDisplay display;
    result.failure = display.start();
    if (!result.failure.isEmpty())
        return result;
    GroupLeader process;
    process.setProcessEnvironment(environmentFor(variant, display.name()));
    process.setWorkingDirectory(variant.home);
    QElapsedTimer clock;
    clock.start();
    process.start(variant.program, variant.arguments);
    const qint64 group = process.processId();
    result.readyMs = waitForReady(process, variant, clock, timeoutMs, result.failure);
    if (result.failure.isEmpty()) {
        if (process.waitForFinished(settleMs)) {
            result.failure = QStringLiteral("ended while idle: ") +
                             QString::fromLocal8Bit(process.readAllStandardError());
        } else {
            const std::vector<long> tree = treememory::processTree(group);
            result.processes = int(tree.size());
            result.memory = treememory::residentMemory(tree);
            if (result.processes != variant.expectedProcesses) {
                result.failure = QStringLiteral("%1 processes where %2 were expected")
                                     .arg(result.processes)
                                     .arg(variant.expectedProcesses);
            }
        }
    }
    if (group > 0)
        kill(-pid_t(group), SIGKILL);
    process.waitForFinished(10000);
    return result;
}

// The product runs only from its installed layout, where the host, the plug-in and the pages sit
// together in bin/: this build tree's product (the unnamed component, which leaves out the DOM
// library's package) goes into a folder of the run's own.
QString installBuildTree(const QString& prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(CMAKE_PROGRAM),
        {QStringLiteral("--install"), QStringLiteral(BUILD_TREE), QStringLiteral("--component"),
         QStringLiteral("Unspecified"), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit ||
        install.exitCode() != 0) {
        return QStringLiteral("installing the build tree %1 failed (is it built in full?):\n%2")
            .arg(QStringLiteral(BUILD_TREE), QString::fromLocal8Bit(install.readAll()));
    }
    return QString();
}

void printMeasurement(const Variant& variant, const Measurement& m)
{
    std::printf("%s %lld ms, %.1f MB in %d process%s", variant.name, m.readyMs,
                megabytes(m.memory.kilobytes), m.processes, m.processes == 1 ? "" : "es");
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Start-up time and idle memory of the demo application against a bare web view."));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds taking turns (default 11)."),
                                          QStringLiteral("N"), QStringLiteral("11"));
    const QCommandLineOption settleOption(
        QStringLiteral("settle"),
        QStringLiteral("Seconds after the ready line before memory is counted (default 5)."),
        QStringLiteral("SECONDS"), QStringLiteral("5"));
    const QCommandLineOption productOption(
        QStringLiteral("product"),
        QStringLiteral("An installed product (the folder holding tavesk); by default this build "
                       "tree, installed for the run."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"),
                                         QStringLiteral("One round with a short settling time."));
    parser.addOptions({roundsOption, settleOption, productOption, smokeOption});
    parser.process(app);
    const bool smoke = parser.isSet(smokeOption);
    const int rounds = smoke ? 1 : parser.value(roundsOption).toInt();
    const int settleMs = (smoke ? 1 : parser.value(settleOption).toInt()) * 1000;
    const int timeoutMs = 60000;
    if (rounds < 1 || settleMs < 0) {
        std::fputs("startup bench: --rounds must be at least 1, --settle not negative\n", stderr);
        return 2;
    }

    QTemporaryDir work;
    QString product = parser.value(productOption);
    if (product.isEmpty()) {
        product = work.filePath(QStringLiteral("product"));
        const QString failure = installBuildTree(product);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "startup bench: %s\n", failure.toLocal8Bit().constData());
            return 1;
        }
    }
    if (!QFile::exists(product + QStringLiteral("/tavesk"))) {
        std::fprintf(stderr, "startup bench: no launcher in %s\n",
                     product.toLocal8Bit().constData());
        return 1;
    }

    // The bare view gets the time limit as a safeguard: it outlives no interrupted run for long.
    const int bareViewLimit = (timeoutMs + settleMs) / 1000 + 60;
    const Variant demo{"demo", product + QStringLiteral("/tavesk"),
                       {},     QStringLiteral("message: ready:"),
                       2,      work.filePath(QStringLiteral("demo"))};
    const Variant bare{"bare view",
                       QCoreApplication::applicationDirPath() + QStringLiteral("/framix_bare_view"),
                       {QStringLiteral(BARE_VIEW_PAGE), QString::number(bareViewLimit)},
                       QStringLiteral("ready"),
                       1,
                       work.filePath(QStringLiteral("bare"))};
    for (const Variant* variant : {&demo, &bare}) {
        if (!QDir().mkpath(variant->home)) {
            std::fprintf(stderr, "startup bench: cannot make %s\n",
                         variant->home.toLocal8Bit().constData());
            return 1;
        }
    }
    std::printf("product: %s; load average before: %s\n", product.toLocal8Bit().constData(),
                loadAverage().constData());

    std::vector<double> demoMs, bareMs, demoKb, bareKb, timeRatios, memoryRatios;
    std::set<treememory::Counting> countings;
    // The first round is not counted: the demo makes its documents in it, and both read their
    // files from disk into the cache.
    for (int round = 0; round <= rounds; ++round) {
        const bool demoFirst = round % 2 == 0;
        Measurement ofDemo, ofBare;
        for (const Variant* variant : {demoFirst ? &demo : &bare, demoFirst ? &bare : &demo})
            (variant == &demo ? ofDemo : ofBare) = measure(*variant, settleMs, timeoutMs);
        for (const auto& [variant, m] : {std::pair{&demo, &ofDemo}, std::pair{&bare, &ofBare}}) {
            if (!m->failure.isEmpty()) {
                std::fprintf(stderr, "startup bench: %s: %s\n", variant->name,
                             m->failure.toLocal8Bit().constData());
                return 1;
            }
        }
        if (round == 0)
            std::printf("warm-up, not counted: ");
        else
            std::printf("round %d (%s first): ", round, demoFirst ? "demo" : "bare view");
        printMeasurement(demo, ofDemo);
        std::printf("; ");
        printMeasurement(bare, ofBare);
        const double timeRatio = double(ofDemo.readyMs) / double(ofBare.readyMs);
        const double memoryRatio =
            double(ofDemo.memory.kilobytes) / double(ofBare.memory.kilobytes);
        std::printf("; demo to bare view: start-up %.2f, memory %.2f\n", timeRatio, memoryRatio);
        std::fflush(stdout);
        if (round == 0)
            continue;
        demoMs.push_back(ofDemo.readyMs);
        bareMs.push_back(ofBare.readyMs);
        demoKb.push_back(ofDemo.memory.kilobytes);
        bareKb.push_back(ofBare.memory.kilobytes);
        timeRatios.push_back(timeRatio);
        memoryRatios.push_back(memoryRatio);
        countings.insert(ofDemo.memory.counting);
        countings.insert(ofBare.memory.counting);
    }

    std::printf("medians of %d rounds: demo %.0f ms, %.1f MB; bare view %.0f ms, %.1f MB\n", rounds,
                median(demoMs), megabytes(median(demoKb)), median(bareMs),
                megabytes(median(bareKb)));
    std::printf(
        "median of the rounds' ratios, demo to bare view: start-up %.2f, idle memory %.2f\n",
        median(timeRatios), median(memoryRatios));
    for (const treememory::Counting counting : countings) {
        std::printf("memory %d s after the ready line: %s\n", settleMs / 1000,
                    treememory::countingName(counting));
    }
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}
