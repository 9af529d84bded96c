// Pagination of a PDF along rectangles that the page's script has measured in CSS pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

namespace framix::output {

struct PageRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // A rectangle without width or height covers no area.
    bool coversNoArea() const { return width <= 0 || height <= 0; }
    bool operator==(const PageRect& other) const;
};

// One drawing step of the PDF: the document drawn from `origin` (its top-left corner on paper),
// cut to `clip` in document coordinates, on a fresh page or on top of the current one.
struct PagePiece
{
    bool startsPage = false;
    QPoint origin;
    // Empty when the whole document is drawn (rectangles that cover no area).
    QRect clip;
};

// Lines separated by line feeds, each "left,top,width,height"; lines with another number of
// fields are skipped, fields that are not decimal integers count as 0.
QVector<PageRect> parsePageRects(const QString& data);

// Rectangles that cover no area are all the same area, whatever their corners say.
bool coverSameArea(const PageRect& a, const PageRect& b);

// Every rectangle that covers another area than the first one starts a page of its own.
QVector<PagePiece> planPages(const QVector<PageRect>& rects);

// Only this exact setting in the page configuration asks for grey scale.
bool wantsGrayscale(const QString& pageConfig);

}  // namespace framix::output
