/*
 * Runs the poppler command-line tools on a written PDF and turns what they print or draw into Qt
 * values that a test can compare. The tools are started through runTool(), which reports a failure
 * as empty output; the readers turn that into -1, an invalid size, an empty text or the corner
 * (-1, -1). Two helpers work on the running process instead: one points descriptor 2 at a
 * temporary file while it lives, the other lets a timer wait for a modal widget and hands it to a
 * callback.
 */
#include "OutputTools.h"

#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace outputtest {

namespace {

QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // tool, a run over 30 seconds and a non-zero exit code look the same to callers.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QString pdfInfoField(const QString& pdf, const QString& field)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    // The field name goes into the pattern unescaped, so it must hold no regular expression
    // characters. The multiline option lets ^ and $ match at each line of the report.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

}  // namespace

int pdfPageCount(const QString& pdf)
{
    const QString pages = pdfInfoField(pdf, QStringLiteral("Pages"));
    // toInt() would turn a missing field into 0 pages, so that case gets -1 first.
    return pages.isEmpty() ? -1 : pages.toInt();
}

QSizeF pdfPageSize(const QString& pdf)
{
    // Anchored only at the start: "595.28 x 841.89 pts (A4)" gives 595.28 by 841.89 and the paper
    // name is ignored.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^([\\d.]+) x ([\\d.]+) pts"))
            .match(pdfInfoField(pdf, QStringLiteral("Page size")));
    if (!size.hasMatch())
        return QSizeF();
    return QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
}

QString pdfPageText(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                      pdf, QStringLiteral("-")}))
        .simplified();
}

QPointF pdfFirstWordCorner(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    const QString boxes = QString::fromUtf8(runTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), number,
                                      QStringLiteral("-l"), number, pdf, QStringLiteral("-")}));
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\""))
            .match(boxes);
    if (!word.hasMatch())
        return QPointF(-1, -1);
    return QPointF(word.captured(1).toDouble(), word.captured(2).toDouble());
}

QImage pdfPageImage(const QString& pdf, int page)
{
    QTemporaryDir folder;
    const QString prefix = folder.path() + QStringLiteral("/page");
    const QString number = QString::number(page);
    runTool(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-f"), number, QStringLiteral("-l"), number, QStringLiteral("-singlefile"),
         QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf, prefix});
    // The image is read into memory before the temporary folder goes away; if the tool wrote
    // nothing, it is null.
    return QImage(prefix + QStringLiteral(".png"));
}

int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Near-black needs the second test: (10, 0, 0) has full saturation but a value of only
            // 10.
            if (colour.hsvSaturation() > 60 && colour.value() > 60)
                ++count;
        }
    }
    return count;
}

StderrCapture::StderrCapture()
{
    char name[] = "/tmp/fmx-output-stderr-XXXXXX";
    const int file = mkstemp(name);
    path_ = QString::fromLocal8Bit(name);
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(file, 2);
    close(file);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    QFile::remove(path_);
}

QByteArray StderrCapture::text()
{
    std::fflush(stderr);
    // A descriptor of its own leaves the write position alone, so text() can be called repeatedly
    // and starts at the beginning each time.
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ModalAnswer::Poller : public QTimer
{
public:
    explicit Poller(ModalAnswer* owner) : owner_(owner)
    {
        connect(this, &QTimer::timeout, this, &Poller::poll);
        start(20);
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || owner_->done_)
            return;
        // Set before the callback, which may run an event loop of its own where another tick would
        // answer twice.
        owner_->done_ = true;
        stop();
        owner_->answer_(modal);
    }

    ModalAnswer* owner_;
};

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> answer)
    : answer_(std::move(answer)), poller_(new Poller(this))
{
}

ModalAnswer::~ModalAnswer()
{
    // Ends the timer, so no later tick reaches the destroyed owner.
    delete poller_;
}

}  // namespace outputtest
