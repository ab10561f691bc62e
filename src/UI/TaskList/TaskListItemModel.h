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

class TaskListItemModel;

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

    // What a task line shows: as set, else made from the session's record by the model the entry was read from
    // (kept in its cache of painted rows), else nothing.
    const TaskRowContent& content() const;
    void setContent(TaskRowContent content);
    // Whether the content is set or made yet.
    bool hasContent() const;
    // What the height of a task line depends on, read without making its content.
    TaskRowShape shape() const;

    // What identifies the line across changes: a task by its id, a header by its section.
    std::pair<int, qint64> key() const;
    bool isTask() const { return kind == Kind::task || kind == Kind::completedTask; }
    // Lines compare what they show.
    bool operator==(const TaskListEntry& other) const;

private:
    friend class TaskListItemModel;
    mutable std::shared_ptr<const TaskRowContent> m_content;
    // The model that makes the content of a line read from it without one.
    const TaskListItemModel* m_model = nullptr;
};

// A line as the model keeps it: its key, a digest of what it shows, its height, and for a header, a footer or a
// line handed in whole its entry. A pass over thousands of rows reads one array.
struct TaskListLine
{
    using Key = std::pair<int, qint64>;

    // None for a task line read through the `RowReader`.
    std::shared_ptr<const TaskListEntry> entry;
    Key key;
    // Of what a task line shows of its record, project and flags (`TaskListModel`); 0 for other lines.
    quint64 stamp = 0;
    // In a list handed to `apply`, without an entry: the line shown at this row, kept as it is (no copy of it
    // is made: a pass over thousands of unchanged rows then reads none of them).
    // (Beside `height`, the two take one word.)
    qint32 shownRow = -1;
    // The delegate's height, valid for the model's `heightsFor` width and generation; -1 when not known.
    mutable int height = -1;

    static TaskListLine of(TaskListEntry entry, quint64 stamp = 0);
    static TaskListLine of(std::shared_ptr<const TaskListEntry> entry, quint64 stamp = 0);
    // A task line read through the `RowReader`.
    static TaskListLine task(TaskListEntry::Kind kind, qint64 taskID, quint64 stamp);
    // The line shown at `row`, kept.
    static TaskListLine kept(const TaskListLine& line, qsizetype row)
    {
        TaskListLine reference;
        reference.key = line.key;
        reference.stamp = line.stamp;
        reference.shownRow = qint32(row);
        return reference;
    }
    const TaskListEntry* operator->() const { return entry.get(); }
    const TaskListEntry& operator*() const { return *entry; }
};

// Lines move by their bytes: a row that leaves or comes among thousands shifts the others without a copy of each.
Q_DECLARE_TYPEINFO(TaskListLine, Q_RELOCATABLE_TYPE);

// The flat model of a task list over the session's derived lists. A new list of lines is applied as the narrowest
// change: one removal, insertion or move per line that left, came or moved and one data change per edited line; a
// reset only when asked (a new destination). A task line holds its key, a digest of what it shows and its height:
// what it shows is read from the session's record when it is painted (`RowReader`), and kept for the rows painted
// in a small cache, so that thousands of rows cost little more than their keys.
class TaskListItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int taskIDRole = Qt::UserRole + 1;
    // More moved lines than this go out as one layout change (selection and scroll kept) rather than one move each.
    static constexpr int maxSingleMoves = 32;
    // The contents kept for painted rows: a few screens' worth.
    static constexpr qsizetype contentCacheSize = 256;

    using Key = TaskListLine::Key;

    // What a task line without an entry is made from, read from the record it names when it is painted or laid out;
    // none once the record is gone.
    class RowReader
    {
    public:
        virtual ~RowReader() = default;
        virtual std::optional<TaskRowSource> rowSource(const Key& key) const = 0;
        // What the row's height depends on: by default, of its source.
        virtual std::optional<TaskRowShape> rowShape(const Key& key) const;
    };

    using Line = TaskListLine;

    using QAbstractListModel::QAbstractListModel;

    // What makes the content of task lines without an entry; not owned.
    void setRowReader(const RowReader* reader) { m_reader = reader; }

    void apply(QList<Line> lines, bool reset);
    // The same for lines made afresh: a line equal to the one shown keeps the one shown.
    void apply(QList<TaskListEntry> entries, bool reset);
    // Every line, in order, with its content (made on demand: for tests and small lists).
    const QList<TaskListEntry>& entries() const;
    // The line at `row` as an entry (its content made when read); none past the end.
    std::optional<TaskListEntry> entry(int row) const;
    // `line`, shown here or not, as an entry; one not shown reads its record now.
    TaskListEntry entryOf(const Line& line) const;
    // What the task line at `row` shows, made from its record when not cached; empty for other lines.
    std::shared_ptr<const TaskRowContent> content(int row) const;
    // What the height of the line at `row` depends on, read without making its content.
    TaskRowShape shape(int row) const;
    // The row of the line shown under `key`, or -1. It is looked for first in `row` and the few rows after it, where
    // an unchanged list has it; found there, `row` moves past it, so that a caller walking the new list follows the
    // shown one.
    qsizetype find(const Key& key, qsizetype& row) const;
    const Line* lineAt(int row) const { return row >= 0 && row < m_lines.size() ? &m_lines[row] : nullptr; }
    // The row of an open or completed task; -1 when it is not listed.
    int rowOf(qint64 taskID) const;
    // Counts the lists applied: a list made for this model follows what it showed only while nothing else was
    // applied since.
    quint64 applied() const { return m_applied; }
    // Makes the cached heights those of `width` and the delegate's metrics `generation`, dropping them when either
    // changed.
    void heightsFor(int width, quint64 generation) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // As the list model's, without its virtual calls: a layout asks it of every row.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend struct TaskListEntry;
    void reorder(qsizetype from, qsizetype to, const QHash<Key, qsizetype>& target);
    void removeLine(qsizetype row);
    void insertLine(qsizetype row, Line line);
    // The cached content of a task line, made when missing.
    std::shared_ptr<const TaskRowContent> cachedContent(const Key& key) const;
    TaskRowShape shapeOf(const Key& key) const;
    bool hasCachedContent(const Key& key) const { return m_contents.contains(key); }
    void changed();

    QList<Line> m_lines;
    const RowReader* m_reader = nullptr;
    quint64 m_applied = 0;
    mutable QHash<Key, std::shared_ptr<const TaskRowContent>> m_contents;
    mutable std::optional<QList<TaskListEntry>> m_entries;
    // The rows by key, made once a walk misses more than a few lines.
    mutable std::optional<QHash<Key, qsizetype>> m_rows;
    mutable int m_misses = 0;
    mutable int m_heightWidth = -1;
    mutable quint64 m_heightGeneration = 0;
};
