/*
 * Works out row heights from an option's font and its widget's zoom, and tells whether heights
 * worked out before still apply.
 */
#include "UI/Common/TwoLineRowMetrics.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"

#include <QFontMetrics>
#include <QStyleOptionViewItem>

#include <algorithm>

TwoLineRowMetrics TwoLineRowMetrics::measure(const QStyleOptionViewItem& option, double symbolHeight,
                                             double padding, double lineSpacing)
{
    TwoLineRowMetrics metrics;
    metrics.font = option.font;
    metrics.zoom = AppScaledSurface::zoomFactor(option.widget);
    metrics.caption = TextStyles::font(TextStyle::caption, option.font);
    metrics.titleHeight = QFontMetrics(option.font).height();
    metrics.captionHeight = QFontMetrics(metrics.caption).height();
    // Rounded before doubling, so top and bottom get the same whole number: 6 points at zoom 1.25
    // are 7.5, rounded to 8, 16 in all.
    const int paddings = qRound(padding * metrics.zoom) * 2;
    metrics.oneLine = std::max(metrics.titleHeight, qRound(symbolHeight * metrics.zoom)) + paddings;
    metrics.twoLines =
        metrics.titleHeight + qRound(lineSpacing * metrics.zoom) + metrics.captionHeight + paddings;
    return metrics;
}

bool TwoLineRowMetrics::fits(const QStyleOptionViewItem& option) const
{
    // Padding, symbol height and line spacing are not compared: a caller that changes them has to
    // measure again.
    return zoom == AppScaledSurface::zoomFactor(option.widget) && font == option.font;
}
