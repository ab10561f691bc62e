#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// Children placed left to right and wrapped onto further rows like words: the arithmetic behind the detail pane's
// flow of tag chips, kept apart from the widgets so that it can be checked on plain sizes.
namespace FlowArithmetic {

struct Placement
{
    // The top-left corner of each child, in the children's order.
    QList<QPointF> points;
    // The widest row's right edge and the bottom of the last row; (0, 0) without children.
    QSizeF size;

    bool operator==(const Placement&) const = default;
};

// `width` none (or infinite): one row. `spacing` separates neighbours in a row and the rows themselves. The first
// child of a row never wraps, however wide; a child that ends exactly at `width` stays in its row.
Placement layout(const QList<QSizeF>& sizes, std::optional<double> width, double spacing);

} // namespace FlowArithmetic
