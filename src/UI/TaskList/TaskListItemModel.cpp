#include "UI/TaskList/TaskListItemModel.h"

#include <QSet>

#include <algorithm>
#include <vector>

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

const TaskRowContent& TaskListEntry::content() const
{
    if (!m_content)
        m_content = std::make_shared<const TaskRowContent>(source ? TaskRowContent::make(*source) : TaskRowContent());
    return *m_content;
}

void TaskListEntry::setContent(TaskRowContent content)
{
    m_content = std::make_shared<const TaskRowContent>(std::move(content));
}

TaskRowShape TaskListEntry::shape() const
{
    return m_content || !source ? content().shape() : TaskRowShape::of(*source);
}

bool TaskListEntry::operator==(const TaskListEntry& other) const
{
    if (kind != other.kind || section != other.section || count != other.count || group != other.group ||
        taskID != other.taskID || title != other.title)
        return false;
    if (source && other.source && *source == *other.source)
        return true;
    // Made for the comparison alone when not made yet: a line compared on its way out is not kept made.
    const auto shown = [](const TaskListEntry& line) {
        return line.m_content || !line.source ? line.content() : TaskRowContent::make(*line.source);
    };
    return shown(*this) == shown(other);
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
    for (qsizetype i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

} // namespace

TaskListItemModel::Line TaskListItemModel::Line::of(TaskListEntry entry, quint64 stamp)
{
    return of(std::make_shared<const TaskListEntry>(std::move(entry)), stamp);
}

TaskListItemModel::Line TaskListItemModel::Line::of(std::shared_ptr<const TaskListEntry> entry, quint64 stamp)
{
    Line line;
    line.key = entry->key();
    line.entry = std::move(entry);
    line.stamp = stamp;
    return line;
}

TaskListItemModel::Line TaskListItemModel::Line::kept(const Line& line, qsizetype row)
{
    Line reference;
    reference.key = line.key;
    reference.shownRow = row;
    return reference;
}

void TaskListItemModel::apply(QList<TaskListEntry> entries, bool reset)
{
    QList<Line> lines;
    lines.reserve(entries.size());
    qsizetype row = 0;
    for (TaskListEntry& entry : entries) {
        const Line* shown = reset ? nullptr : find(entry.key(), row);
        if (shown && **shown == entry)
            lines.append(*shown);
        else
            lines.append(Line::of(std::move(entry)));
    }
    apply(std::move(lines), reset);
}

void TaskListItemModel::apply(QList<Line> lines, bool reset)
{
    m_entries.reset();
    if (reset) {
        for (Line& line : lines) {
            if (!line.entry)
                line = m_lines.at(line.shownRow);
        }
        beginResetModel();
        m_lines = std::move(lines);
        m_byKey.clear();
        m_byKey.reserve(m_lines.size());
        for (const Line& line : std::as_const(m_lines))
            m_byKey.insert(keyOf(line), line);
        endResetModel();
        return;
    }
    // Only the stretch between the lines that stayed in place at both ends can hold lines that left, came or moved.
    const qsizetype count = lines.size();
    qsizetype first = 0;
    const auto sameKey = [](const Line& a, const Line& b) { return a.key == b.key; };
    while (first < count && first < m_lines.size() && sameKey(lines[first], m_lines[first]))
        ++first;
    qsizetype tail = 0;
    while (tail < count - first && tail < m_lines.size() - first &&
           sameKey(lines[count - 1 - tail], m_lines[m_lines.size() - 1 - tail]))
        ++tail;
    const qsizetype end = count - tail;
    const auto shifted = [&](qsizetype from, qsizetype to, qsizetype by) {
        for (qsizetype i = from; i < to; ++i) {
            if (!sameKey(lines[i], m_lines[i + by]))
                return false;
        }
        return true;
    };
    if (count == m_lines.size() && end - first >= 2 && sameKey(lines[end - 1], m_lines[first]) &&
        shifted(first, end - 1, 1)) {
        // One line moved down past the others (a task rescheduled into a later section): one move, found directly.
        beginMoveRows({}, int(first), int(first), {}, int(end));
        m_lines.move(first, end - 1);
        endMoveRows();
    } else if (count == m_lines.size() && end - first >= 2 && sameKey(lines[first], m_lines[end - 1]) &&
               shifted(first + 1, end, -1)) {
        beginMoveRows({}, int(end - 1), int(end - 1), {}, int(first));
        m_lines.move(end - 1, first);
        endMoveRows();
    } else if (first + tail < count || first + tail < m_lines.size()) {
        QHash<Key, qsizetype> target;
        target.reserve(count - tail - first);
        for (qsizetype i = first; i < count - tail; ++i)
            target.insert(keyOf(lines[i]), i);
        for (qsizetype i = m_lines.size() - tail - 1; i >= first; --i) {
            if (!target.contains(keyOf(m_lines[i])))
                removeLine(i);
        }
        reorder(first, m_lines.size() - tail, target);
        // The lines kept are in their new order: what is not one of them came.
        for (qsizetype i = first; i < count - tail; ++i) {
            if (i >= m_lines.size() - tail || keyOf(m_lines[i]) != keyOf(lines[i]))
                insertLine(i, lines[i]);
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        // A kept line is the one at this row now: the keys are in order and unique.
        if (!lines[i].entry || m_lines[i].entry == lines[i].entry)
            continue;
        // An equal line made again (its record changed in a field the row does not show) is kept, quietly.
        const bool edited = !(*m_lines[i] == *lines[i]);
        m_lines[i] = lines[i];
        m_byKey.insert(keyOf(lines[i]), lines[i]);
        if (edited)
            emit dataChanged(index(int(i)), index(int(i)));
    }
}

// Puts the lines of rows [from, to) in the order of their `target` rows: the few out of order move one by one,
// each behind the line it follows; many go out as one layout change.
void TaskListItemModel::reorder(qsizetype from, qsizetype to, const QHash<Key, qsizetype>& target)
{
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
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const qsizetype row = index.row();
            after.append(row >= from && row < to ? this->index(int(newRow.value(keyOf(m_lines[row])))) : index);
        }
        std::copy(ordered.cbegin(), ordered.cend(), m_lines.begin() + from);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    QSet<Key> moved;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i])
            moved.insert(keyOf(m_lines[from + qsizetype(i)]));
    }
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
        const qsizetype destination = t == 0 ? from : rowOfKey(keyOf(ordered[t - 1])) + 1;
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
    m_byKey.remove(keyOf(m_lines[row]));
    m_lines.removeAt(row);
    endRemoveRows();
}

void TaskListItemModel::insertLine(qsizetype row, Line line)
{
    beginInsertRows({}, int(row), int(row));
    m_byKey.insert(keyOf(line), line);
    m_lines.insert(row, std::move(line));
    endInsertRows();
}

const QList<TaskListEntry>& TaskListItemModel::entries() const
{
    if (!m_entries) {
        QList<TaskListEntry> all;
        all.reserve(m_lines.size());
        for (const Line& line : m_lines)
            all.append(*line);
        m_entries = std::move(all);
    }
    return *m_entries;
}

const TaskListItemModel::Line* TaskListItemModel::find(const Key& key, qsizetype& row) const
{
    // A few rows on as well: past lines that left, the walk finds its way again.
    constexpr qsizetype reach = 4;
    for (qsizetype at = std::max<qsizetype>(row, 0); at < std::min(row + reach, m_lines.size()); ++at) {
        if (m_lines[at].key == key) {
            row = at + 1;
            return &m_lines[at];
        }
    }
    const auto found = m_byKey.constFind(key);
    return found != m_byKey.cend() ? &*found : nullptr;
}

const TaskListEntry* TaskListItemModel::entry(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines[row].entry.get() : nullptr;
}

int TaskListItemModel::rowOf(qint64 taskID) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Key& key = m_lines[i].key;
        if (key.second == taskID &&
            (key.first == int(TaskListEntry::Kind::task) || key.first == int(TaskListEntry::Kind::completedTask)))
            return i;
    }
    return -1;
}

int TaskListItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TaskListItemModel::data(const QModelIndex& index, int role) const
{
    const TaskListEntry* line = entry(index.row());
    if (!line)
        return {};
    if (role == taskIDRole)
        return line->isTask() ? QVariant(line->taskID) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (line->kind) {
        case TaskListEntry::Kind::header:
            return line->section.title() + QStringLiteral(", ") + QString::number(line->count);
        case TaskListEntry::Kind::completedHeader:
            return tr("Completed");
        case TaskListEntry::Kind::groupHeader:
            return line->title;
        case TaskListEntry::Kind::footer:
            return QString();
        default:
            return role == Qt::DisplayRole ? line->content().title() : line->content().accessibleText();
        }
    }
    return {};
}

Qt::ItemFlags TaskListItemModel::flags(const QModelIndex& index) const
{
    const TaskListEntry* line = entry(index.row());
    // Headers and the footer are neither selected nor reached by the arrow keys.
    if (!line || !line->isTask())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
