// Find keys for the script, highlighting, zoom steps and the host window's full screen.
#include <QApplication>
#include <QWebPage>
#include <QWidget>

#include "Framix.h"
#include "WebKitView.h"
#include "desktop/ZoomSteps.h"

namespace {

// Object names of the button bars; a bar under any other name is left as it is when full screen is
// toggled.
const char* const buttonBarNames[] = {"collect_buttons", "manage_buttons", "publish_buttons",
                                      "write_buttons"};

// Shows or hides the container of every host button bar, in every window of the application.
void setButtonBarsShown(bool shown)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        // The bar is recognised by its own object name, but its parent is what gets shown or
        // hidden, so a bar without a parent is passed over.
        QWidget* container = widget->parentWidget();
        if (!container)
            continue;
        for (const char* name : buttonBarNames) {
            if (widget->objectName() == QLatin1String(name)) {
                container->setVisible(shown);
                break;
            }
        }
    }
}

}  // namespace

void Framix::findInDocumentKeyHandler()
{
    emit findInDocument();
}

void Framix::findNextInDocumentKeyHandler()
{
    emit findNextInDocument();
}

void Framix::findPrevInDocumentKeyHandler()
{
    emit findPrevInDocument();
}

void Framix::highlightText(QString qsMessage)
{
    if (!view)
        return;
    const QWebPage::FindFlags flags =
        QWebPage::HighlightAllOccurrences | QWebPage::FindWrapsAroundDocument;
    // Searching for an empty string clears the earlier highlights. Without it the new matches
    // would be added to the old ones, because highlighting all occurrences extends what is already
    // marked.
    view->page()->findText(QString(), flags);
    if (qsMessage.isEmpty())
        return;
    view->page()->findText(qsMessage, flags);
}

void Framix::zoomIn()
{
    if (view)
        view->setZoomFactor(framix::desktop::zoomedIn(view->zoomFactor()));
}

void Framix::zoomOut()
{
    // From 1.0 one step gives 0.9; at 0.3 the next step would be 0.2, so the factor is set again
    // unchanged.
    if (view)
        view->setZoomFactor(framix::desktop::zoomedOut(view->zoomFactor()));
}

void Framix::zoomDefault()
{
    if (view)
        view->setZoomFactor(framix::desktop::defaultZoom);
}

bool Framix::toggleFullscreen()
{
    // There is no active window while another application has the focus; nothing changes then and
    // the script gets false.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return false;
    // The result is the state after the call: true once full screen is entered, false once it is
    // left. The button bars are switched together with the window.
    if (window->isFullScreen()) {
        window->setWindowState(Qt::WindowNoState);
        setButtonBarsShown(true);
        return false;
    }
    window->setWindowState(Qt::WindowFullScreen);
    setButtonBarsShown(false);
    return true;
}
