// The page as a PDF: along the script's page rectangles, or paginated by the view on request.
#include <QDir>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QWebFrame>
#include <QWebPage>

#include "Framix.h"
#include "WebKitView.h"
#include "core/StandardError.h"
#include "files/PathCheck.h"
#include "output/OutputFile.h"
#include "output/PageRects.h"

bool Framix::createPDF(QString qsFilename, QString qsdata, QString qspage_config)
{
    if (!view)
        return false;
    const QByteArray painterFailure = "cannot open painter:" + qsFilename.toUtf8() + '\n';
    // A printer without an output file prints on the system's default printer instead; a FIFO
    // or a device would block the GUI thread or swallow the pages.
    // The file must lie in a folder the host lets its pages write; the name checked, with its
    // links resolved, is the name printed to. A relative name is taken from the current folder,
    // as the printer would take it.
    const QString granted =
        qsFilename.isEmpty()
            ? QString()
            : checkedPath("createPDF", QDir::current().absoluteFilePath(qsFilename),
                          framix::files::Access::Write)
                  .path;
    if (granted.isEmpty() || !framix::output::claimOutputFile(granted)) {
        framix::core::writeStandardError(painterFailure);
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(granted);
    // One device unit per CSS pixel at zoom 1.
    printer.setResolution(view->logicalDpiX());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setColorMode(framix::output::wantsGrayscale(qspage_config) ? QPrinter::GrayScale
                                                                       : QPrinter::Color);

    QPainter painter;
    if (!painter.begin(&printer)) {
        framix::core::writeStandardError(painterFailure);
        return false;
    }

    const QVector<framix::output::PagePiece> pieces =
        framix::output::planPages(framix::output::parsePageRects(qsdata));

    // Lay the whole document out at once, at zoom 1, so that the rectangles fit what is drawn.
    QWebPage* page = view->page();
    QWebFrame* frame = page->mainFrame();
    const qreal zoom = view->zoomFactor();
    const QPoint scrolled = frame->scrollPosition();
    view->setZoomFactor(1.0);
    const QSize viewport = page->viewportSize();
    page->setViewportSize(frame->contentsSize());

    bool pageFailed = false;
    for (const framix::output::PagePiece& piece : pieces) {
        if (piece.startsPage && !printer.newPage()) {
            framix::core::writeStandardError("cannot create new page, disk full?\n");
            pageFailed = true;
            break;
        }
        painter.translate(-piece.origin);
        // Each page shows its rectangle alone, so nothing below a short rectangle shows twice.
        if (piece.clip.isEmpty())
            frame->render(&painter);
        else
            frame->render(&painter, QRegion(piece.clip));
        painter.translate(piece.origin);
    }

    painter.end();
    page->setViewportSize(viewport);
    view->setZoomFactor(zoom);
    // The whole-document layout scrolled the page to its top; the user keeps the place.
    frame->setScrollPosition(scrolled);
    return !pageFailed;
}

void Framix::exportPDF()
{
    if (!view)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(30, 30, 30, 50), QPageLayout::Millimeter);

    QString proposed =
        storageLocation(QStringLiteral("DocumentsLocation")) + QStringLiteral("/export.pdf");
    const QByteArray filename = parameters.value("filename");
    if (!filename.isEmpty())
        proposed = QString::fromUtf8(filename);

    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, tr("Export File"), proposed, tr("PDF (*.pdf)"));
    // The host may have closed the form while the dialog was open.
    if (chosen.isEmpty() || !view)
        return;
    printer.setOutputFileName(chosen);
    view->print(&printer);
}
