// A reply bigger than the script may be handed stops at the limit with an error that names it,
// however the server frames it, and the control's memory stays bounded on the way.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include "HttpEdgeFixture.h"

namespace {

constexpr qint64 megabyte = 1024 * 1024;

// The peak resident memory is reset first, then read back after the transfer (Linux).
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

qint64 memoryFigure(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() * 1024;
}

class ReplyLimit : public HttpEdgeFixture
{
protected:
    // Starts a stream of bytes and expects the limit's error, then the empty success. The GUI
    // thread is kept busy elsewhere for a while as the data comes in: the network thread must wait
    // for it instead of taking in the stream.
    void expectStopped(const QString& framing, qint64 bytes)
    {
        js(QStringLiteral("log = []"));
        ajax(QStringLiteral("GET"),
             url(*edges, QStringLiteral("/stream?bytes=%1&framing=%2").arg(bytes).arg(framing)));
        QCoreApplication::processEvents();
        QThread::msleep(3000);
        QStringList entries = waitForLog(2);
        // Under a loaded machine 64 MB take their time.
        for (int round = 0; round < 4 && entries.size() < 2; ++round)
            entries = waitForLog(2);
        ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).left(300).toStdString();
        const QVariantMap error = parsedError(0);
        EXPECT_EQ(error.value(QStringLiteral("keys")).toString(), QStringLiteral("error,message"));
        EXPECT_EQ(error.value(QStringLiteral("error")).toString(),
                  QStringLiteral("network error 99"));
        EXPECT_TRUE(error.value(QStringLiteral("message"))
                        .toString()
                        .contains(QStringLiteral("limit of 64 MB")))
            << error.value(QStringLiteral("message")).toString().toStdString();
        EXPECT_EQ(entries[1], QStringLiteral("success:"));
    }
};

class ReplyLimitFraming : public ReplyLimit, public testing::WithParamInterface<const char*>
{
};

TEST_P(ReplyLimitFraming, AStreamPastTheLimitStopsWithBoundedMemory)
{
    const qint64 total = 400 * megabyte;
    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = memoryFigure("VmRSS");
    expectStopped(QString::fromLatin1(GetParam()), total);
    const qint64 growth = memoryFigure("VmHWM") - before;
    // The limit's worth of text and the read buffer, with room for the allocator: far from the
    // stream's 400 MB.
    EXPECT_LT(growth, 160 * megabyte) << growth / megabyte << " MB";
    // The server was cut off well before the end of the stream.
    QStringList stops;
    for (int i = 0; i < 50 && stops.isEmpty(); ++i) {
        stops = edges->lines().filter(QStringLiteral("stream stopped after"));
        QTest::qWait(100);
    }
    ASSERT_EQ(stops.size(), 1) << edges->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(stops[0].section(QLatin1Char(' '), -1).toLongLong(), total) << stops[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Framings, ReplyLimitFraming,
                         testing::Values("chunked", "close", "length"));

TEST_F(ReplyLimit, BinaryRepliesHaveTheSameLimit)
{
    ASSERT_EQ(option(QStringLiteral("binary")), QStringLiteral("{}"));
    expectStopped(QStringLiteral("chunked"), 100 * megabyte);
}

TEST_F(ReplyLimit, AReplyJustUnderTheLimitIsDeliveredWhole)
{
    ajax(QStringLiteral("GET"),
         url(*edges, QStringLiteral("/stream?bytes=%1&framing=chunked").arg(64 * megabyte)));
    for (int round = 0; round < 5 && log().isEmpty(); ++round)
        waitForLog(1);
    EXPECT_EQ(js(QStringLiteral("log.length + ':' + log[0].length")).toString(),
              QStringLiteral("1:%1").arg(64 * megabyte + 8));
    // The control works on afterwards.
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(*edges, QStringLiteral("/echo")));
    EXPECT_EQ(waitForLog(1), QStringList{QStringLiteral("success:GET|")});
}

}  // namespace
