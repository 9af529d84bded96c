// What the control tells the script about its window, and the window-wide actions it offers.
#include <QApplication>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTabWidget>

#include "Framix.h"
#include "WebKitView.h"

namespace {

// A tab widget keeps its pages in an inner stacked widget, so coming up from the view the widget
// before it is that inner stack, not the page itself.
bool showsTabPage(QTabWidget* tabs, QWidget* previous)
{
    QWidget* page = tabs->currentWidget();
    return page == previous || (page && page->parentWidget() == previous);
}

}  // namespace

bool Framix::isVisible()
{
    if (!view)
        return false;
    // Hidden tab and stack pages still count as visible widgets to Qt; the page is seen only when
    // every container up the chain shows the branch that holds the view.
    bool visible = view->isVisible();
    QWidget* previous = nullptr;
    QWidget* current = view;
    while (current && visible) {
        if (current->inherits("QTabWidget") && previous &&
            !showsTabPage(static_cast<QTabWidget*>(current), previous))
            return false;
        if (current->inherits("QStackedWidget") && previous &&
            static_cast<QStackedWidget*>(current)->currentWidget() != previous)
            return false;
        if (!current->inherits("QTabWidget") && !current->inherits("QStackedWidget") &&
            !current->isVisible())
            visible = false;
        previous = current;
        current = current->parentWidget();
    }
    return visible;
}

void Framix::alertTaskbar()
{
    QWidget* window = QApplication::activeWindow();
    if (qobject_cast<QMainWindow*>(window))
        QApplication::alert(window, 0);
}

void Framix::quitApplication()
{
    qDebug("quitApplication");
    QApplication::closeAllWindows();
}
