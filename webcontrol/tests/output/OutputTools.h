// Looking into written PDFs with the poppler tools, catching the standard error stream, and
// answering modal dialogs from the event loop.
#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

class QWidget;

namespace outputtest {

int pdfPageCount(const QString& pdf);
// In points, as the file's first page declares it.
QSizeF pdfPageSize(const QString& pdf);
QString pdfPageText(const QString& pdf, int page);
// Top-left corner (points) of the first word on the page, or (-1, -1) without words.
QPointF pdfFirstWordCorner(const QString& pdf, int page);
QImage pdfPageImage(const QString& pdf, int page);
// Pixels of the image that are clearly coloured, not grey.
int colouredPixels(const QImage& image);

// Everything written to file descriptor 2 while it lives.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    QByteArray text();

private:
    int saved_ = -1;
    QString path_;
};

// Calls `answer` with the first modal widget that opens from now on, from the event loop. The
// caller starts the dialog; answered() tells whether one came up.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer);
    ~ModalAnswer();
    bool answered() const { return done_; }

private:
    std::function<void(QWidget*)> answer_;
    bool done_ = false;
    class Poller;
    Poller* poller_;
};

}  // namespace outputtest
