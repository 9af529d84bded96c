/*
 * Answers the page's script dialogs with Qt dialogs captioned in the host's language, and passes
 * console messages and failed loads to the debug log. The web engine calls the overrides, and each
 * dialog blocks in exec() until the user has answered. Logging depends on FMX_DEBUG_CONSOLE,
 * looked up again for every message, and its presence alone counts, even with an empty value.
 */
#include "WebKitPage.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

#include "core/ConsoleLine.h"
#include "core/DialogTexts.h"
#include "kadrocore/kadro.h"

namespace {

// Read for every dialog: the user may switch the host's language while the page is open.
framix::core::DialogTexts hostDialogTexts()
{
    const kadro::String language = kadro::Option(kadro::String("ISO_Language")).toString();
    return framix::core::dialogTexts(QString::fromUtf8(language.data()));
}

}  // namespace

WebKitPage::WebKitPage(QObject* parent) : QWebPage(parent)
{
    // A script or style sheet the page names but the engine cannot fetch fails without a word in
    // the console; with the console switched on the author hears of it there.
    connect(
        networkAccessManager(), &QNetworkAccessManager::finished, this, [](QNetworkReply* reply) {
            if (!qEnvironmentVariableIsSet("FMX_DEBUG_CONSOLE") ||
                reply->error() == QNetworkReply::NoError ||
                reply->error() == QNetworkReply::OperationCanceledError)
                return;
            qDebug("[dbg] fmx:load failed: %s: %s", reply->url().toString().toUtf8().constData(),
                   reply->errorString().toUtf8().constData());
        });
}

WebKitPage::~WebKitPage() = default;

bool WebKitPage::shouldInterruptJavaScript()
{
    // False lets a long-running script carry on, without the question QWebPage would put to the
    // user.
    return false;
}

bool WebKitPage::javaScriptConfirm(QWebFrame*, const QString& msg)
{
    const framix::core::DialogTexts texts = hostDialogTexts();
    QMessageBox box(view());
    box.setWindowTitle(texts.confirmTitle);
    QPushButton* yes = box.addButton(texts.yes, QMessageBox::AcceptRole);
    box.addButton(texts.no, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setIcon(QMessageBox::Question);
    // By default the box guesses the format, and a message that looks like HTML would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(msg);
    box.exec();
    // Escape or closing the window counts as the reject button, so the script gets false for both.
    return box.clickedButton() == yes;
}

bool WebKitPage::javaScriptPrompt(QWebFrame*, const QString& msg, const QString& defaultValue,
                                  QString* result)
{
    const framix::core::DialogTexts texts = hostDialogTexts();
    QInputDialog dialog(view());
    dialog.setWindowTitle(msg);
    dialog.setCancelButtonText(texts.cancel);
    dialog.setOkButtonText(texts.ok);
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    // After a cancel, result stays untouched; an accepted empty text still returns true, which
    // keeps the two cases apart for the script.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.textValue();
    return true;
}

void WebKitPage::javaScriptConsoleMessage(const QString& message, int lineNumber,
                                          const QString& sourceID)
{
    if (!qEnvironmentVariableIsSet("FMX_DEBUG_CONSOLE"))
        return;
    QString line;
    // The line is passed as an argument, not as the format, so a percent sign in a page's message
    // is printed as it is.
    if (framix::core::consoleLogLine(message, lineNumber, sourceID, line))
        qDebug("%s", line.toUtf8().constData());
}
