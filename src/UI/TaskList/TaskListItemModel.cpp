/*
 * Holds the rows of a task list and turns each new list of lines into removals, moves, insertions
 * and dataChanged signals, or into one reset. A line carries either a finished entry or just a key
 * and a stamp; what the latter reads is fetched through m_reader when asked for and cached in
 * m_contents. Lines are matched by key, so keys must be unique within a list. apply first brings
 * the rows into their new order and then compares what they show, dropping cached content before
 * views are told to read again.
 */
#include "UI/TaskList/TaskListItemModel.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

// The kind comes first, so a task and a group with the same number do not collide. The completed
// header and the footer have a fixed second part, which allows one of each in a list.
std::pair<int, qint64> TaskListEntry::key() const
{
    switch (kind) {
    case Kind::header:
        return {int(kind), qint64(section.value())};
    case Kind::task:
    case Kind::completedTask:
        return {int(kind), taskID};
    case Kind::groupHeader:
        return {int(kind), group};
    case Kind::completedHeader:
    case Kind::footer:
        return {int(kind), 0};
    }
    return {int(kind), 0};
}

namespace {

// One shared empty content, made on first use, lets callers get a valid pointer even when there is
// nothing to show.
const std::shared_ptr<const TaskRowContent>& noContent()
{
    static const auto none = std::make_shared<const TaskRowContent>();
    return none;
}

} // namespace

const TaskRowContent& TaskListEntry::content() const
{
    // Read once and then held: the entry goes on showing what it read first, even if the model
    // changes afterwards.
    if (!m_content)
        m_content = m_model && isTask() ? m_model->cachedContent(key()) : noContent();
    return *m_content;
}

void TaskListEntry::setContent(TaskRowContent content)
{
    m_content = std::make_shared<const TaskRowContent>(std::move(content));
}

bool TaskListEntry::hasContent() const
{
    // Answers without making any content, unlike content().
    return m_content || (m_model && m_model->hasCachedContent(key()));
}

TaskRowShape TaskListEntry::shape() const
{
    // Without content at hand the model is asked for the shape alone, so this entry need not build
    // its whole text to be measured.
    return m_content || !m_model ? content().shape() : m_model->shapeOf(key());
}

bool TaskListEntry::operator==(const TaskListEntry& other) const
{
    // Content is compared last, because it may have to be made first; a difference in the plain
    // fields ends the comparison before that.
    return kind == other.kind && section == other.section && count == other.count && group == other.group &&
           taskID == other.taskID && title == other.title && content() == other.content();
}

namespace {

const TaskListItemModel::Key& keyOf(const TaskListItemModel::Line& line)
{
    return line.key;
}

// Which of `ranks` keep their place: a longest increasing run of them (patience sorting), so that the rest are the
// fewest lines that must move.
std::vector<bool> longestIncreasing(const std::vector<qsizetype>& ranks)
{
    std::vector<qsizetype> tails; // index into ranks of the smallest tail of each length
    std::vector<qsizetype> previous(ranks.size(), -1);
    // Ranks {2, 0, 1, 3} show the steps: 0 replaces 2 as the smallest tail of length one, then 1
    // and 3 each extend the run. Walking back from 3 keeps 0, 1 and 3, so the line of rank 2 is
    // the single one to move.
    for (size_t i = 0; i < ranks.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), ranks[i],
                                         [&](qsizetype tail, qsizetype rank) { return ranks[size_t(tail)] < rank; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(qsizetype(i));
        else
            *at = qsizetype(i);
    }
    std::vector<bool> kept(ranks.size(), false);
    // Follows the run back from its last member; with no ranks the walk starts at -1 and ends at
    // once.
    for (qsizetype i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

} // namespace

TaskListLine TaskListLine::of(TaskListEntry entry, quint64 stamp)
{
    return of(std::make_shared<const TaskListEntry>(std::move(entry)), stamp);
}

TaskListLine TaskListLine::of(std::shared_ptr<const TaskListEntry> entry, quint64 stamp)
{
    TaskListLine line;
    // The key must be read before the entry is moved away on the next line.
    line.key = entry->key();
    line.entry = std::move(entry);
    line.stamp = stamp;
    return line;
}

// Makes a line without an entry. When both the old and the new line are of this sort, apply takes
// a different stamp as an edit without reading either row.
TaskListLine TaskListLine::task(TaskListEntry::Kind kind, qint64 taskID, quint64 stamp)
{
    TaskListLine line;
    line.key = {int(kind), taskID};
    line.stamp = stamp;
    return line;
}

void TaskListItemModel::apply(QList<TaskListEntry> entries, bool reset)
{
    QList<Line> lines;
    lines.reserve(entries.size());
    qsizetype row = 0;
    for (TaskListEntry& entry : entries) {
        // The walk keeps its place in row, so a list that has hardly changed finds each line close
        // to the last one found.
        const qsizetype shown = reset ? -1 : find(entry.key(), row);
        // An equal entry is replaced by a reference to the row already shown, which spares it the
        // comparison in the other apply.
        if (shown >= 0 && entryOf(m_lines[shown]) == entry)
            lines.append(Line::kept(m_lines[shown], shown));
        else
            lines.append(Line::of(std::move(entry)));
    }
    apply(std::move(lines), reset);
}

void TaskListItemModel::changed()
{
    // These are all derived from m_lines. apply drops them before its first signal and again at
    // its end, since a slot may have filled them in between.
    m_entries.reset();
    m_rows.reset();
    m_misses = 0;
}

void TaskListItemModel::apply(QList<Line> lines, bool reset)
{
    changed();
    ++m_applied;
    if (reset) {
        for (Line& line : lines) {
            // A kept line is just a reference to a shown row, so it is filled in here while
            // m_lines still holds the old rows.
            if (line.shownRow >= 0)
                line = m_lines.at(line.shownRow);
        }
        beginResetModel();
        m_lines = std::move(lines);
        m_contents.clear();
        endResetModel();
        return;
    }
    // Read through pointers: thousands of rows, and neither list is shared.
    Line* const made = lines.data();
    // Only the stretch between the lines that stayed in place at both ends can hold lines that left, came or moved.
    const qsizetype count = lines.size();
    const qsizetype shownCount = m_lines.size();
    const Line* const shownLines = m_lines.constData();
    qsizetype first = 0;
    const auto sameKey = [](const Line& a, const Line& b) { return a.key == b.key; };
    while (first < count && first < shownCount && sameKey(made[first], shownLines[first]))
        ++first;
    // Bounded by what the first walk left over, so no line is counted at both ends: for two equal
    // lists of 2 lines, first is 2 and tail stays 0.
    qsizetype tail = 0;
    while (tail < count - first && tail < shownCount - first &&
           sameKey(made[count - 1 - tail], shownLines[shownCount - 1 - tail]))
        ++tail;
    const qsizetype end = count - tail;
    const auto shifted = [&](qsizetype from, qsizetype to, qsizetype by) {
        for (qsizetype i = from; i < to; ++i) {
            if (!sameKey(made[i], shownLines[i + by]))
                return false;
        }
        return true;
    };
    // Shown A B C D and made A C D B give first = 1 and end = 4: B, the last made line of the
    // stretch, is the first one shown, and C and D each sit one row further down in the shown
    // list.
    if (count == m_lines.size() && end - first >= 2 && sameKey(lines[end - 1], m_lines[first]) &&
        shifted(first, end - 1, 1)) {
        // One line moved down past the others (a task rescheduled into a later section): one move, found directly.
        beginMoveRows({}, int(first), int(first), {}, int(end));
        // Qt counts the destination as it was before the move, hence end above; QList::move wants
        // the final row, which is one less.
        m_lines.move(first, end - 1);
        endMoveRows();
    } else if (count == m_lines.size() && end - first >= 2 && sameKey(lines[first], m_lines[end - 1]) &&
               shifted(first + 1, end, -1)) {
        // The mirror case, one line moved up past the others. Here the destination is the final
        // row in both ways of counting.
        beginMoveRows({}, int(end - 1), int(end - 1), {}, int(first));
        m_lines.move(end - 1, first);
        endMoveRows();
    } else if (first + tail < count || first + tail < m_lines.size()) {
        QHash<Key, qsizetype> target;
        target.reserve(count - tail - first);
        for (qsizetype i = first; i < count - tail; ++i)
            target.insert(keyOf(lines[i]), i);
        // From the bottom up, so a removal does not shift the rows still to be looked at.
        for (qsizetype i = m_lines.size() - tail - 1; i >= first; --i) {
            if (!target.contains(keyOf(m_lines[i])))
                removeLine(i);
        }
        // What is left in this stretch after the removals has a target row, which reorder relies
        // on when it looks the keys up.
        reorder(first, m_lines.size() - tail, target);
        // The lines kept are in their new order: what is not one of them came.
        for (qsizetype i = first; i < count - tail; ++i) {
            // Rows above i are already final, so a different key here, or the start of the common
            // tail, means that the new line is missing at this row.
            if (i >= m_lines.size() - tail || keyOf(m_lines[i]) != keyOf(lines[i])) {
                insertLine(i, std::move(lines[i]));
                // The line has just been moved out of the list. Marking it as shown keeps the loop
                // below from putting the emptied line over the inserted one.
                lines[i].shownRow = qint32(i);
            }
        }
    }
    // Taken after the structural changes, since inserting can move the list's storage.
    Line* const rows = m_lines.data();
    for (qsizetype i = 0; i < count; ++i) {
        // A kept line is the one at this row now: the keys are in order and unique. So is a line just inserted.
        Line& line = made[i];
        if (line.shownRow >= 0)
            continue;
        Line& shown = rows[i];
        // The very same entry object is shared by both lines, so there is nothing to compare.
        if (shown.entry && shown.entry == line.entry)
            continue;
        bool edited = false;
        if (shown.entry || line.entry) {
            edited = !(entryOf(shown) == entryOf(line));
        } else if (shown.stamp != line.stamp) {
            edited = true;
        } else if (const auto cached = m_contents.constFind(line.key); cached != m_contents.cend()) {
            // Made again of equal values (a new day): a painted row is compared as it reads now.
            const std::shared_ptr<const TaskRowContent> was = *cached;
            // Removed so that cachedContent has to read the record anew; was keeps the old content
            // alive for the comparison. A row that is not cached is not compared and raises no
            // signal.
            m_contents.remove(line.key);
            edited = !(*was == *cachedContent(line.key));
        }
        if (edited)
            m_contents.remove(line.key);
        // An equal line made again (its record changed in a field the row does not show) is kept, quietly.
        shown = std::move(line);
        // Sent once the line is replaced and its old content dropped, so a view that reads the row
        // in its slot gets the new values.
        if (edited)
            emit dataChanged(index(int(i)), index(int(i)));
    }
    changed();
}

// Puts the lines of rows [from, to) in the order of their `target` rows: the few out of order move one by one,
// each behind the line it follows; many go out as one layout change.
void TaskListItemModel::reorder(qsizetype from, qsizetype to, const QHash<Key, qsizetype>& target)
{
    // The ranks are the target rows in the present order; already ascending ranks mean that
    // nothing has to move.
    std::vector<qsizetype> ranks;
    ranks.reserve(size_t(to - from));
    for (qsizetype i = from; i < to; ++i)
        ranks.push_back(target.value(keyOf(m_lines[i])));
    if (std::is_sorted(ranks.begin(), ranks.end()))
        return;
    const std::vector<bool> kept = longestIncreasing(ranks);
    QList<Line> ordered = m_lines.mid(from, to - from);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const Line& a, const Line& b) { return target.value(keyOf(a)) < target.value(keyOf(b)); });
    const qsizetype moving = std::count(kept.begin(), kept.end(), false);

    if (moving > maxSingleMoves) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QHash<Key, qsizetype> newRow;
        for (qsizetype i = 0; i < ordered.size(); ++i)
            newRow.insert(keyOf(ordered[i]), from + i);
        // Collected after layoutAboutToBeChanged, because a view may create persistent indexes in
        // answer to that signal.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const qsizetype row = index.row();
            after.append(row >= from && row < to ? this->index(int(newRow.value(keyOf(m_lines[row])))) : index);
        }
        // The loop above still looks up keys by their old rows, so the lines take their new order
        // after it.
        std::copy(ordered.cbegin(), ordered.cend(), m_lines.begin() + from);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    // Remembered by key, because each move shifts the rows of other lines.
    QSet<Key> moved;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i])
            moved.insert(keyOf(m_lines[from + qsizetype(i)]));
    }
    // A plain scan will do: it runs at most twice for each moving line, and there are no more than
    // maxSingleMoves of them.
    const auto rowOfKey = [&](const Key& key) {
        for (qsizetype i = from; i < to; ++i) {
            if (keyOf(m_lines[i]) == key)
                return i;
        }
        return qsizetype(-1);
    };
    for (qsizetype t = 0; t < ordered.size(); ++t) {
        const Key key = keyOf(ordered[t]);
        if (!moved.contains(key))
            continue;
        const qsizetype row = rowOfKey(key);
        // Going through the final order, the line before this one is already placed. With B A C to
        // become A B C, B is at row 0 and A at row 1, so the destination is 2 and B ends up at row
        // 1.
        const qsizetype destination = t == 0 ? from : rowOfKey(keyOf(ordered[t - 1])) + 1;
        // The line is already behind its predecessor, and beginMoveRows refuses a move to the row
        // itself or the one after it.
        if (row == destination || row + 1 == destination)
            continue;
        beginMoveRows({}, int(row), int(row), {}, int(destination));
        m_lines.move(row, row < destination ? destination - 1 : destination);
        endMoveRows();
    }
}

void TaskListItemModel::removeLine(qsizetype row)
{
    beginRemoveRows({}, int(row), int(row));
    // Dropped with the row, so a task that comes back later is read afresh. The key has to be
    // taken before the line goes.
    m_contents.remove(keyOf(m_lines[row]));
    m_lines.removeAt(row);
    endRemoveRows();
}

void TaskListItemModel::insertLine(qsizetype row, Line line)
{
    beginInsertRows({}, int(row), int(row));
    // Anything cached under this key comes from an earlier reading and must not show in the new
    // row.
    m_contents.remove(keyOf(line));
    m_lines.insert(row, std::move(line));
    endInsertRows();
}

const QList<TaskListEntry>& TaskListItemModel::entries() const
{
    // Built on demand and kept until changed() drops it, so the returned reference must not be
    // held across an apply.
    if (!m_entries) {
        QList<TaskListEntry> all;
        all.reserve(m_lines.size());
        for (const Line& line : m_lines) {
            // As they read now, kept with the list.
            all.append(entryOf(line));
            all.last().content();
        }
        m_entries = std::move(all);
    }
    return *m_entries;
}

TaskListEntry TaskListItemModel::entryOf(const Line& line) const
{
    if (line.entry)
        return *line.entry;
    TaskListEntry entry;
    entry.kind = TaskListEntry::Kind(line.key.first);
    // A line without an entry stands for a task, so the second part of its key is the task id.
    entry.taskID = line.key.second;
    // Whether `line` is one of the shown ones, in the total order of pointers: it may lie in another list.
    const std::less<const Line*> before;
    if (!before(&line, m_lines.constData()) && before(&line, m_lines.constData() + m_lines.size())) {
        // The entry gets the model alone; its content is read through the cache when first asked
        // for.
        entry.m_model = this;
    } else {
        // Not one shown: the cache holds what the shown line of its task reads, which this one may not.
        const std::optional<TaskRowSource> source = m_reader ? m_reader->rowSource(line.key) : std::nullopt;
        if (source)
            entry.setContent(TaskRowContent::make(*source));
    }
    return entry;
}

std::optional<TaskListEntry> TaskListItemModel::entry(int row) const
{
    const Line* line = lineAt(row);
    return line ? std::optional(entryOf(*line)) : std::nullopt;
}

std::shared_ptr<const TaskRowContent> TaskListItemModel::cachedContent(const Key& key) const
{
    if (const auto found = m_contents.constFind(key); found != m_contents.cend())
        return *found;
    const std::optional<TaskRowSource> source = m_reader ? m_reader->rowSource(key) : std::nullopt;
    // A missing record is not cached, so the next call asks the reader again.
    if (!source)
        return noContent();
    // The rows painted lately: a new screenful after a long scroll starts the cache again.
    if (m_contents.size() >= contentCacheSize)
        m_contents.clear();
    auto made = std::make_shared<const TaskRowContent>(TaskRowContent::make(*source));
    m_contents.insert(key, made);
    return made;
}

std::shared_ptr<const TaskRowContent> TaskListItemModel::content(int row) const
{
    const Line* line = lineAt(row);
    if (!line)
        return noContent();
    if (line->entry) {
        // Called for its effect: it makes the entry fill m_content, which is then shared rather
        // than copied.
        line->entry->content();
        return line->entry->m_content;
    }
    return cachedContent(line->key);
}

TaskRowShape TaskListItemModel::shapeOf(const Key& key) const
{
    // Shapes are not put into the cache, so measuring a long list does not push out the content of
    // painted rows.
    if (const auto found = m_contents.constFind(key); found != m_contents.cend())
        return (*found)->shape();
    const std::optional<TaskRowShape> shape = m_reader ? m_reader->rowShape(key) : std::nullopt;
    return shape ? *shape : noContent()->shape();
}

std::optional<TaskRowShape> TaskListItemModel::RowReader::rowShape(const Key& key) const
{
    const std::optional<TaskRowSource> source = rowSource(key);
    return source ? std::optional(TaskRowShape::of(*source)) : std::nullopt;
}

TaskRowShape TaskListItemModel::shape(int row) const
{
    const Line* line = lineAt(row);
    if (!line)
        return {};
    return line->entry ? line->entry->shape() : shapeOf(line->key);
}

void TaskListItemModel::heightsFor(int width, quint64 generation) const
{
    // The heights stored in the lines hold for one pair of width and generation. Asking again with
    // the same pair keeps them; any other pair sets them all back to -1.
    if (width == m_heightWidth && generation == m_heightGeneration)
        return;
    m_heightWidth = width;
    m_heightGeneration = generation;
    for (const Line& line : m_lines)
        line.height = -1;
}

qsizetype TaskListItemModel::find(const Key& key, qsizetype& row) const
{
    // A few rows on as well: past lines that left, the walk finds its way again.
    constexpr qsizetype reach = 4;
    // With row at 10, rows 10 to 13 are tried; a hit at 12 sets row to 13 for the next call. A
    // line found in one of the slower ways below leaves row where it is.
    const qsizetype from = std::max<qsizetype>(row, 0);
    for (qsizetype at = from; at < std::min(from + reach, m_lines.size()); ++at) {
        if (m_lines[at].key == key) {
            row = at + 1;
            return at;
        }
    }
    // A line that moved far is looked for along the list; past a few such, through an index.
    constexpr int scans = 8;
    // Eight such searches scan the list, and the ninth builds the index, which then serves until
    // changed() drops it. Keys that are not in the list count as well, since they need a full scan
    // to rule out.
    if (!m_rows && ++m_misses <= scans) {
        for (qsizetype at = 0; at < m_lines.size(); ++at) {
            if (m_lines[at].key == key)
                return at;
        }
        return -1;
    }
    if (!m_rows) {
        m_rows.emplace();
        m_rows->reserve(m_lines.size());
        for (qsizetype at = 0; at < m_lines.size(); ++at)
            m_rows->insert(m_lines[at].key, at);
    }
    return m_rows->value(key, -1);
}

int TaskListItemModel::rowOf(qint64 taskID) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Key& key = m_lines[i].key;
        // The kind is checked too, since a group header's key may hold the same number as a task's
        // id.
        if (key.second == taskID &&
            (key.first == int(TaskListEntry::Kind::task) || key.first == int(TaskListEntry::Kind::completedTask)))
            return i;
    }
    return -1;
}

QModelIndex TaskListItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children, and column 0 is the one column.
    return row >= 0 && row < m_lines.size() && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
}

int TaskListItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TaskListItemModel::data(const QModelIndex& index, int role) const
{
    const Line* line = lineAt(index.row());
    if (!line)
        return {};
    const auto kind = TaskListEntry::Kind(line->key.first);
    const bool isTask = kind == TaskListEntry::Kind::task || kind == TaskListEntry::Kind::completedTask;
    // Rows that are no task give an invalid QVariant, so a caller can tell them from a task.
    if (role == taskIDRole)
        return isTask ? QVariant(line->key.second) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (kind) {
        case TaskListEntry::Kind::header:
            if (!line->entry)
                return QString();
            // A section titled "Today" with 3 tasks reads "Today, 3".
            return (*line)->section.title() + QStringLiteral(", ") + QString::number((*line)->count);
        case TaskListEntry::Kind::completedHeader:
            return tr("Completed");
        case TaskListEntry::Kind::groupHeader:
            return line->entry ? (*line)->title : QString();
        case TaskListEntry::Kind::footer:
            return QString();
        default: {
            // The remaining kinds are the two task kinds. Going through content() means that a row
            // without an entry is cached as soon as its text is asked for.
            const std::shared_ptr<const TaskRowContent> shown = content(index.row());
            return role == Qt::DisplayRole ? shown->title() : shown->accessibleText();
        }
        }
    }
    return {};
}

Qt::ItemFlags TaskListItemModel::flags(const QModelIndex& index) const
{
    const Line* line = lineAt(index.row());
    // Headers and the footer are neither selected nor reached by the arrow keys.
    const auto kind = line ? TaskListEntry::Kind(line->key.first) : TaskListEntry::Kind::header;
    // A row that does not exist was given the header kind above and so gets no flags either.
    if (kind != TaskListEntry::Kind::task && kind != TaskListEntry::Kind::completedTask)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
