#include "UI/Sidebar/SidebarModel.h"

#include "Core/EffectiveLocale.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Lengths in points before the zoom.
constexpr double rowPadding = 4;
constexpr double horizontalPadding = 6;
constexpr double itemSpacing = 8;
constexpr double capsuleHorizontal = 5;
constexpr double capsuleVertical = 1;
constexpr double archivedOpacity = 0.55;

double zoomOf(const QStyleOptionViewItem& option)
{
    return AppScaledSurface::zoomFactor(option.widget);
}

bool hasIcon(const SidebarRow& row)
{
    return row.kind == SidebarRow::Kind::item || row.kind == SidebarRow::Kind::filter ||
           row.kind == SidebarRow::Kind::project || row.kind == SidebarRow::Kind::label;
}

QFont headerFont(const QFont& base)
{
    QFont font = TextStyles::font(TextStyle::subheadline, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

void drawStar(QPainter* painter, const QRectF& box)
{
    // A five-pointed star filled yellow.
    QPainterPath path;
    const QPointF centre = box.center();
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xF5, 0xC2, 0x00));
    painter->drawPath(path);
    painter->restore();
}

} // namespace

// Model

SidebarModel::SidebarModel(QObject* parent)
    : QStandardItemModel(parent)
{}

SidebarRow SidebarModel::row(const QModelIndex& index)
{
    return index.data(RowRole).value<SidebarRow>();
}

void SidebarModel::fill(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const
{
    SidebarRow shown = row;
    shown.children.clear();
    item->setData(QVariant::fromValue(shown), RowRole);
    item->setData(row.title, Qt::DisplayRole);
    item->setData(SidebarRows::accessibleText(row, locale), Qt::AccessibleTextRole);
    // The tooltip shows a title cut short in full; titles are data, never markup.
    if (row.kind == SidebarRow::Kind::project || row.kind == SidebarRow::Kind::filter ||
        row.kind == SidebarRow::Kind::label)
        item->setData(row.title.toHtmlEscaped(), Qt::ToolTipRole);
    item->setFlags(row.isSelectable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
}

void SidebarModel::fillCount(QStandardItem* item, const SidebarRow& row, const QLocale& locale) const
{
    SidebarRow shown = row;
    shown.children.clear();
    item->setData(QVariant::fromValue(shown), RowRole);
    item->setData(SidebarRows::accessibleText(row, locale), Qt::AccessibleTextRole);
}

QStandardItem* SidebarModel::makeItem(const SidebarRow& row, const QLocale& locale) const
{
    auto* item = new QStandardItem;
    fill(item, row, locale);
    for (const SidebarRow& child : row.children)
        item->appendRow(makeItem(child, locale));
    return item;
}

void SidebarModel::updateCounts(QStandardItem* item, const SidebarRow& row, const SidebarRow& shown,
                                const QLocale& locale)
{
    if (row == shown)
        return;
    if (row.count != shown.count)
        fillCount(item, row, locale);
    for (qsizetype i = 0; i < row.children.size(); ++i)
        updateCounts(item->child(int(i)), row.children.at(i), shown.children.at(i), locale);
}

bool SidebarModel::setRows(const QList<SidebarRow>& rows, const QLocale& locale, bool force)
{
    const bool sameShape = !force && m_projectsHeader && rows.size() == m_rows.size() && [&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(rows.at(i) == m_rows.at(i)) && !rows.at(i).sameShape(m_rows.at(i)))
                return false;
        }
        return true;
    }();
    if (sameShape) {
        // Only the items whose badge changed are written, so only their rows repaint.
        for (qsizetype i = 0; i < rows.size(); ++i)
            updateCounts(item(int(i)), rows.at(i), m_rows.at(i), locale);
        m_rows = rows;
        return false;
    }
    m_rows = rows;
    rebuild(locale);
    return true;
}

void SidebarModel::rebuild(const QLocale& locale)
{
    using Section = SidebarRow::Section;
    QList<SidebarRow> before, between, after;
    std::optional<SidebarRow> projectsHeader, tagsHeader;
    for (const SidebarRow& row : std::as_const(m_rows)) {
        if (row.kind == SidebarRow::Kind::header && row.section == Section::projects)
            projectsHeader = row;
        else if (row.kind == SidebarRow::Kind::header && row.section == Section::tags)
            tagsHeader = row;
        else if (!projectsHeader)
            before.append(row);
        else if (!tagsHeader)
            between.append(row);
        else
            after.append(row);
    }
    Q_ASSERT(projectsHeader && tagsHeader);

    if (!m_projectsHeader) {
        m_projectsHeader = makeItem(*projectsHeader, locale);
        m_tagsHeader = makeItem(*tagsHeader, locale);
        appendRow(m_projectsHeader);
        appendRow(m_tagsHeader);
    } else {
        fill(m_projectsHeader, *projectsHeader, locale);
        fill(m_tagsHeader, *tagsHeader, locale);
        // Everything but the two headers goes.
        removeRows(0, m_projectsHeader->row());
        removeRows(1, m_tagsHeader->row() - 1);
        removeRows(2, rowCount() - 2);
    }
    for (qsizetype i = 0; i < before.size(); ++i)
        insertRow(int(i), makeItem(before.at(i), locale));
    const int afterProjects = m_projectsHeader->row() + 1;
    for (qsizetype i = 0; i < between.size(); ++i)
        insertRow(afterProjects + int(i), makeItem(between.at(i), locale));
    for (const SidebarRow& row : std::as_const(after))
        appendRow(makeItem(row, locale));
}

QModelIndexList SidebarModel::allIndexes() const
{
    QModelIndexList out;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int i = 0; i < rowCount(parent); ++i) {
            const QModelIndex child = index(i, 0, parent);
            out.append(child);
            walk(child);
        }
    };
    walk(QModelIndex());
    return out;
}

QModelIndexList SidebarModel::indexesFor(const SidebarSelection& selection) const
{
    QModelIndexList out;
    for (const QModelIndex& index : allIndexes()) {
        if (row(index).selection == selection)
            out.append(index);
    }
    return out;
}

QModelIndex SidebarModel::headerIndex(SidebarRow::Section section) const
{
    for (int i = 0; i < rowCount(); ++i) {
        const SidebarRow shown = row(index(i, 0));
        if (shown.kind == SidebarRow::Kind::header && shown.section == section)
            return index(i, 0);
    }
    return {};
}

// Delegate

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (const QVariant fixed = index.data(Qt::SizeHintRole); fixed.isValid())
        return fixed.toSize();
    const double zoom = zoomOf(option);
    const SidebarRow row = SidebarModel::row(index);
    const QFontMetrics metrics(row.kind == SidebarRow::Kind::header ? headerFont(option.font) : option.font);
    const int content = std::max(metrics.height(), int(std::ceil(10 * zoom)));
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
    const SidebarRow row = SidebarModel::row(index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const double zoom = zoomOf(option);
    const auto pt = [zoom](double length) { return int(std::lround(length * zoom)); };

    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    painter->save();
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QColor primary = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    const QColor secondary = selected ? primary : ViewColors::secondary(widget);
    QRect area = opt.rect.adjusted(pt(horizontalPadding), 0, -pt(horizontalPadding), 0);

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
    const QRect iconBox(area.left(), area.top() + (area.height() - iconSide) / 2, iconSide, iconSide);
    if (hasIcon(row) && row.dotSize > 0) {
        const double diameter = row.dotSize * zoom;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ProjectDot::fillColor(row.hexColor, widget));
        painter->drawEllipse(QRectF(iconBox.center().x() - diameter / 2 + 0.5,
                                    iconBox.center().y() - diameter / 2 + 0.5, diameter, diameter));
    } else if (!row.systemImage.isEmpty()) {
        IconTable::icon(SidebarRows::iconForSymbol(row.systemImage))
            .paint(painter, iconBox, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }
    area.setLeft(iconBox.right() + 1 + pt(itemSpacing));

    // Markers after the title.
    const QFont small = TextStyles::font(TextStyle::caption2, font);
    const QFontMetrics smallMetrics(small);
    const QString archived = tr("Archived");
    const int starSide = smallMetrics.height();
    const int capsuleWidth = smallMetrics.horizontalAdvance(archived) + 2 * pt(capsuleHorizontal);
    int markers = 0;
    if (row.isFavorite && row.kind == SidebarRow::Kind::project)
        markers += starSide + pt(itemSpacing);
    if (row.isArchived && row.kind == SidebarRow::Kind::project)
        markers += capsuleWidth + pt(itemSpacing);

    if (row.isParent)
        font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    const int titleRoom = std::max(0, area.width() - markers);
    const QString title = metrics.elidedText(row.title, Qt::ElideRight, titleRoom);
    painter->setFont(font);
    painter->setPen(primary);
    const int titleWidth = std::min(metrics.horizontalAdvance(title), titleRoom);
    painter->drawText(QRect(area.left(), area.top(), titleWidth + 1, area.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    int x = area.left() + titleWidth + pt(itemSpacing);

    if (row.isFavorite && row.kind == SidebarRow::Kind::project) {
        drawStar(painter, QRectF(x, area.top() + (area.height() - starSide) / 2.0, starSide, starSide));
        x += starSide + pt(itemSpacing);
    }
    if (row.isArchived && row.kind == SidebarRow::Kind::project) {
        const int height = smallMetrics.height() + 2 * pt(capsuleVertical);
        const QRectF capsule(x, area.top() + (area.height() - height) / 2.0, capsuleWidth, height);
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

// List

void SidebarListView::mousePressEvent(QMouseEvent* event)
{
    // Item views select on any press; a right press only opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void SidebarListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    const QPoint position = keyboard ? viewport()->mapToGlobal(visualRect(index).bottomLeft()) : event->globalPos();
    event->accept();
    emit menuRequested(index, position);
}
