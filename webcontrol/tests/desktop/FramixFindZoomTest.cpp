// Find signals, highlighting, zoom and full screen on a real view and real host windows.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>

#include "ControlFixture.h"
#include "desktop/ZoomSteps.h"

namespace {

const char* const barNames[] = {"collect_buttons", "manage_buttons", "publish_buttons",
                                "write_buttons"};

class FramixFindZoomTest : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        writePage(QStringLiteral("words.html"),
                  recordingPage("<p style='font: 40px monospace; margin: 0'>"
                                "<span id='alpha'>alpha</span><br><br>"
                                "<span id='beta'>beta</span></p>"
                                "<script>var finds = [];\n"
                                "fmx.findInDocument.connect(function() { finds.push('find'); });\n"
                                "fmx.findNextInDocument.connect(function() { finds.push('next'); "
                                "});\n"
                                "fmx.findPrevInDocument.connect(function() { finds.push('prev'); "
                                "});</script>"));
        ASSERT_NE(createControl("words.html"), nullptr);
        ASSERT_TRUE(fillAndWait());
    }

    QWebView* view() const { return qobject_cast<QWebView*>(fmx->widget()); }

    // Pixels inside an element's box that are neither the white page nor black text: the
    // highlight's colour.
    int highlightedPixels(const char* elementId)
    {
        QImage image(view()->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            mainFrame()->render(&painter);
        }
        const QVariantMap box = js(QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                  ".getBoundingClientRect();return {x:r.left,y:r."
                                                  "top,w:r.width,h:r.height};})()")
                                       .arg(QLatin1String(elementId)))
                                    .toMap();
        const QRect rect(box["x"].toInt(), box["y"].toInt(), box["w"].toInt(), box["h"].toInt());
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (colour.hsvSaturation() > 80 && colour.value() > 80)
                    ++count;
            }
        }
        return count;
    }

    QStringList finds() { return js(QStringLiteral("finds")).toStringList(); }
};

TEST_F(FramixFindZoomTest, FindKeysReachTheScriptAsSignals)
{
    fmx->findInDocumentKeyHandler();
    fmx->findNextInDocumentKeyHandler();
    fmx->findNextInDocumentKeyHandler();
    fmx->findPrevInDocumentKeyHandler();
    EXPECT_EQ(finds(), QStringList({"find", "next", "next", "prev"}));
}

TEST_F(FramixFindZoomTest, KeysOfTheViewReachTheScriptAndTheZoom)
{
    form->show();
    view()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    for (const auto key : {QKeySequence::Find, QKeySequence::FindNext, QKeySequence::FindPrevious})
        QTest::keySequence(view(), QKeySequence(key));
    EXPECT_EQ(finds(), QStringList({"find", "next", "prev"}));

    QTest::keySequence(view(), QKeySequence(QKeySequence::ZoomIn));
    EXPECT_NEAR(view()->zoomFactor(), 1.1, 1e-6);
    QTest::keySequence(view(), QKeySequence(QStringLiteral("Ctrl+0")));
    EXPECT_EQ(view()->zoomFactor(), 1.0);
}

TEST_F(FramixFindZoomTest, HighlightingReplacesEarlierHighlights)
{
    view()->resize(600, 300);
    form->show();
    EXPECT_EQ(highlightedPixels("alpha"), 0);

    js(QStringLiteral("fmx.highlightText('ALPHA')"));
    EXPECT_GT(highlightedPixels("alpha"), 50);
    EXPECT_EQ(highlightedPixels("beta"), 0);

    js(QStringLiteral("fmx.highlightText('beta')"));
    EXPECT_EQ(highlightedPixels("alpha"), 0);
    EXPECT_GT(highlightedPixels("beta"), 50);

    js(QStringLiteral("fmx.highlightText('')"));
    EXPECT_EQ(highlightedPixels("alpha"), 0);
    EXPECT_EQ(highlightedPixels("beta"), 0);
}

TEST_F(FramixFindZoomTest, ZoomStepsAndItsBounds)
{
    js(QStringLiteral("fmx.zoomIn(); fmx.zoomIn(); fmx.zoomIn(); fmx.zoomOut();"));
    EXPECT_NEAR(view()->zoomFactor(), 1.2, 1e-6);
    fmx->zoomDefault();
    EXPECT_EQ(view()->zoomFactor(), 1.0);

    for (int i = 0; i < 15; ++i)
        fmx->zoomOut();
    EXPECT_NEAR(view()->zoomFactor(), framix::desktop::minimumZoom, 1e-6);
    fmx->zoomIn();
    EXPECT_NEAR(view()->zoomFactor(), framix::desktop::minimumZoom + framix::desktop::zoomStep,
                1e-6);
    fmx->zoomDefault();
    EXPECT_EQ(view()->zoomFactor(), 1.0);

    // A control whose view is gone leaves zoom and highlights alone.
    delete view();
    ASSERT_EQ(fmx->widget(), nullptr);
    fmx->zoomIn();
    fmx->zoomOut();
    fmx->zoomDefault();
    fmx->highlightText(QStringLiteral("alpha"));
}

// Host windows with the four button bars, each inside a container, as the host builds them.
struct HostWindow
{
    QMainWindow window;
    QList<QWidget*> containers;

    HostWindow()
    {
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        for (const char* name : barNames) {
            auto* container = new QWidget(central);
            auto* bar = new QWidget(container);
            bar->setObjectName(QLatin1String(name));
            layout->addWidget(container);
            containers.append(container);
        }
        window.setCentralWidget(central);
        window.resize(400, 300);
    }

    int shownContainers() const
    {
        int shown = 0;
        for (QWidget* container : containers)
            shown += container->isHidden() ? 0 : 1;
        return shown;
    }
};

TEST_F(FramixFindZoomTest, FullScreenHidesTheButtonBarsInEveryWindow)
{
    HostWindow first;
    HostWindow second;
    QWidget parentless;
    parentless.setObjectName(QStringLiteral("write_buttons"));

    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_FALSE(fmx->toggleFullscreen());
    EXPECT_EQ(first.shownContainers(), 4);

    second.window.show();
    first.window.showMaximized();
    first.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first.window));

    EXPECT_TRUE(js(QStringLiteral("fmx.toggleFullscreen()")).toBool());
    EXPECT_TRUE(first.window.isFullScreen());
    EXPECT_EQ(first.shownContainers(), 0);
    EXPECT_EQ(second.shownContainers(), 0);

    EXPECT_FALSE(js(QStringLiteral("fmx.toggleFullscreen()")).toBool());
    EXPECT_EQ(first.window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(first.shownContainers(), 4);
    EXPECT_EQ(second.shownContainers(), 4);
    // A bar without a parent is neither hidden nor shown itself.
    EXPECT_TRUE(parentless.isHidden());
}

}  // namespace
