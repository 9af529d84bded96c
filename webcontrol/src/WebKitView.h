// The control's web view: process-wide web settings, keyboard actions and the inspector window.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebView>

#include "FramixExport.h"

class Framix;
class QContextMenuEvent;
class QMainWindow;
class QWebInspector;

class FRAMIX_EXPORT WebKitView : public QWebView
{
    Q_OBJECT

public:
    WebKitView(QWidget* parent, Framix* control);
    ~WebKitView() override;

    // Creates the keyboard actions; called once by the control right after construction.
    void initializeActions();
    void load(const QUrl& url);
    void closeSubWindows();

public slots:
    void copySelection();
    void inspect();
    void refresh();
    void stopInspect();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool debug = false;
    QWebInspector* inspector = nullptr;
    QMainWindow* inspectorWindow = nullptr;
    // The control may be destroyed by the host while the view lives on in the host's form.
    QPointer<Framix> control;
};
