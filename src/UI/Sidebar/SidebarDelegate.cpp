/*
 * Measures and paints one sidebar row from the SidebarRow value that SidebarItemModel stores on
 * its index. `paint` lets the style draw the background, then takes one of two paths: plain text
 * for headers, placeholders and the loading row, or the full row. On the full path a shrinking
 * rectangle, `area`, passes from badge to icon to title, so the order of these steps decides who
 * gets the room, and the markers follow the title's real end. Both methods scale their own lengths
 * by the zoom of the widget being drawn on.
 */
#include "UI/Sidebar/SidebarDelegate.h"

#include "Core/EffectiveLocale.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Sidebar/SidebarItemModel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Lengths in points before the zoom.
constexpr double rowPadding = 4;
constexpr double horizontalInset = 6;
constexpr double itemSpacing = 8;
constexpr double capsuleHorizontal = 5;
constexpr double capsuleVertical = 1;
// Fades what `paint` draws after setting it; the background behind the row is already down by
// then.
constexpr double archivedOpacity = 0.55;

double zoomOf(const QStyleOptionViewItem& option)
{
    return AppScaledSurface::zoomFactor(option.widget);
}

// Kinds whose rows may carry a dot. A symbol is drawn whenever the row names one, whatever this
// answers.
bool hasIcon(const SidebarRow& row)
{
    return row.kind == SidebarRow::Kind::item || row.kind == SidebarRow::Kind::filter ||
           row.kind == SidebarRow::Kind::project || row.kind == SidebarRow::Kind::label;
}

// Shared by `sizeHint` and `paint`, so that a header is measured in the font it is drawn in.
QFont headerFont(const QFont& base)
{
    QFont font = TextStyles::font(TextStyle::subheadline, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Joins ten points lying by turns on an outer and an inner circle around the centre of `box`. In a
// 16 by 16 box the tips lie 8 from the centre and the notches 3.6.
void drawStar(QPainter* painter, const QRectF& box)
{
    // A five-pointed star filled yellow.
    QPainterPath path;
    const QPointF centre = box.center();
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        // Starts straight up, since y grows downwards, and goes on in steps of 36 degrees: point 0
        // is the top tip, point 1 the notch to its right, point 2 the upper right tip.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    // The caller goes on painting the row, so its pen, brush and hints are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xF5, 0xC2, 0x00));
    painter->drawPath(path);
    painter->restore();
}

} // namespace

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A size set on the item itself wins and is taken as it is, without the zoom.
    if (const QVariant fixed = index.data(Qt::SizeHintRole); fixed.isValid())
        return fixed.toSize();
    const double zoom = zoomOf(option);
    const SidebarRow row = SidebarItemModel::row(index);
    const QFontMetrics metrics(row.kind == SidebarRow::Kind::header ? headerFont(option.font) : option.font);
    // Never lower than 10 points, the diameter of the largest dot SidebarRows gives a row. With a
    // zoom of 1.5 and a font 20 high, the content is max(20, 15) = 20 and the padding adds 12,
    // which makes a row of 32.
    const int content = std::max(metrics.height(), int(std::ceil(10 * zoom)));
    // The width is that of the title alone; `paint` makes room for badge, icon and markers by
    // eliding the title.
    return {metrics.horizontalAdvance(row.title), content + int(std::lround(2 * rowPadding * zoom))};
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Rows that hold a widget (the headers with buttons, the progress indicator) are drawn by it.
    if (view && view->indexWidget(index))
        return;

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const SidebarRow row = SidebarItemModel::row(index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const double zoom = zoomOf(option);
    // Rounds to whole pixels after the zoom, so that neighbouring rectangles share exact edges.
    const auto pt = [zoom](double length) { return int(std::lround(length * zoom)); };

    // `initStyleOption` copied the item's text into the option. It is cleared because the title is
    // drawn by hand further down, elided to the room that is left.
    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    painter->save();
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    // On a selected row the secondary colour gives way to the highlighted text colour too, so that
    // badge and captions stand out from the selection.
    const QColor primary = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    const QColor secondary = selected ? primary : ViewColors::secondary(widget);
    QRect area = opt.rect.adjusted(pt(horizontalInset), 0, -pt(horizontalInset), 0);

    // These rows have neither badge nor icon column: their text starts at the inset and may use
    // the whole width. They leave early and so need a `restore` of their own.
    if (row.kind == SidebarRow::Kind::header || row.kind == SidebarRow::Kind::placeholder ||
        row.kind == SidebarRow::Kind::loading) {
        const QFont font = row.kind == SidebarRow::Kind::header ? headerFont(opt.font) : opt.font;
        painter->setFont(font);
        painter->setPen(secondary);
        const QString shown = QFontMetrics(font).elidedText(row.title, Qt::ElideRight, area.width());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        painter->restore();
        return;
    }

    if (row.isArchived)
        painter->setOpacity(archivedOpacity);

    // Badge first: the title takes what is left.
    QFont font = opt.font;
    const QString badge = SidebarRows::badgeText(row.count, effectiveLocale(opt.locale));
    // The badge hugs the right edge. With `area` ending at 200, a badge 14 wide and a gap of 8,
    // the text starts at 186 and `area` then ends at 178.
    if (!badge.isEmpty()) {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(badge);
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(QRect(area.right() - width, area.top(), width, area.height()),
                          Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, badge);
        area.setRight(area.right() - width - pt(itemSpacing));
    }

    // Symbol or dot, in a column as wide as a line of text so that titles line up.
    const int iconSide = QFontMetrics(font).height();
    // Measured before a parent's title gets its heavier weight, so the column is equally wide on
    // parent and leaf rows.
    const QRect iconBox(area.left(), area.top() + (area.height() - iconSide) / 2, iconSide, iconSide);
    if (hasIcon(row) && row.dotSize > 0) {
        const double diameter = row.dotSize * zoom;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ProjectDot::fillColor(row.hexColor, widget));
        // QRect::center() answers a whole pixel, and the added 0.5 moves to the middle of that
        // pixel. In a box 17 wide the centre is 8, so a dot of 8 runs from 4.5 to 12.5, around the
        // true middle 8.5.
        painter->drawEllipse(QRectF(iconBox.center().x() - diameter / 2 + 0.5,
                                    iconBox.center().y() - diameter / 2 + 0.5, diameter, diameter));
    } else if (!row.systemImage.isEmpty()) {
        IconTable::icon(SidebarRows::iconForSymbol(row.systemImage))
            .paint(painter, iconBox, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }
    // QRect::right() is the last pixel inside the box, hence the added 1. The column is skipped
    // even when nothing was drawn in it.
    area.setLeft(iconBox.right() + 1 + pt(itemSpacing));

    // Markers after the title.
    const QFont small = TextStyles::font(TextStyle::caption2, font);
    const QFontMetrics smallMetrics(small);
    const QString archived = tr("Archived");
    const int starSide = smallMetrics.height();
    const int capsuleWidth = smallMetrics.horizontalAdvance(archived) + 2 * pt(capsuleHorizontal);
    // Room for the markers is set aside before the title is elided, or a long title would push
    // them out of the row. A star of 12 with a gap of 8 leaves the title 130 of 150.
    int markers = 0;
    if (row.isFavorite && row.kind == SidebarRow::Kind::project)
        markers += starSide + pt(itemSpacing);
    if (row.isArchived && row.kind == SidebarRow::Kind::project)
        markers += capsuleWidth + pt(itemSpacing);

    if (row.isParent)
        font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    // In a very narrow sidebar the markers alone can exceed the row; the title then gets no room
    // rather than a negative width.
    const int titleRoom = std::max(0, area.width() - markers);
    const QString title = metrics.elidedText(row.title, Qt::ElideRight, titleRoom);
    painter->setFont(font);
    painter->setPen(primary);
    const int titleWidth = std::min(metrics.horizontalAdvance(title), titleRoom);
    painter->drawText(QRect(area.left(), area.top(), titleWidth + 1, area.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    // The markers follow the text as drawn, not the room it could have used, so a short title has
    // its star right beside it.
    int x = area.left() + titleWidth + pt(itemSpacing);

    if (row.isFavorite && row.kind == SidebarRow::Kind::project) {
        drawStar(painter, QRectF(x, area.top() + (area.height() - starSide) / 2.0, starSide, starSide));
        x += starSide + pt(itemSpacing);
    }
    if (row.isArchived && row.kind == SidebarRow::Kind::project) {
        // The corner radius is half the height, which makes the ends round: a text height of 12 at
        // zoom 1 gives a capsule 14 high with a radius of 7.
        const int height = smallMetrics.height() + 2 * pt(capsuleVertical);
        const QRectF capsule(x, area.top() + (area.height() - height) / 2.0, capsuleWidth, height);
        // The fill stays based on the unselected secondary colour; only the word inside follows
        // the selection.
        QColor fill = ViewColors::secondary(widget);
        fill.setAlphaF(0.15f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, archived);
    }
    painter->restore();
}
