/*
 * Plans the pages of a PDF from text: parsePageRects reads the rectangles, and planPages turns
 * each into a drawing step with its origin, clip and page break. The order of the lines is the
 * order of drawing.
 */
#include "output/PageRects.h"

#include <QStringList>

namespace framix::output {

namespace {

int decimalField(const QString& field)
{
    bool ok = false;
    // Lines written on another platform may carry a carriage return or padding.
    const int value = field.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

bool PageRect::operator==(const PageRect& other) const
{
    return left == other.left && top == other.top && width == other.width && height == other.height;
}

QVector<PageRect> parsePageRects(const QString& data)
{
    QVector<PageRect> rects;
    const QStringList lines = data.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        // The empty piece after a final line feed has one field and drops out here, while
        // "0,0,800," has four and gets height 0.
        if (fields.size() != 4)
            continue;
        rects.append({decimalField(fields[0]), decimalField(fields[1]), decimalField(fields[2]),
                      decimalField(fields[3])});
    }
    return rects;
}

bool coverSameArea(const PageRect& a, const PageRect& b)
{
    if (a.coversNoArea() || b.coversNoArea())
        return a.coversNoArea() && b.coversNoArea();
    return a == b;
}

QVector<PagePiece> planPages(const QVector<PageRect>& rects)
{
    QVector<PagePiece> pieces;
    for (const PageRect& rect : rects) {
        PagePiece piece;
        // The comparison is with the first rectangle, not the previous one: A, B, B gives false,
        // true, true. The first never starts a page, as the printer already has one open.
        piece.startsPage = !coverSameArea(rect, rects.first());
        // Without an area the clip stays empty, which createPDF takes as drawing the whole
        // document.
        if (!rect.coversNoArea()) {
            piece.origin = QPoint(rect.left, rect.top);
            piece.clip = QRect(rect.left, rect.top, rect.width, rect.height);
        }
        pieces.append(piece);
    }
    return pieces;
}

bool wantsGrayscale(const QString& pageConfig)
{
    return pageConfig.contains(QLatin1String("color_mode:\"grayscale\""), Qt::CaseSensitive);
}

}  // namespace framix::output
