// The control's web page: script dialogs in the host's language and console lines to the debug log.
#pragma once

#include <QWebPage>

#include "FramixExport.h"

class FRAMIX_EXPORT WebKitPage : public QWebPage
{
    Q_OBJECT

public:
    explicit WebKitPage(QObject* parent);
    ~WebKitPage() override;

public slots:
    bool shouldInterruptJavaScript();

protected:
    bool javaScriptConfirm(QWebFrame* frame, const QString& msg) override;
    bool javaScriptPrompt(QWebFrame* frame, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(const QString& message, int lineNumber,
                                  const QString& sourceID) override;
};
