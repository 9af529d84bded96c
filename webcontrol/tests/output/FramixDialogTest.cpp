// The export and print dialogs, answered from the event loop; the PDFs land in temporary folders.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QWebView>

#include "ControlFixture.h"
#include "OutputTools.h"

namespace {

using namespace outputtest;

// Shows a page with a single known word, so a PDF can be checked by its text. Exports without a
// requested name are proposed in documents; the tests pick their own targets in chosen, and either
// folder can be checked for stray files.
class Dialogs : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_TRUE(documents.isValid());
        ASSERT_TRUE(chosen.isValid());
        // Set before the control is created, so that it is in place from the control's start. The
        // variable belongs to the whole process, hence its removal in TearDown.
        qputenv("TAVESK_DOCUMENTS_LOCATION", documents.path().toUtf8());
        writePage(QStringLiteral("text.html"),
                  recordingPage("<p style='font: 30px sans-serif'>PRINTEDWORDS</p>"));
        ASSERT_NE(createControl("text.html"), nullptr);
        ASSERT_TRUE(fillAndWait());
    }

    void TearDown() override
    {
        ControlFixture::TearDown();
        qunsetenv("TAVESK_DOCUMENTS_LOCATION");
    }

    QWebView* view() const { return qobject_cast<QWebView*>(fmx->widget()); }

    // Finds an action by its visible text and returns null when there is none; the callers use the
    // result unchecked, so a renamed action crashes the test.
    QAction* viewAction(const QString& text) const
    {
        for (QAction* action : view()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Sends the request through the page's own script and returns the reply as text. jsString
    // turns each argument into a script literal.
    QString ajax(const QString& method, const QString& url, const QString& data)
    {
        return js(QStringLiteral("fmx.ajax(%1, %2, %3, 'json')")
                      .arg(jsString(method), jsString(url), jsString(data)))
            .toString();
    }

    QTemporaryDir documents;
    QTemporaryDir chosen;
};

// What the save dialog showed, and the file to answer it with (empty: cancel).
struct SaveDialogSeen
{
    QString title;
    QStringList filters;
    QString proposed;
};

// Returns the handler that ModalAnswer runs on the modal dialog. It keeps a reference to seen,
// which therefore has to outlive the handler, but its own copy of the answer.
std::function<void(QWidget*)> answerSave(SaveDialogSeen& seen, const QString& answer)
{
    return [&seen, answer](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Some other modal window is closed so that the test does not hang in it; seen then stays
        // empty and the comparisons fail.
        if (!dialog) {
            modal->close();
            return;
        }
        // Recorded before answering, while the dialog still shows its own proposal.
        seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->selectedFiles().value(0)};
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed as the user would: selecting a file in another folder lags behind the folder
        // model of the dialog.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the save dialog has no file name field";
            dialog->reject();
            return;
        }
        name->setText(answer);
        // Through the base class: the file dialog's own override is protected.
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Four ways to start an export, each cancelled after the dialog's title, filter and proposed file
// have been recorded.
TEST_F(Dialogs, ExportProposesTheRequestedFileOrTheDocumentsFolder)
{
    const QString requested = chosen.filePath(QStringLiteral("requested name.pdf"));
    const QString standard = documents.filePath(QStringLiteral("export.pdf"));
    struct Case
    {
        const char* name;
        std::function<void()> trigger;
        QString proposed;
    };
    const Case cases[] = {
        {"request with a file name",
         [&] {
             // The path holds slashes and a blank, so it is percent-encoded as a form value.
             EXPECT_EQ(ajax("POST", "/app/ExportPDF/run",
                            "filename=" + QUrl::toPercentEncoding(requested)),
                       QStringLiteral("{}"));
         },
         requested},
        {"request without one", [&] { ajax("POST", "/app/ExportPDF/run", "other=1"); }, standard},
        {"request with an empty one", [&] { ajax("POST", "/app/ExportPDF/run", "filename="); },
         standard},
        // Each request's record is emptied when it ends, so the key finds no file name.
        {"keyboard after a request",
         [&] {
             // A different request carries the file name here; the export started afterwards by
             // the action must still propose export.pdf.
             ajax("GET", "/app/Document/list", "filename=" + QUrl::toPercentEncoding(requested));
             viewAction("print pdf")->trigger();
         },
         standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDialogSeen seen;
        // Has to exist before the trigger, because the dialog runs its own event loop and the
        // trigger does not return until it is answered.
        ModalAnswer answer(answerSave(seen, QString()));
        c.trigger();
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(seen.title, QStringLiteral("Export File"));
        EXPECT_EQ(seen.filters, QStringList({"PDF (*.pdf)"}));
        EXPECT_EQ(seen.proposed, c.proposed);
    }
    // Every dialog was cancelled: nothing written anywhere.
    EXPECT_TRUE(QDir(documents.path()).isEmpty());
    EXPECT_TRUE(QDir(chosen.path()).isEmpty());
}

// Types a name without an extension and then checks the page count, text, paper size and position
// of the word in the written file.
TEST_F(Dialogs, ExportWritesTheChosenFileWithWideMargins)
{
    const QString target = chosen.filePath(QStringLiteral("report"));
    SaveDialogSeen seen;
    ModalAnswer answer(answerSave(seen, target));
    fmx->exportPDF();
    ASSERT_TRUE(answer.answered());
    // No extension is added to the chosen name.
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".pdf")));
    EXPECT_EQ(pdfPageCount(target), 1);
    EXPECT_EQ(pdfPageText(target, 1), QStringLiteral("PRINTEDWORDS"));
    const QSizeF size = pdfPageSize(target);
    // A4 in points: 210 mm / 25.4 * 72 is 595.3, and 297 mm gives 841.9.
    EXPECT_NEAR(size.width(), 595.3, 0.5);
    EXPECT_NEAR(size.height(), 841.9, 0.5);
    // 30 mm are 85 points; the page's own margin comes on top.
    const QPointF corner = pdfFirstWordCorner(target, 1);
    // The lower bounds prove the margin; the upper ones leave room for the page's own margin and
    // the line height, and would catch a margin applied twice.
    EXPECT_GE(corner.x(), 85.0);
    EXPECT_LT(corner.x(), 120.0);
    EXPECT_GE(corner.y(), 85.0);
    EXPECT_LT(corner.y(), 140.0);
}

// Chooses the print dialog's file printer and the file to print to (empty: cancel).
std::function<void(QWidget*)> answerPrint(QWidget*& parent, const QString& file)
{
    // The parent is handed out through a reference so that the test can compare it after the
    // dialog has gone; the variable must outlive the handler.
    return [&parent, file](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        parent = dialog->parentWidget();
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* filename = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        // The fields are looked up by the object names inside Qt's dialog, so a dialog built
        // differently is reported as a failure and cancelled instead of left open.
        if (!printers || !filename) {
            ADD_FAILURE() << "the print dialog has no file printer";
            dialog->reject();
            return;
        }
        // The file printer is taken to be the last entry of the list. It is selected before the
        // file name is set, so the name applies to that printer.
        printers->setCurrentIndex(printers->count() - 1);
        filename->setText(file);
        dialog->accept();
    };
}

// Goes through the view's action, whereas the cancel test below calls print() directly; in both
// the dialog must belong to the view.
TEST_F(Dialogs, PrintGoesToThePrinterChosenInTheDialog)
{
    const QString target = chosen.filePath(QStringLiteral("printed.pdf"));
    QWidget* parent = nullptr;
    ModalAnswer answer(answerPrint(parent, target));
    viewAction("print")->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(parent, view());
    // An ASSERT, since reading text from a file that was not printed would make no sense.
    ASSERT_EQ(pdfPageCount(target), 1);
    EXPECT_EQ(pdfPageText(target, 1), QStringLiteral("PRINTEDWORDS"));
}

TEST_F(Dialogs, CancelledPrintDialogPrintsNothing)
{
    // Starts as null, so the comparison with the view also proves that a print dialog, and not
    // some other window, was answered.
    QWidget* parent = nullptr;
    ModalAnswer answer(answerPrint(parent, QString()));
    fmx->print();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(parent, view());
    EXPECT_TRUE(QDir(chosen.path()).isEmpty());
}

}  // namespace
