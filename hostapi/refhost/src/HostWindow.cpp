/*
 * Builds the main window, a row of button bars above two tabs, and reports its state as JSON. The
 * buttons only emit the window's own signals: the window answers the About one itself and leaves
 * the others to whoever connects to them. The documents form starts with an empty layout, and
 * embed() puts the control's widget into it. The bars are tied to the state report by object name
 * alone, so the names have to agree in both places.
 */
#include "HostWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace refhost {

HostWindow::HostWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tavesk"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* barRow = new QHBoxLayout();
    // The signal travels as text made by SIGNAL(), because makeBar() takes it as a const char*.
    barRow->addWidget(
        makeBar(QStringLiteral("collect_buttons"), {{tr("New"), SIGNAL(newDocumentRequested())}}));
    barRow->addWidget(
        makeBar(QStringLiteral("manage_buttons"), {{tr("Refresh"), SIGNAL(refreshRequested())}}));
    barRow->addWidget(
        makeBar(QStringLiteral("publish_buttons"), {{tr("About"), SIGNAL(aboutRequested())}}));
    barRow->addWidget(makeBar(QStringLiteral("write_buttons"),
                              {{tr("Greet the page"), SIGNAL(greetingRequested())}}));
    barRow->addStretch(1);
    layout->addLayout(barRow);

    tabs_ = new QTabWidget(central);
    form_ = new QWidget(tabs_);
    form_->setObjectName(QStringLiteral("documents_form"));
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(0, 0, 0, 0);
    tabs_->addTab(form_, tr("Documents"));
    auto* about = new QLabel(tr("Tavesk reference host: it loads the web control the way the host "
                                "application does."),
                             tabs_);
    about->setWordWrap(true);
    tabs_->addTab(about, tr("About"));
    layout->addWidget(tabs_, 1);
    // Index 1 is the About tab because it is added second; a tab put before it would change the
    // number.
    connect(this, &HostWindow::aboutRequested, tabs_, [this] { tabs_->setCurrentIndex(1); });

    setCentralWidget(central);
    resize(1100, 760);
}

// These have to match the names the constructor passes to makeBar(). stateText() reports a name
// without a widget as false.
QStringList HostWindow::buttonBarNames()
{
    return {QStringLiteral("collect_buttons"), QStringLiteral("manage_buttons"),
            QStringLiteral("publish_buttons"), QStringLiteral("write_buttons")};
}

QWidget* HostWindow::makeBar(const QString& name, const QList<QPair<QString, const char*>>& buttons)
{
    auto* container = new QFrame(this);
    // "collect_buttons" gives a frame "collect_buttons_container" around a widget
    // "collect_buttons", so bar and frame can be found separately.
    container->setObjectName(name + QStringLiteral("_container"));
    container->setFrameShape(QFrame::StyledPanel);
    auto* containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(2, 2, 2, 2);

    auto* bar = new QWidget(container);
    bar->setObjectName(name);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto& button : buttons) {
        auto* tool = new QToolButton(bar);
        tool->setText(button.first);
        // Connects signal to signal, so a click emits the window's signal directly. The text is
        // matched at run time: a misspelt signal still compiles, and the button then does nothing
        // but leave a Qt warning.
        connect(tool, SIGNAL(clicked()), this, button.second);
        barLayout->addWidget(tool);
    }
    containerLayout->addWidget(bar);
    return container;
}

void HostWindow::embed(QWidget* controlWidget)
{
    // Adding the widget to the layout makes it a child of form_, which deletes it too if it still
    // exists when the form is destroyed.
    form_->layout()->addWidget(controlWidget);
}

QString HostWindow::stateText() const
{
    QJsonObject bars;
    for (const QString& name : buttonBarNames()) {
        const QWidget* bar = findChild<QWidget*>(name);
        // The container decides, not the bar inside it. isHidden() is true only for a widget that
        // is itself hidden, so a bar still counts as shown while the whole window is not on
        // screen.
        bars.insert(name, bar && !bar->parentWidget()->isHidden());
    }
    const QJsonObject state{{QStringLiteral("fullscreen"), isFullScreen()},
                            {QStringLiteral("bars"), bars}};
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

}  // namespace refhost
