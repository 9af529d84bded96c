// PDFs written by the page's script along its own rectangles, checked in the written files.
#include <QFile>
#include <QFileInfo>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include "ControlFixture.h"
#include "OutputTools.h"

#include <sys/stat.h>

using namespace outputtest;

namespace {

// Five blocks of 200 CSS pixels, each with one word in its middle; the third one is red.
const QByteArray blocksBody =
    "<style>body { margin: 0 } div { width: 600px; height: 200px; font: 40px sans-serif;"
    " line-height: 200px; color: black; background: white }</style>"
    "<div>BLOCKONE</div><div>BLOCKTWO</div>"
    "<div style='background: #e00000; color: white'>BLOCKTHREE</div>"
    "<div>BLOCKFOUR</div><div>BLOCKFIVE</div>";

class CreatePdf : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_TRUE(output.isValid());
        writePage(QStringLiteral("blocks.html"), recordingPage(blocksBody));
        ASSERT_NE(createControl("blocks.html"), nullptr);
        ASSERT_TRUE(fillAndWait());
    }

    QWebView* view() const { return qobject_cast<QWebView*>(fmx->widget()); }

    // As the page's script calls it.
    QVariant createPdf(const QString& file, const QString& rects, const QString& config = {})
    {
        return js(QStringLiteral("fmx.createPDF(%1, %2, %3)")
                      .arg(jsString(file), jsString(rects), jsString(config)));
    }

    QString pdf(const QString& name = QStringLiteral("out.pdf")) const
    {
        return output.filePath(name);
    }

    QTemporaryDir output;
};

TEST_F(CreatePdf, RectanglesBecomePagesShowingTheirOwnAreaOnly)
{
    struct Case
    {
        const char* rects;
        QStringList pageTexts;
    };
    const Case cases[] = {
        {"0,0,600,200\n0,200,600,200\n0,400,600,200", {"BLOCKONE", "BLOCKTWO", "BLOCKTHREE"}},
        // The same area again is drawn onto the page it already has.
        {"0,200,600,200\n0,200,600,200\n0,200,600,200", {"BLOCKTWO"}},
        {"0,600,600,400\n0,0,600,200", {"BLOCKFOUR BLOCKFIVE", "BLOCKONE"}},
        // Areas without width or height are all the first area: the whole document from its top.
        {"0,400,0,200\n0,800,600,0", {"BLOCKONE BLOCKTWO BLOCKTHREE BLOCKFOUR BLOCKFIVE"}},
        // A letter for the left edge counts as 0.
        {"x,200,600,200", {"BLOCKTWO"}},
        // Malformed lines are skipped; nothing valid leaves one empty page.
        {"0,0,600,200,\n0,200,600\nnothing", {""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rects);
        QFile::remove(pdf());
        EXPECT_EQ(createPdf(pdf(), QString::fromUtf8(c.rects)), QVariant(true));
        ASSERT_EQ(pdfPageCount(pdf()), c.pageTexts.size());
        for (int page = 0; page < c.pageTexts.size(); ++page)
            EXPECT_EQ(pdfPageText(pdf(), page + 1), c.pageTexts[page]) << "page " << page + 1;
    }
}

TEST_F(CreatePdf, PagesAreA4WithoutMarginsAtOneDeviceUnitPerCssPixel)
{
    ASSERT_EQ(createPdf(pdf(), QStringLiteral("0,0,600,200")), QVariant(true));
    const QSizeF size = pdfPageSize(pdf());
    EXPECT_NEAR(size.width(), 595.3, 0.5);
    EXPECT_NEAR(size.height(), 841.9, 0.5);
    // The word starts a few CSS pixels from the paper's corner: no margin, and a CSS pixel is
    // three quarters of a point at 96 logical dots per inch.
    const QPointF corner = pdfFirstWordCorner(pdf(), 1);
    const double point = 72.0 / view()->logicalDpiX();
    EXPECT_GE(corner.x(), 0.0);
    EXPECT_LT(corner.x(), 10 * point);
    EXPECT_NEAR(corner.y(), (200 - 40) / 2.0 * point, 20 * point);
}

TEST_F(CreatePdf, WritesAtZoomOneAndRestoresZoomViewportAndScrollPosition)
{
    view()->resize(640, 300);
    view()->setZoomFactor(1.5);
    mainFrame()->setScrollPosition(QPoint(0, 250));
    ASSERT_EQ(mainFrame()->scrollPosition(), QPoint(0, 250));
    const QSize viewport = view()->page()->viewportSize();
    // At 1.5 this area would hold the second block's word; at 1.0 it holds the third's.
    ASSERT_EQ(createPdf(pdf(), QStringLiteral("0,400,600,200")), QVariant(true));
    EXPECT_EQ(pdfPageText(pdf(), 1), QStringLiteral("BLOCKTHREE"));
    EXPECT_DOUBLE_EQ(view()->zoomFactor(), 1.5);
    EXPECT_EQ(view()->page()->viewportSize(), viewport);
    EXPECT_EQ(mainFrame()->scrollPosition(), QPoint(0, 250));
}

TEST_F(CreatePdf, GreyScaleOnlyForTheExactSetting)
{
    struct Case
    {
        const char* config;
        bool grey;
    };
    const Case cases[] = {
        {"", false},
        {"{paper:\"A4\",color_mode:\"grayscale\"}", true},
        {"{color_mode:'grayscale'}", false},
        {"{color_mode: \"grayscale\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        QFile::remove(pdf());
        ASSERT_EQ(createPdf(pdf(), QStringLiteral("0,400,600,200"), QString::fromUtf8(c.config)),
                  QVariant(true));
        const QImage page = pdfPageImage(pdf(), 1);
        ASSERT_FALSE(page.isNull());
        if (c.grey)
            EXPECT_EQ(colouredPixels(page), 0);
        else
            EXPECT_GT(colouredPixels(page), 1000);
    }
}

TEST_F(CreatePdf, UnusableFileNamesFailWithThePainterMessage)
{
    // A FIFO without a reader would block the GUI thread for good.
    const QString fifo = output.filePath(QStringLiteral("fifo.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        QString file;
    };
    const Case cases[] = {
        {output.filePath(QStringLiteral("missing/folder/out.pdf"))},
        {output.path()},
        // Without a file the printer would go to the system's printer.
        {QString()},
        {fifo},
        {QStringLiteral("/dev/null")},
        // The file system would end the name at the zero byte and write "n".
        {output.filePath(QStringLiteral("n")) + QChar(0) + QStringLiteral("ul.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        StderrCapture errors;
        view()->setZoomFactor(1.25);
        EXPECT_EQ(createPdf(c.file, QStringLiteral("0,0,600,200")), QVariant(false));
        // The toolkit adds a warning line of its own.
        EXPECT_TRUE(errors.text().split('\n').contains("cannot open painter:" + c.file.toUtf8()))
            << errors.text().constData();
        EXPECT_DOUBLE_EQ(view()->zoomFactor(), 1.25);
    }
    EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("n"))));
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}

TEST_F(CreatePdf, AnyFileNameTheScriptGivesIsAPdf)
{
    const QString plain = pdf(QStringLiteral("report"));
    ASSERT_EQ(createPdf(plain, QStringLiteral("0,0,600,200")), QVariant(true));
    QFile written(plain);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
    EXPECT_EQ(pdfPageText(plain, 1), QStringLiteral("BLOCKONE"));
}

}  // namespace
