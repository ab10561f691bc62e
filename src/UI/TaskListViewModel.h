#pragma once

#include "Model/TaskDates.h"
#include "UI/TaskRowContent.h"
#include "UI/TaskRowPainter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One line of a task list: a date-section header, an open task, the completed header, a completed task, the header
// of a section of completed tasks (its `title`, keyed by `group`) or the footer of the completed pages.
struct TaskListEntry
{
    enum class Kind { header, task, completedHeader, completedTask, footer, groupHeader };

    Kind kind = Kind::task;
    TaskDateSection section;
    qint64 count = 0;
    int group = 0;
    QString title;
    TaskRowInputs inputs;
    TaskRowContent content;

    // What identifies the line across changes: a task by its id, a header by its section.
    std::pair<int, qint64> key() const;
    bool isTask() const { return kind == Kind::task || kind == Kind::completedTask; }
    bool operator==(const TaskListEntry& other) const
    {
        return kind == other.kind && section == other.section && count == other.count && group == other.group &&
               title == other.title && content == other.content;
    }
};

// The flat model of a task list over the session's derived lists. A new list of lines is applied as the narrowest
// change: one removal, insertion or move per line that left, came or moved and one data change per edited line; a
// reset only when asked (a new destination).
class TaskListViewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int taskIDRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void apply(QList<TaskListEntry> entries, bool reset);
    const QList<TaskListEntry>& entries() const { return m_entries; }
    const TaskListEntry* entry(int row) const;
    // The row of an open or completed task; -1 when it is not listed.
    int rowOf(qint64 taskID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TaskListEntry> m_entries;
};

// Paints a list's lines: headers with their colour and count, rows through the one row painter. Row heights are
// cached per task and width, dropped when the surface's font or zoom changes.
class TaskListViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using Toggle = std::function<void(const TaskListEntry& entry)>;

    TaskListViewDelegate(QWidget* view, Toggle onToggle);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    void setSpinnerAngle(int angle) { m_angle = angle; }
    void setSwipe(std::optional<qint64> taskID, double offset)
    {
        m_swipedTaskID = taskID;
        m_swipeOffset = offset;
    }
    const TaskRowMetrics& metrics() const;
    // Drops cached heights (zoom or text size changed).
    void invalidate();

    static QColor headerColor(TaskDateSection section, const QWidget* source);

private:
    QWidget* m_view;
    Toggle m_onToggle;
    int m_angle = 0;
    std::optional<qint64> m_swipedTaskID;
    double m_swipeOffset = 0;
    mutable std::unique_ptr<TaskRowMetrics> m_metrics;
    struct CachedHeight
    {
        int width = 0;
        TaskRowContent content;
        int height = 0;
    };
    mutable QHash<qint64, CachedHeight> m_heights;
};
