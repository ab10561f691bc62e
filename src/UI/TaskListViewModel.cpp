/*
 * Keeps a task list's lines in a flat Qt model and draws them. A new list of lines is matched to
 * the old one by key and becomes row removals, moves, insertions and data changes. The delegate
 * then measures, paints and hit-tests each row from the entry behind its index. It casts the
 * index's model straight to TaskListViewModel, so the view must use that model directly, with no
 * proxy in between. Font, zoom and colours come from the delegate's view, and the swipe and
 * spinner state set on the delegate takes effect at the next paint.
 */
#include "UI/TaskListViewModel.h"

#include "UI/AppScaledSurface.h"
#include "UI/TextStyles.h"
#include "UI/ViewColors.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

namespace {
constexpr double headerHeight = 28;
constexpr double headerInset = 8;
} // namespace

// The kind is part of the key, so a task that gets completed changes identity: task 7 goes from
// {1, 7} to {3, 7}, which apply() turns into a removal and an insertion, not a move. The completed
// header and the footer have a constant second half, so a list can hold one of each.
std::pair<int, qint64> TaskListEntry::key() const
{
    switch (kind) {
    case Kind::header:
        return {int(kind), qint64(section.value())};
    case Kind::task:
    case Kind::completedTask:
        return {int(kind), inputs.task.id};
    case Kind::groupHeader:
        return {int(kind), group};
    case Kind::completedHeader:
    case Kind::footer:
        return {int(kind), 0};
    }
    return {int(kind), 0};
}

// Keys must be unique within a list. After step i of the second loop, rows 0 to i match the new
// list. For example, A B C becoming C A D first loses B, leaving A C; C then moves to row 0, A
// already fits at row 1, and D is inserted at row 2.
void TaskListViewModel::apply(QList<TaskListEntry> entries, bool reset)
{
    if (reset) {
        // A reset makes views drop their selection and persistent indexes, which the row-by-row
        // path below preserves for surviving lines.
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    QSet<std::pair<int, qint64>> keep;
    for (const TaskListEntry& entry : entries)
        keep.insert(entry.key());
    // Runs from the end so that a removal does not shift the rows still to be checked.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (!keep.contains(m_entries[i].key())) {
            beginRemoveRows({}, i, i);
            m_entries.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < entries.size(); ++i) {
        const auto key = entries[i].key();
        if (i >= m_entries.size() || m_entries[i].key() != key) {
            int from = -1;
            // Rows before i are already final, so the search starts behind i.
            for (int j = i + 1; j < m_entries.size(); ++j) {
                if (m_entries[j].key() == key) {
                    from = j;
                    break;
                }
            }
            if (from >= 0) {
                // Qt takes the destination as a row number from before the move. As from is
                // greater than i, that equals the final index QList::move expects; a move
                // downwards would need one more.
                beginMoveRows({}, from, from, {}, i);
                m_entries.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows({}, i, i);
                m_entries.insert(i, entries[i]);
                endInsertRows();
                // The inserted line is already the new one, so the comparison below has nothing to
                // report.
                continue;
            }
        }
        // A moved row arrives here too, so a line that both moved and changed gets a move followed
        // by a data change.
        if (!(m_entries[i] == entries[i])) {
            m_entries[i] = entries[i];
            emit dataChanged(index(i), index(i));
        }
    }
}

// The pointer leads into m_entries and holds only until the next apply(). An invalid index has row
// -1 and so yields null.
const TaskListEntry* TaskListViewModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

int TaskListViewModel::rowOf(qint64 taskID) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].isTask() && m_entries[i].inputs.task.id == taskID)
            return i;
    }
    return -1;
}

int TaskListViewModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent must report none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TaskListViewModel::data(const QModelIndex& index, int role) const
{
    const TaskListEntry* line = entry(index.row());
    if (!line)
        return {};
    if (role == taskIDRole)
        return line->isTask() ? QVariant(line->inputs.task.id) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (line->kind) {
        case TaskListEntry::Kind::header:
            // A section titled "Today" with 3 tasks reads "Today, 3".
            return line->section.title() + QStringLiteral(", ") + QString::number(line->count);
        case TaskListEntry::Kind::completedHeader:
            return tr("Completed");
        case TaskListEntry::Kind::groupHeader:
            return line->title;
        case TaskListEntry::Kind::footer:
            return QString();
        default:
            return role == Qt::DisplayRole ? line->content.title() : line->content.accessibleText();
        }
    }
    return {};
}

Qt::ItemFlags TaskListViewModel::flags(const QModelIndex& index) const
{
    const TaskListEntry* line = entry(index.row());
    // Headers and the footer are neither selected nor reached by the arrow keys.
    if (!line || !line->isTask())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

TaskListViewDelegate::TaskListViewDelegate(QWidget* view, Toggle onToggle)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_onToggle(std::move(onToggle))
{}

// Checks font and zoom on each call and rebuilds when either differs. The cached heights were
// measured with the old metrics, so they go at the same time. A returned reference holds until the
// next rebuild or invalidate().
const TaskRowMetrics& TaskListViewDelegate::metrics() const
{
    const double zoom = AppScaledSurface::zoomFactor(m_view);
    if (!m_metrics || m_metrics->zoom() != zoom || m_metrics->titleFont() != m_view->font()) {
        m_metrics = std::make_unique<TaskRowMetrics>(m_view->font(), zoom);
        m_heights.clear();
    }
    return *m_metrics;
}

void TaskListViewDelegate::invalidate()
{
    m_metrics.reset();
    m_heights.clear();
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
    const auto* model = static_cast<const TaskListViewModel*>(index.model());
    const TaskListEntry* line = model->entry(index.row());
    // Must come before the reference into m_heights is taken: metrics() may clear that hash, which
    // would leave the reference dangling.
    const TaskRowMetrics& m = metrics();
    const int width = option.rect.width() > 0 ? option.rect.width() : m_view->width();
    if (!line)
        return {width, 0};
    if (line->kind == TaskListEntry::Kind::footer)
        return {width, int(m.points(headerHeight) + 12 * m.zoom())};
    if (!line->isTask())
        return {width, int(m.points(headerHeight))};
    // A cached lookup unless the row or the width changed: item views ask every row again on many changes.
    CachedHeight& cached = m_heights[line->inputs.task.id];
    // Heights are keyed by task id, not by row, so they survive moves. A new entry starts with
    // width 0, which differs from a real row width and forces the first measurement.
    if (cached.width != width || !(cached.content == line->content)) {
        cached.width = width;
        cached.content = line->content;
        cached.height = int(TaskRowPainter::height(line->content, width, m));
    }
    return {width, cached.height};
}

void TaskListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const TaskListViewModel*>(index.model());
    const TaskListEntry* line = model->entry(index.row());
    if (!line || line->kind == TaskListEntry::Kind::footer)
        return;
    const TaskRowMetrics& m = metrics();
    // The painter is shared between rows, so the pen, font and clip set here must be undone on
    // both ways out.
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
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        if (dated) {
            // The section's count at the trailing edge.
            painter->setFont(TextStyles::font(TextStyle::subheadline, m_view->font()));
            painter->setPen(ViewColors::secondary(m_view));
            painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                              QString::number(line->count));
        }
        painter->restore();
        return;
    }
    // A swiped row is painted moved sideways; its buttons cover the strip it left.
    QRectF rect(option.rect);
    if (m_swipedTaskID && *m_swipedTaskID == line->inputs.task.id) {
        // The clip keeps the shifted row inside its own area. With an offset of -80, a row
        // spanning 0 to 300 is drawn from -80 to 220, leaving 220 to 300 uncovered.
        painter->setClipRect(option.rect);
        rect.translate(m_swipeOffset, 0);
    }
    // Filled before the content so that the text stays on top, and over the shifted rectangle so
    // that the highlight travels with a swiped row.
    if (option.state & QStyle::State_Selected) {
        QColor fill = ViewColors::accent(m_view);
        fill.setAlphaF(0.22f);
        painter->fillRect(rect, fill);
    }
    TaskRowPainter::paint(*painter, rect, line->content, m, m_view, {m_angle, 0});
    painter->restore();
}

// Returning true tells the view the event was consumed; false leaves it to the view's normal
// handling. Only a left-button release inside a task's circle is consumed.
bool TaskListViewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    const TaskListEntry* line = static_cast<TaskListViewModel*>(model)->entry(index.row());
    if (!line || !line->isTask() || event->type() != QEvent::MouseButtonRelease)
        return false;
    // The cast relies on the event type checked above.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The layout is relative to the row, while the mouse position is in the same coordinates as
    // option.rect. For a row at (0, 120), a circle at (10, 8) is therefore tested at (10, 128).
    const QRectF circle =
        TaskRowPainter::layout(line->content, option.rect.width(), metrics()).circle.translated(option.rect.topLeft());
    if (!circle.contains(mouse->position()))
        return false;
    // In flight or not modifiable: the click goes nowhere, and does not select either.
    if (line->content.toggleEnabled() && m_onToggle)
        m_onToggle(*line);
    return true;
}
