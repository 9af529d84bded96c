// Storage transfers of a large file through fmx against curl doing the same transfer in the same
// run, with the same local WebDAV server reached the same way (straight or through the same
// proxy): time, throughput ratio and peak resident memory growth.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include "BenchFigures.h"
#include "Framix.h"
#include "TransferServers.h"
#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"

namespace {

const char page[] = "<!DOCTYPE html><html><head></head><body>storage bench</body></html>";

long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak so far starts again from the present resident size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

bool writeBigFile(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1024 * 1024, '\0');
    for (qint64 i = 0; i < megabytes; ++i) {
        for (int j = 0; j < block.size(); j += 8)
            std::memcpy(block.data() + j, &i, 8);
        block[int(i % block.size())] = char(i * 131);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

struct Run
{
    qint64 milliseconds = -1;
    long peakGrowthKilobytes = -1;
    bool ok = false;
    // What went wrong, when it did.
    QString failure;
};

Run viaCurl(const QStringList& arguments)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sSf")} + arguments);
    run.ok = curl.waitForFinished(600000) && curl.exitStatus() == QProcess::NormalExit &&
             curl.exitCode() == 0;
    run.milliseconds = timer.elapsed();
    if (!run.ok)
        run.failure = QString::fromLocal8Bit(curl.readAllStandardError()).trimmed();
    return run;
}

Run viaFmx(Framix* fmx, QWebFrame* frame, const QString& method, const QString& data)
{
    Run run;
    QStringList results;
    QEventLoop loop;
    // Waiting in an event loop of its own, as the host's would run: polling the page for the
    // result would put a script evaluation between every two pieces of the transfer.
    const QMetaObject::Connection success =
        QObject::connect(fmx, &Framix::ajaxSuccess, &loop, [&](const QString& text) {
            results << QStringLiteral("success:") + text;
            loop.quit();
        });
    const QMetaObject::Connection error =
        QObject::connect(fmx, &Framix::ajaxError, &loop, [&](const QString& text) {
            results << QStringLiteral("error:") + text;
            loop.quit();
        });
    QApplication::processEvents();
    resetPeak();
    const long before = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    frame->evaluateJavaScript(
        QStringLiteral("fmx.ajax('%1', '/sync', '%2', '')").arg(method, data));
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    run.milliseconds = timer.elapsed();
    run.peakGrowthKilobytes = statusKilobytes("VmHWM:") - before;
    QObject::disconnect(success);
    QObject::disconnect(error);
    run.ok = results == QStringList{QStringLiteral("success:{\"success\":\"transfer complete\"}")};
    if (!run.ok)
        run.failure = QStringLiteral("fmx: ") + results.join(QLatin1Char(' '));
    return run;
}

// Each timed transfer starts once the data written before it is on disk: otherwise the transfer
// that goes second in a round pays for writing out what the first one left behind.
void settle()
{
    ::sync();
}

struct Round
{
    Run fmx;
    Run curl;
    bool intact = false;
};

double throughputRatio(const Round& round)
{
    return round.fmx.milliseconds > 0 && round.curl.milliseconds > 0
               ? double(round.curl.milliseconds) / double(round.fmx.milliseconds)
               : 0.0;
}

// Runs both sides of one transfer in the given order. Each side first removes what it wrote in
// the round before: the memory that frees is what it writes into again. On a virtual machine that
// hands freed memory back to its host, memory taken afresh costs far more than memory just freed;
// a side that found the other's freed memory, or none, would be timed for that instead.
template <typename Fmx, typename Curl>
Round runRound(bool curlFirst, const QString& fmxOutput, Fmx viaControl, const QString& curlOutput,
               Curl viaTool)
{
    Round round;
    for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == curlFirst) {
            QFile::remove(curlOutput);
            settle();
            round.curl = viaTool();
        } else {
            QFile::remove(fmxOutput);
            settle();
            round.fmx = viaControl();
        }
    }
    return round;
}

// With an even count of rounds, the higher of the two middle times.
qint64 upperMedian(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString failure(const Round& round)
{
    QStringList what;
    for (const Run* run : {&round.fmx, &round.curl}) {
        if (!run->failure.isEmpty())
            what << run->failure;
    }
    if (round.fmx.ok && round.curl.ok && !round.intact)
        what << QStringLiteral("a copy differs from the original");
    return what.isEmpty()
               ? QString()
               : QStringLiteral(" (") + what.join(QStringLiteral("; ")) + QLatin1Char(')');
}

constexpr double targetRatio = 0.9;
constexpr long targetGrowthKilobytes = 32 * 1024;

bool report(const char* path, const char* what, qint64 megabytes, const std::vector<Round>& rounds)
{
    bool ok = true;
    // Only rounds where both sides arrived intact are compared: a failed transfer's time says
    // nothing of the throughput.
    std::vector<double> ratios;
    std::vector<qint64> fmxTimes;
    std::vector<qint64> curlTimes;
    long peak = 0;
    for (size_t i = 0; i < rounds.size(); ++i) {
        const Round& round = rounds[i];
        const bool roundOk = round.fmx.ok && round.curl.ok && round.intact;
        ok = ok && roundOk;
        if (roundOk) {
            ratios.push_back(throughputRatio(round));
            fmxTimes.push_back(round.fmx.milliseconds);
            curlTimes.push_back(round.curl.milliseconds);
        }
        peak = std::max(peak, round.fmx.peakGrowthKilobytes);
        std::printf(
            "%s %s of %lld MB, round %zu (%s first): fmx %lld ms (%.0f MB/s), curl %lld ms "
            "(%.0f MB/s), ratio %.2f, peak resident growth %ld kB%s%s\n",
            path, what, static_cast<long long>(megabytes), i + 1, i % 2 == 0 ? "curl" : "fmx",
            static_cast<long long>(round.fmx.milliseconds),
            round.fmx.milliseconds > 0 ? megabytes * 1000.0 / round.fmx.milliseconds : 0,
            static_cast<long long>(round.curl.milliseconds),
            round.curl.milliseconds > 0 ? megabytes * 1000.0 / round.curl.milliseconds : 0,
            throughputRatio(round), round.fmx.peakGrowthKilobytes, roundOk ? "" : " FAILED",
            qPrintable(failure(round)));
    }
    if (fmxTimes.empty()) {
        std::printf("%s %s: no round where both transfers arrived intact\n", path, what);
        std::fflush(stdout);
        return false;
    }
    std::sort(ratios.begin(), ratios.end());
    const qint64 fmxMedian = upperMedian(fmxTimes);
    const qint64 curlMedian = upperMedian(curlTimes);
    const double ratio = fmxMedian > 0 ? double(curlMedian) / double(fmxMedian) : 0.0;
    std::printf(
        "%s %s: median times fmx %lld ms, curl %lld ms, throughput ratio of the medians %.2f "
        "(target at least %.2f), median of the rounds' ratios %.2f, highest peak resident "
        "growth %ld kB (target under %ld kB), %zu of %zu rounds intact, load average now %s: "
        "%s\n",
        path, what, static_cast<long long>(fmxMedian), static_cast<long long>(curlMedian), ratio,
        targetRatio, ratios[ratios.size() / 2], peak, targetGrowthKilobytes, fmxTimes.size(),
        rounds.size(), loadAverage().constData(),
        ratio >= targetRatio && peak < targetGrowthKilobytes ? "targets met" : "target missed");
    std::fflush(stdout);
    return ok;
}

// The command line's name of a route: its name with dashes ("squid-credentials").
QString pathName(const Route& route)
{
    return QString::fromLatin1(route.name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// curl's arguments for the same proxy with the same credentials; a SOCKS5 proxy resolves the
// name, as it does for the control.
QStringList curlProxy(const Route& route, quint16 port)
{
    if (!route.type)
        return {};
    const QString credentials =
        *route.user ? QStringLiteral("%1:%2@").arg(QString::fromLatin1(route.user),
                                                   QString::fromLatin1(route.password))
                    : QString();
    const bool socks = route.proxy == TransferServers::Proxy::Microsocks;
    return {QStringLiteral("--proxy"),
            (socks ? QStringLiteral("socks5h://") : QStringLiteral("http://")) + credentials +
                QStringLiteral("127.0.0.1:") + QString::number(port)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qint64 megabytes = 1024;
    int rounds = 3;
    QString folder = QDir::tempPath();
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            megabytes = 8;
            rounds = 1;
        } else if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc) {
            megabytes = std::max(1LL, QByteArray(argv[++i]).toLongLong());
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--path") == 0 && i + 1 < argc) {
            paths << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--smoke] [--megabytes N] [--rounds N] [--folder PATH] "
                         "[--path NAME]...\npaths:",
                         argv[0]);
            for (const Route& route : routes)
                std::fprintf(stderr, " %s", qPrintable(pathName(route)));
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    std::vector<const Route*> selected;
    QStringList unknown = paths;
    for (const Route& route : routes) {
        if (paths.isEmpty() || paths.contains(pathName(route)))
            selected.push_back(&route);
        unknown.removeAll(pathName(route));
    }
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "no such path: %s\n", qPrintable(unknown.join(QLatin1Char(' '))));
        return 2;
    }

    // Every file of the run goes here: the servers', curl's and the control's.
    TransferServers servers(folder + QStringLiteral("/framix_storage_bench-XXXXXX"));
    const QString work = servers.work.path();
    if (!servers.work.isValid())
        return 2;
    const QString dav = servers.webdavRoot();
    QDir().mkpath(dav + QStringLiteral("/userdata/k1"));
    QDir().mkpath(work + QStringLiteral("/curl"));
    qputenv("XDG_DATA_HOME", (work + QStringLiteral("/xdg")).toUtf8());
    TransferServers::useProxy(QByteArray(), 0);
    const std::unique_ptr<ServerProcess> server = servers.startWebdav();
    if (!server)
        return 2;
    const QString remoteFile = dav + QStringLiteral("/userdata/k1/big.bin");
    if (!writeBigFile(remoteFile, megabytes))
        return 2;
    const QByteArray expected = fileHash(remoteFile);

    QDir().mkpath(work + QStringLiteral("/data/tavesk/js"));
    QFile pageFile(work + QStringLiteral("/data/tavesk/js/bench.html"));
    if (!pageFile.open(QIODevice::WriteOnly) || pageFile.write(page) < 0)
        return 2;
    pageFile.close();
    kadro::Option::set("datarootdir", (work + QStringLiteral("/data")).toUtf8().constData());
    QWidget form;
    kadro::Property property = kadro::Property::bound("Library/Documents(3)");
    property.setInstance(42);
    UserControlHandle handle;
    handle.setProperty(&property);
    UserControl* control = createControl(&handle, &form, "bench.html");
    auto* view = qobject_cast<QWebView*>(control->widget());
    QWebFrame* frame = view->page()->mainFrame();
    QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
    control->fillData();
    if (!loaded.wait(10000))
        return 2;
    auto* fmx = dynamic_cast<Framix*>(control);
    const QString storage = fmx->storageLocation(QStringLiteral("DataLocation"));

    const QString curlCopy = work + QStringLiteral("/curl/big.bin");
    const QString localFile = storage + QStringLiteral("/k1/big.bin");
    // Both upload the same local file, made once.
    const QString source = storage + QStringLiteral("/k1/source.bin");
    if (!QDir().mkpath(storage + QStringLiteral("/k1")) || !QFile::copy(remoteFile, source))
        return 2;
    const QString curlUpload = dav + QStringLiteral("/userdata/k1/curl-up.bin");
    const QString fmxUpload = dav + QStringLiteral("/userdata/k1/source.bin");
    bool ok = true;
    for (const Route* route : selected) {
        std::unique_ptr<ServerProcess> proxy;
        if (route->type) {
            proxy = servers.startProxy(route->proxy, QString::fromLatin1(route->user),
                                       QString::fromLatin1(route->password));
            if (!proxy)
                return 2;
        }
        TransferServers::useProxy(route->type, proxy ? proxy->port() : 0, route->user,
                                  route->password);
        const QStringList viaProxy = curlProxy(*route, proxy ? proxy->port() : 0);
        // A proxy is only taken for a name it resolves itself: loopback addresses go straight.
        const QString host =
            QStringLiteral("http://%1:%2")
                .arg(proxy ? QStringLiteral("far.example") : QStringLiteral("127.0.0.1"))
                .arg(server->port());
        const QString url = host + QStringLiteral("/userdata/k1/");
        const QString parameters = QStringLiteral("service_host=") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(host)) +
                                   QStringLiteral("&service_key=k1&resource_name=");
        std::printf("%s: load average at the start %s\n", qPrintable(pathName(*route)),
                    loadAverage().constData());

        // Taking turns within a round and swapping who goes first from one round to the next, so
        // that load from elsewhere on the machine hits both alike.
        std::vector<Round> downloads;
        std::vector<Round> uploads;
        for (int r = 0; r < rounds; ++r) {
            const bool curlFirst = r % 2 == 0;
            Round down = runRound(
                curlFirst, localFile,
                [&] {
                    return viaFmx(fmx, frame, QStringLiteral("GET"),
                                  parameters + QStringLiteral("big.bin"));
                },
                curlCopy,
                [&] {
                    return viaCurl(viaProxy + QStringList{QStringLiteral("-o"), curlCopy,
                                                          url + QStringLiteral("big.bin")});
                });
            down.intact = fileHash(localFile) == expected && fileHash(curlCopy) == expected;
            downloads.push_back(down);

            Round up = runRound(
                curlFirst, fmxUpload,
                [&] {
                    return viaFmx(fmx, frame, QStringLiteral("PUT"),
                                  parameters + QStringLiteral("source.bin"));
                },
                curlUpload,
                [&] {
                    return viaCurl(viaProxy + QStringList{QStringLiteral("-T"), source,
                                                          url + QStringLiteral("curl-up.bin")});
                });
            up.intact = fileHash(fmxUpload) == expected && fileHash(curlUpload) == expected;
            uploads.push_back(up);
        }
        const QByteArray name = pathName(*route).toLatin1();
        ok = report(name.constData(), "download", megabytes, downloads) && ok;
        ok = report(name.constData(), "upload", megabytes, uploads) && ok;
    }
    delete control;
    // The smoke run checks that every transfer arrives intact; timing is reported, not judged.
    return ok ? 0 : 1;
}
