// The page on paper, through the platform's print dialog.
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "Framix.h"
#include "WebKitView.h"

void Framix::print()
{
    if (!view)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // On the heap: the dialog is the view's child, and the host may close the form meanwhile.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, view);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (accepted && view)
        view->print(&printer);
}
