#pragma once

#include "Model/TaskDates.h"
#include "UI/TaskList/TaskRowContent.h"
#include "UI/TaskList/TaskRowPainter.h"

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
    // The task of a task line. The line holds no copy of the task: what acts on it reads the session's.
    qint64 taskID = 0;
    // What a task line shows is made of this (which holds the record's texts and lists shared) when it is first
    // read: a list of thousands lays every row out by its shape and makes the content of the rows it paints.
    std::optional<TaskRowSource> source;

    // What a task line shows: made from `source` on first read, or as set.
    const TaskRowContent& content() const;
    void setContent(TaskRowContent content);
    // Whether the content is made yet.
    bool hasContent() const { return m_content != nullptr; }
    // What the height of a task line depends on, read without making its content.
    TaskRowShape shape() const;

    // What identifies the line across changes: a task by its id, a header by its section.
    std::pair<int, qint64> key() const;
    bool isTask() const { return kind == Kind::task || kind == Kind::completedTask; }
    // Lines made of equal sources are equal without a look at their content; others compare what they show.
    bool operator==(const TaskListEntry& other) const;

private:
    mutable std::shared_ptr<const TaskRowContent> m_content;
};

// The flat model of a task list over the session's derived lists. A new list of lines is applied as the narrowest
// change: one removal, insertion or move per line that left, came or moved and one data change per edited line; a
// reset only when asked (a new destination). Lines are shared and kept while unchanged, so that a change of one task
// among thousands copies, compares and lays out little more than that task.
class TaskListItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int taskIDRole = Qt::UserRole + 1;
    // More moved lines than this go out as one layout change (selection and scroll kept) rather than one move each.
    static constexpr int maxSingleMoves = 32;

    using Key = std::pair<int, qint64>;

    // A line as the model keeps it: the shared entry, and beside it what a change reads of every row (its key, a
    // digest of what it was made from, its height), so that a pass over thousands of rows reads one array.
    struct Line
    {
        std::shared_ptr<const TaskListEntry> entry;
        Key key;
        // Of what a task line shows of its record, project and flags (`TaskListModel::taskLine`); 0 for
        // other lines.
        quint64 stamp = 0;
        // In a list handed to `apply`, without an entry: the line shown at this row, kept as it is (no copy of it
        // is made: a pass over thousands of unchanged rows then reads none of them).
        qsizetype shownRow = -1;
        // The delegate's height at one width, valid for one generation of its metrics.
        mutable int heightWidth = -1;
        mutable int height = 0;
        mutable quint64 heightGeneration = 0;

        static Line of(TaskListEntry entry, quint64 stamp = 0);
        static Line of(std::shared_ptr<const TaskListEntry> entry, quint64 stamp = 0);
        // The line shown at `row`, kept; `line` is that line, as `find` answered it.
        static Line kept(const Line& line, qsizetype row);
        const TaskListEntry* operator->() const { return entry.get(); }
        const TaskListEntry& operator*() const { return *entry; }
    };

    using QAbstractListModel::QAbstractListModel;

    void apply(QList<Line> lines, bool reset);
    // The same for lines made afresh: a line equal to the one shown keeps the one shown.
    void apply(QList<TaskListEntry> entries, bool reset);
    // Every line, in order (made on demand: for tests and small lists).
    const QList<TaskListEntry>& entries() const;
    const TaskListEntry* entry(int row) const;
    // The line shown under `key`, or null. It is looked for first in `row` and the few rows after it, where an
    // unchanged list has it; found there, `row` moves past it, so that a caller walking the new list follows the
    // shown one.
    const Line* find(const Key& key, qsizetype& row) const;
    const Line* lineAt(int row) const { return row >= 0 && row < m_lines.size() ? &m_lines[row] : nullptr; }
    // The row of a line that `find` answered, or -1 when it was not found at its row.
    qsizetype rowOfFound(const Line* line) const
    {
        return line >= m_lines.constData() && line < m_lines.constData() + m_lines.size() ? line - m_lines.constData()
                                                                                          : -1;
    }
    // The row of an open or completed task; -1 when it is not listed.
    int rowOf(qint64 taskID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void reorder(qsizetype from, qsizetype to, const QHash<Key, qsizetype>& target);
    void removeLine(qsizetype row);
    void insertLine(qsizetype row, Line line);

    QList<Line> m_lines;
    QHash<Key, Line> m_byKey;
    mutable std::optional<QList<TaskListEntry>> m_entries;
};
