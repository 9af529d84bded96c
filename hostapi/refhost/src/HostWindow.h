// The host's main window: its four button bars, each in a container, above a tab widget of forms.
#pragma once

#include <QMainWindow>
#include <QStringList>

class QTabWidget;

namespace refhost {

class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget* parent = nullptr);

    // The object names the host gives its button bars.
    static QStringList buttonBarNames();

    // The form that holds the control; its layout takes the control's widget.
    QWidget* documentsForm() const { return form_; }
    void embed(QWidget* controlWidget);

    // {"fullscreen": bool, "bars": {name: shown}}, as JSON text.
    QString stateText() const;

signals:
    void newDocumentRequested();
    void refreshRequested();
    void greetingRequested();
    void aboutRequested();

private:
    QWidget* makeBar(const QString& name, const QList<QPair<QString, const char*>>& buttons);

    QTabWidget* tabs_ = nullptr;
    QWidget* form_ = nullptr;
};

}  // namespace refhost
