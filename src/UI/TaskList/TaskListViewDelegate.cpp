#include "UI/TaskList/TaskListViewDelegate.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <utility>

namespace {
constexpr double headerHeight = 28;
constexpr double headerInset = 8;
} // namespace

TaskListViewDelegate::TaskListViewDelegate(QWidget* view, Toggle onToggle)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_area(qobject_cast<QAbstractScrollArea*>(view))
    , m_onToggle(std::move(onToggle))
{}

const TaskRowMetrics& TaskListViewDelegate::metrics() const
{
    const double zoom = AppScaledSurface::zoomFactor(m_view);
    if (!m_metrics || m_metrics->zoom() != zoom || m_metrics->titleFont() != m_view->font()) {
        m_metrics = std::make_unique<TaskRowMetrics>(m_view->font(), zoom);
        ++m_generation;
    }
    return *m_metrics;
}

void TaskListViewDelegate::invalidate()
{
    m_metrics.reset();
    ++m_generation;
}

QColor TaskListViewDelegate::headerColor(TaskDateSection section, const QWidget* source)
{
    if (section == TaskDateSection::overdue)
        return ViewColors::red();
    if (section == TaskDateSection::today)
        return ViewColors::orange();
    return ViewColors::secondary(source);
}

QSize TaskListViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const TaskListItemModel*>(index.model());
    const TaskListItemModel::Line* line = model->lineAt(index.row());
    // Rows are painted as wide as the viewport, beside the scroll bar. The list view asks at other widths as well
    // (its own full width while it lays out, its contents' width when it places a row): a height worked out at any
    // of those gives a title that wraps only beside the bar a line too few, and its detail line runs into the next
    // row. The list lays its rows out again whenever the viewport's width changes.
    const int width = m_area ? m_area->viewport()->width() : option.rect.width();
    if (!line)
        return {width, 0};
    // Item views ask every row again on many changes (a layout asks all of them): a lookup unless the line or the
    // width changed or the metrics were dropped (a zoom or text size change announces a style change), without even
    // a look at the line's record.
    if (m_metrics) {
        model->heightsFor(width, m_generation);
        if (line->height >= 0)
            return {width, line->height};
    }
    const TaskRowMetrics& m = metrics();
    model->heightsFor(width, m_generation);
    if (line->height >= 0)
        return {width, line->height};
    const auto kind = TaskListEntry::Kind(line->key.first);
    if (kind == TaskListEntry::Kind::footer)
        line->height = int(m.points(headerHeight) + 12 * m.zoom());
    else if (kind != TaskListEntry::Kind::task && kind != TaskListEntry::Kind::completedTask)
        line->height = int(m.points(headerHeight));
    else
        line->height = int(TaskRowPainter::height(model->shape(index.row()), width, m));
    return {width, line->height};
}

void TaskListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const TaskListItemModel*>(index.model());
    const std::optional<TaskListEntry> line = model->entry(index.row());
    if (!line || line->kind == TaskListEntry::Kind::footer)
        return;
    const TaskRowMetrics& m = metrics();
    painter->save();
    if (!line->isTask()) {
        QFont font = TextStyles::font(TextStyle::headline, m_view->font());
        painter->setFont(font);
        const QRectF box = QRectF(option.rect).adjusted(m.points(headerInset), 0, -m.points(headerInset), 0);
        const bool dated = line->kind == TaskListEntry::Kind::header;
        QString title = line->section.title();
        if (line->kind == TaskListEntry::Kind::completedHeader)
            title = tr("Completed");
        else if (line->kind == TaskListEntry::Kind::groupHeader)
            title = line->title;
        painter->setPen(dated ? headerColor(line->section, m_view) : ViewColors::secondary(m_view));
        m.texts().draw(*painter, box, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (dated) {
            // The section's count at the trailing edge.
            painter->setFont(TextStyles::font(TextStyle::subheadline, m_view->font()));
            painter->setPen(ViewColors::secondary(m_view));
            m.texts().draw(*painter, box, Qt::AlignRight | Qt::AlignVCenter, QString::number(line->count));
        }
        painter->restore();
        return;
    }
    // A swiped row is painted moved sideways; its buttons cover the strip it left.
    QRectF rect(option.rect);
    if (m_swipedTaskID && *m_swipedTaskID == line->taskID) {
        painter->setClipRect(option.rect);
        rect.translate(m_swipeOffset, 0);
    }
    if (option.state & QStyle::State_Selected) {
        QColor fill = ViewColors::accent(m_view);
        fill.setAlphaF(0.22f);
        painter->fillRect(rect, fill);
    }
    TaskRowPainter::paint(*painter, rect, *model->content(index.row()), m, m_view, {m_angle, 0});
    if ((option.state & QStyle::State_HasFocus) && m_view->hasFocus()) {
        // The keyboard's row: a ring in the accent colour, inside the row so that neighbours do not cover it.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        const qreal width = qMax<qreal>(2, m.points(2));
        painter->setPen(QPen(ViewColors::accent(m_view), width));
        painter->drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), m.points(4), m.points(4));
    }
    painter->restore();
}

bool TaskListViewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    const std::optional<TaskListEntry> line = static_cast<TaskListItemModel*>(model)->entry(index.row());
    if (!line || !line->isTask() || event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QRectF circle = TaskRowPainter::layout(line->content(), option.rect.width(), metrics())
                              .circle.translated(option.rect.topLeft());
    if (!circle.contains(mouse->position()))
        return false;
    // In flight or not modifiable: the click goes nowhere, and does not select either.
    if (line->content().toggleEnabled() && m_onToggle)
        m_onToggle(*line);
    return true;
}
