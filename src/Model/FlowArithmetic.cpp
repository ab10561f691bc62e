/*
 * Places sizes in rows in a single pass, wrapping at the given width.
 */
#include "Model/FlowArithmetic.h"

#include <algorithm>
#include <limits>

FlowArithmetic::Placement FlowArithmetic::layout(const QList<QSizeF>& sizes, std::optional<double> width,
                                                 double spacing)
{
    const double available = width.value_or(std::numeric_limits<double>::infinity());
    Placement out;
    out.points.reserve(sizes.size());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (const QSizeF& size : sizes) {
        // With width 100, spacing 10 and three children 40 wide, the third would end at 140 and
        // wraps to x = 0.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.points.append(QPointF(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
        // x already includes the gap after this child, which is no part of the row.
        widest = std::max(widest, x - spacing);
    }
    out.size = sizes.isEmpty() ? QSizeF(0, 0) : QSizeF(widest, y + rowHeight);
    return out;
}
