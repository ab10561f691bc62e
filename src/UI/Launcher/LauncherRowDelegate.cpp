/*
 * Draws the launcher's rows and reports their heights. Both sizeHint and paint read the row from
 * the item model by index and share one cached set of fonts and measurements, so height and layout
 * agree. Painting works from the edges inward: highlight, icon or dot on the left, shortcut on the
 * right, then title and subtitle elided into the width that remains.
 */
#include "UI/Launcher/LauncherRowDelegate.h"

#include "UI/Common/ProjectDot.h"
#include "UI/Launcher/LauncherRowItemModel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// In points, before the zoom.
constexpr double rowInset = 6;
constexpr double verticalPadding = 4 + 4;
constexpr double iconColumn = 22;
constexpr double iconSize = 16;
constexpr double dotSize = 10;
constexpr double spacing = 12;
constexpr double lineSpacing = 2;

} // namespace

LauncherRowDelegate::LauncherRowDelegate(LauncherRowItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{}

// Measures again only when the cached values no longer fit the option. The result refers to the
// single cache, so a later call with a different option overwrites what an earlier caller still
// holds.
const LauncherRowDelegate::Metrics& LauncherRowDelegate::metricsFor(const QStyleOptionViewItem& option) const
{
    if (m_metrics.fits(option))
        return m_metrics;
    Metrics metrics{TwoLineRowMetrics::measure(option, iconSize, verticalPadding, lineSpacing), {}};
    // Starts from the caption font to keep its size. The style hint lets Qt choose a fixed-pitch
    // font where no family has the name set here.
    metrics.shortcut = metrics.caption;
    metrics.shortcut.setFamilies({QStringLiteral("monospace")});
    metrics.shortcut.setStyleHint(QFont::Monospace);
    m_metrics = metrics;
    return m_metrics;
}

QSize LauncherRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& metrics = metricsFor(option);
    // Tests whether a subtitle is set, not whether it has text, so an empty one still gets two
    // lines, just as paint lays it out. An index past the last row gets one line.
    const bool subtitle = index.row() < m_model->rowCount() && m_model->row(index.row()).subtitle.has_value();
    return QSize(option.rect.width(), subtitle ? metrics.twoLines : metrics.oneLine);
}

void LauncherRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() >= m_model->rowCount())
        return;
    const LauncherRow& row = m_model->row(index.row());
    const Metrics& metrics = metricsFor(option);
    const QWidget* widget = option.widget;
    const double zoom = metrics.zoom;
    const auto px = [zoom](double points) { return qRound(points * zoom); };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The side inset follows the zoom, while the one pixel above and below does not.
    const QRect box = option.rect.adjusted(px(rowInset), 1, -px(rowInset), -1);
    if (index.row() == m_model->selectedRow()) {
        QColor tint = ViewColors::accent(widget);
        tint.setAlphaF(0.14f);
        QPainterPath path;
        path.addRoundedRect(box, px(6), px(6));
        painter->fillPath(path, tint);
    }
    // Set after the highlight is filled, so a disabled row dims its icon, shortcut and text but
    // not the tint. The final restore undoes it.
    painter->setOpacity(row.isEnabled ? 1.0 : 0.45);

    const int left = box.left() + px(10);
    const QRect iconBox(left, box.top(), px(iconColumn), box.height());
    // A colour that is set but empty still draws the dot. In this branch the symbol and the
    // destructive colour play no part.
    if (row.projectColor) {
        const double side = dotSize * zoom;
        const QPointF centre = QRectF(iconBox).center();
        ProjectDot::paint(*painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                          ProjectDot::fillColor(*row.projectColor, widget));
    } else {
        const int side = px(iconSize);
        const QColor color = row.isDestructive ? ViewColors::red() : ViewColors::accent(widget);
        // The pixel ratio goes in so that the symbol is rendered for the screen's density, while
        // the target rectangle stays in logical pixels.
        const QPixmap pixmap =
            IconTable::tintedSymbol(row.systemImage, side, color, painter->device()->devicePixelRatioF());
        if (!pixmap.isNull()) {
            painter->drawPixmap(QRect(iconBox.left() + (iconBox.width() - side) / 2,
                                      iconBox.top() + (iconBox.height() - side) / 2, side, side),
                                pixmap);
        }
    }

    int right = box.right() - px(10);
    if (row.shortcut) {
        painter->setFont(metrics.shortcut);
        painter->setPen(ViewColors::tertiary(widget));
        const int width = QFontMetrics(metrics.shortcut).horizontalAdvance(*row.shortcut);
        painter->drawText(QRect(right - width, box.top(), width, box.height()), Qt::AlignVCenter | Qt::AlignRight,
                          *row.shortcut);
        // Takes the shortcut's room from the text: at zoom 1, a shortcut 30 pixels wide ends the
        // title 42 pixels earlier.
        right -= width + px(spacing);
    }

    // QRect::right() is the last pixel inside the box, hence the 1 before the gap.
    const int textLeft = iconBox.right() + 1 + px(spacing);
    // In a very narrow list the shortcut can pass the text's left edge; the width then stops at 0
    // instead of going negative.
    const int textWidth = std::max(0, right - textLeft);
    const int textHeight =
        row.subtitle ? metrics.titleHeight + px(lineSpacing) + metrics.captionHeight : metrics.titleHeight;
    // Centres title and subtitle as one block: a box 40 high with a title of 18, a gap of 2 and a
    // caption of 14 leaves 6, so the text starts 3 below the top.
    int top = box.top() + (box.height() - textHeight) / 2;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // Plain text: a title that looks like markup or holds "&" shows as typed.
    painter->drawText(QRect(textLeft, top, textWidth, metrics.titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(option.font).elidedText(row.title, Qt::ElideRight, textWidth));
    if (row.subtitle) {
        top += metrics.titleHeight + px(lineSpacing);
        painter->setFont(metrics.caption);
        painter->setPen(ViewColors::secondary(widget));
        painter->drawText(QRect(textLeft, top, textWidth, metrics.captionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(metrics.caption).elidedText(*row.subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}
