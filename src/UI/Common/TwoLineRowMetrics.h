#pragma once

#include <QFont>

class QStyleOptionViewItem;

// The heights of a painted list row of a title over an optional caption line, worked out once per font and zoom
// and kept by the delegate, so a list of thousands of rows measures no text.
struct TwoLineRowMetrics
{
    QFont font;
    double zoom = 0;
    QFont caption;
    int titleHeight = 0;
    int captionHeight = 0;
    // A row of the title alone, at least as tall as its leading or trailing symbol.
    int oneLine = 0;
    // A row of the title and the caption line.
    int twoLines = 0;

    // The arguments are in points, before the zoom; `padding` is added above and below.
    static TwoLineRowMetrics measure(const QStyleOptionViewItem& option, double symbolHeight, double padding,
                                     double lineSpacing);
    // True when `option` still has the font and zoom these were measured for.
    bool fits(const QStyleOptionViewItem& option) const;
};
