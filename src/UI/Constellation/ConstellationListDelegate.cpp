/*
 * Sizes and paints list rows straight from the model's row structs, not through its data roles.
 * The height and the painting share one cached set of metrics, measured again when it no longer
 * fits the option. Painting works inward from both ends: the leading mark pushes the left edge
 * right, the chevron and the trailing mark push the right edge left, and the title and subtitle
 * are elided into the width between. The chevron's rectangle is a static function, so mouse
 * handling can test clicks against the same geometry that is painted.
 */
#include "UI/Constellation/ConstellationListDelegate.h"

#include "UI/Common/ProjectDot.h"
#include "UI/Constellation/ConstellationListItemModel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// In points, before the zoom.
constexpr double rowInsetX = 8;
constexpr double rowInsetY = 6;
constexpr double spacing = 10;
// Used for the row metrics and again where paint stacks the two lines, so the height and the drawn
// text agree.
constexpr double lineSpacing = 2;
constexpr double dotSize = 10;
constexpr double symbolColumn = 18;
constexpr double chevronWidth = 16;
constexpr double trailingGap = 8;

// Scales, then rounds to whole pixels, halves away from zero: 10 points at a zoom of 1.25 are
// 12.5, so 13 pixels.
int px(double points, double zoom)
{
    return int(std::lround(points * zoom));
}

} // namespace

// The model is not owned. Rows are looked up in it by number, so it has to be the model the view
// shows.
ConstellationListDelegate::ConstellationListDelegate(ConstellationListItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{}

const TwoLineRowMetrics& ConstellationListDelegate::metricsFor(const QStyleOptionViewItem& option) const
{
    // One set is cached, in a mutable member because both callers are const. The returned
    // reference is to that member, so a later call with another font or zoom changes what it
    // refers to.
    if (!m_metrics.fits(option))
        m_metrics = TwoLineRowMetrics::measure(option, chevronWidth, rowInsetY, lineSpacing);
    return m_metrics;
}

QSize ConstellationListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TwoLineRowMetrics& metrics = metricsFor(option);
    const bool twoLines = index.row() < m_model->rowCount() && m_model->row(index.row()).subtitle.has_value();
    return QSize(option.rect.width(), twoLines ? metrics.twoLines : metrics.oneLine);
}

QRect ConstellationListDelegate::chevronRect(const QRect& row, const QWidget* widget)
{
    const double zoom = AppScaledSurface::zoomFactor(widget);
    // The inset on both sides makes the click target wider than the arrow: 16 + 2 * 8 = 32 pixels
    // at zoom 1. QRect::right() is the last pixel inside, hence the + 1: a row over pixels 0 to
    // 199 gives 168 to 199.
    const int width = px(chevronWidth + rowInsetX * 2, zoom);
    return QRect(row.right() - width + 1, row.top(), width, row.height());
}

void ConstellationListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // Leaves before save(), so there is nothing to restore.
    if (index.row() >= m_model->rowCount())
        return;
    const ConstellationListRow& row = m_model->row(index.row());
    const TwoLineRowMetrics& metrics = metricsFor(option);
    const QWidget* widget = option.widget;
    const double zoom = metrics.zoom;
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect rect = option.rect;
    // With no selection the optional is empty and equals no id, so no row is tinted.
    if (m_model->selectedID() == row.id) {
        QColor tint = ViewColors::accent(widget);
        tint.setAlphaF(0.14f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect).adjusted(2, 1, -2, -1), px(6, zoom), px(6, zoom));
        painter->fillPath(path, tint);
    }
    // The keyboard's row: a ring, so that moving with the arrows shows where Space and Return act.
    if ((option.state & QStyle::State_HasFocus) && widget && widget->hasFocus()) {
        QPen ring(ViewColors::accent(widget));
        // The pen reaches half its width to each side of the path; at zoom 1 that is 0.75, less
        // than the 1.5 inset, so the ring stays within the row.
        ring.setWidthF(1.5 * zoom);
        painter->setPen(ring);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(2.5, 1.5, -2.5, -1.5), px(6, zoom), px(6, zoom));
    }

    const QColor secondary = ViewColors::secondary(widget);
    int x = rect.left() + px(rowInsetX, zoom);
    const int column = px(symbolColumn, zoom);
    // A dot wins over a symbol. At zoom 1 a title starts 28 pixels in after a dot (8 + 10 + 10)
    // and 36 after a symbol, whose column is 18 wide.
    if (row.dotColor) {
        const int side = px(dotSize, zoom);
        // center() names a whole pixel, and the added 0.5 moves to that pixel's middle: a row 41
        // high starting at 0 has its centre at 20 and its middle at 20.5.
        ProjectDot::paint(*painter, QRectF(x, rect.center().y() - side / 2.0 + 0.5, side, side),
                          ProjectDot::fillColor(*row.dotColor, widget));
        x += side;
    } else if (!row.symbol.isEmpty()) {
        const int side = metrics.captionHeight;
        painter->drawPixmap(QPointF(x + (column - side) / 2.0, rect.center().y() - side / 2.0 + 0.5),
                            IconTable::tintedSymbol(row.symbol, side, secondary, ratio));
        x += column;
    }
    x += px(spacing, zoom);

    // Trailing, from the right: the chevron, then the count or the mark.
    const QRect chevron = chevronRect(rect, widget);
    // Drawn rather than taken from the icon theme, whose arrows differ in weight and size from desktop to desktop.
    const double arm = 3.5 * zoom;
    // The arms reach back `arm` from the tip, so moving the tip right by half of that centres the
    // arrow in its rectangle.
    const QPointF tip(chevron.center().x() + arm / 2, rect.center().y() + 0.5);
    QPen chevronPen(ViewColors::tertiary(widget));
    chevronPen.setWidthF(1.6 * zoom);
    chevronPen.setCapStyle(Qt::RoundCap);
    chevronPen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(chevronPen);
    painter->drawPolyline(QList<QPointF>{tip + QPointF(-arm, -arm * 1.6), tip, tip + QPointF(-arm, arm * 1.6)});
    // `right` is the edge still free for content; each trailing piece is placed against it and
    // then moves it left.
    int right = chevron.left() - px(spacing, zoom);
    const QColor accent = ViewColors::accent(widget);
    if (!row.trailingText.isEmpty()) {
        painter->setFont(metrics.caption);
        painter->setPen(accent);
        // Measured in the caption font set just above, so the rectangle is as wide as the text
        // drawn in it.
        const int width = QFontMetrics(metrics.caption).horizontalAdvance(row.trailingText);
        painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                          row.trailingText);
        right -= width;
    } else if (!row.trailingSymbol.isEmpty()) {
        const int side = metrics.captionHeight;
        painter->drawPixmap(QPointF(right - side, rect.center().y() - side / 2.0 + 0.5),
                            IconTable::tintedSymbol(row.trailingSymbol, side, accent, ratio));
        right -= side;
    }
    // Taken even when there is no count or mark.
    right -= px(trailingGap, zoom);

    // In a very narrow row the trailing pieces can pass `x`; the width then stops at 0 instead of
    // going negative.
    const int textWidth = std::max(0, right - x);
    const int twoLineHeight = metrics.titleHeight + px(lineSpacing, zoom) + metrics.captionHeight;
    // Tests whether a subtitle is present, not whether it has text, as sizeHint does, so the title
    // keeps its upper place over a blank line. With a title 16 high, a gap of 2 and a caption of
    // 13, the block is 31 and starts 15 above the centre.
    int y = row.subtitle ? rect.center().y() - twoLineHeight / 2 : rect.center().y() - metrics.titleHeight / 2;
    painter->setFont(option.font);
    painter->setPen(ViewColors::primary(widget));
    const QFontMetrics titleMetrics(option.font);
    painter->drawText(QRect(x, y, textWidth, metrics.titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
    if (row.subtitle && !row.subtitle->isEmpty()) {
        y += metrics.titleHeight + px(lineSpacing, zoom);
        painter->setFont(metrics.caption);
        painter->setPen(secondary);
        painter->drawText(QRect(x, y, textWidth, metrics.captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(metrics.caption).elidedText(*row.subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}
