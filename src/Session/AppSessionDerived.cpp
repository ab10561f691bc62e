// The derived state: memberships, search text, indexes, selection upkeep, server replies and the resolution feed.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskLookup.h"

#include "Model/SessionOrderings.h"
#include "Model/TaskDescription.h"
#include "Model/TaskSearchMatch.h"
#include "Session/TextFolding.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

constexpr qsizetype kRetainedResolutions = 256;

bool hasLabel(const VikunjaTask& task, qint64 labelID)
{
    return std::any_of(task.labels.cbegin(), task.labels.cend(),
                       [labelID](const VikunjaLabel& label) { return label.id == labelID; });
}

void noteStart(std::optional<Instant>& earliest, std::optional<Instant> start)
{
    if (start && (!earliest || *start < *earliest))
        earliest = start;
}

// Notes `task`'s start when it is still to come at `now`: once it passes, the task may change its section or lists.
void noteStartAfter(std::optional<Instant>& earliest, const VikunjaTask& task, Instant now)
{
    if (task.startDate && *task.startDate > now)
        noteStart(earliest, task.startDate);
}

// Whether what was worked out at `made` reads the same at `current`: the same day, the clock not set back, and no
// start passed in between. Only then may a cached list follow edits; otherwise the tasks no edit touched must be
// placed again too.
bool stillReadsTheSame(const TaskDateBounds& made, const std::optional<Instant>& nextStart,
                       const TaskDateBounds& current)
{
    return made.startOfToday == current.startOfToday && !(current.now < made.now) &&
           (!nextStart || current.now < *nextStart);
}

} // namespace

// Membership and search

bool AppSession::Private::matchesSelection(const VikunjaTask& task, const SidebarSelection& selection,
                                           const TaskDateBounds& bounds)
{
    using Kind = SidebarSelection::Kind;
    switch (selection.kind()) {
    case Kind::project:
        return task.projectID == selection.id();
    case Kind::label:
        return hasLabel(task, *selection.id());
    case Kind::savedFilter:
        return false;
    case Kind::all:
    case Kind::constellation:
    case Kind::completed:
        return true;
    case Kind::today:
        return task.dueDate && *task.dueDate < bounds.startOfTomorrow &&
               !(task.startDate && *task.startDate > bounds.now);
    case Kind::upcoming:
        return task.dueDate && *task.dueDate >= bounds.startOfTomorrow;
    case Kind::forecast:
        return task.dueDate.has_value();
    case Kind::favorites:
        return task.isFavorite;
    }
    return false;
}

QString AppSession::Private::searchableText(const VikunjaTask& task)
{
    const auto cached = m_searchCache.constFind(task.id);
    if (cached != m_searchCache.cend() && cached->wire == task.description)
        return cached->text;

    QString text;
    const QString description = task.description;
    if (m_descriptionFormat == TaskDescriptionFormat::markdown) {
        text = HTMLEntities::decode(description);
    } else if (!description.contains(QLatin1Char('<')) && !description.contains(QLatin1Char('&'))) {
        text = description;
    } else {
        static const QRegularExpression tags(TaskDescription::htmlTagPattern.toString());
        text = description;
        text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
        text.remove(tags);
        text = HTMLEntities::decode(text);
    }
    m_searchCache.insert(task.id, SearchCacheEntry{task.description, text, TextFolding::folded(text)});
    return text;
}

const AppSession::Private::FoldedSearch& AppSession::Private::foldedSearch()
{
    if (!m_foldedSearch || m_foldedSearch->typed != m_searchText) {
        const std::optional<qint64> number = TaskSearchMatch::numericValue(m_searchText);
        m_foldedSearch = FoldedSearch{m_searchText, TextFolding::folded(m_searchText), number,
                                      number && m_searchText.trimmed().startsWith(QLatin1Char('#'))};
    }
    return *m_foldedSearch;
}

bool AppSession::foldedContains(const QString& text, const QString& foldedQuery)
{
    if (foldedQuery.isEmpty())
        return true;
    if (TextFolding::isAscii(text))
        return TextFolding::contains(text, foldedQuery);
    auto folded = d->m_foldedTexts.constFind(text);
    if (folded == d->m_foldedTexts.cend()) {
        // Bounded by the texts of the current tasks: renamed tasks leave theirs behind.
        if (d->m_foldedTexts.size() > 2 * d->m_tasks.size() + 256)
            d->m_foldedTexts.clear();
        folded = d->m_foldedTexts.insert(text, TextFolding::folded(text));
    }
    return folded->contains(foldedQuery);
}

bool AppSession::Private::matchesSearch(const VikunjaTask& task)
{
    if (m_searchText.isEmpty())
        return true;
    const FoldedSearch& search = foldedSearch();
    const QString& query = search.folded;
    if (q->foldedContains(task.title, query) || q->foldedContains(task.identifier, query))
        return true;
    if (search.number == task.id)
        return true;
    // Only a search written "#" and a number can match by the identifier's number.
    if (search.hashNumber && TaskSearchMatch::matchesHashID(m_searchText, task))
        return true;
    searchableText(task);
    return m_searchCache.value(task.id).folded.contains(query);
}

// Visible lists, sections and counts

TaskDateBounds AppSession::Private::currentDateBounds() const
{
    return TaskDateBounds(q->now(), Calendar::system());
}

bool AppSession::Private::isVisible(const VikunjaTask& task, const SidebarSelection& selection,
                                    const TaskDateBounds& bounds)
{
    return matchesSelection(task, selection, bounds) && matchesSearch(task);
}

QList<VikunjaTask> AppSession::Private::visibleTasks()
{
    const TaskDateBounds bounds = currentDateBounds();
    const SidebarSelection selection = m_selection.value_or(SidebarSelection::all());
    std::vector<qsizetype> visible;
    visible.reserve(size_t(m_tasks.size()));
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (isVisible(m_tasks.at(i), selection, bounds))
            visible.push_back(i);
    }
    // Everything visible: the list itself, shared rather than copied.
    if (qsizetype(visible.size()) == m_tasks.size())
        return m_tasks;
    QList<VikunjaTask> tasks;
    tasks.reserve(qsizetype(visible.size()));
    for (const qsizetype i : visible)
        tasks.append(m_tasks.at(i));
    return tasks;
}

namespace {

// Whether a cached list's key matches `wanted` in all but the version of the tasks it was made from.
template <class Key> bool equalButForVersion(const Key& cached, Key wanted)
{
    wanted.tasksVersion = cached.tasksVersion;
    return cached == wanted;
}

// Brings the visible list `cache` to `key`: it follows the logged edits when only the version of the tasks changed
// and the time still reads as when it was made (and `mayFollow`); otherwise it is built afresh at `now()`.
// `rulesAt(cache, building)` gives its rules at the cache's bounds.
template <class Cache, class Key, class Now, class RulesAt>
void bringUpToDate(std::optional<Cache>& cache, Key key, Now now, bool mayFollow, const QList<VikunjaTask>& tasks,
                   const DerivedTaskList::Log& log, RulesAt rulesAt)
{
    if (cache && cache->key == key)
        return;
    const TaskDateBounds bounds = now();
    if (cache && mayFollow && equalButForVersion(cache->key, key) &&
        stillReadsTheSame(cache->bounds, cache->nextStart, bounds) &&
        cache->list.follow(tasks, key.tasksVersion, log, rulesAt(*cache, false))) {
        cache->key = std::move(key);
        return;
    }
    const qint64 version = key.tasksVersion;
    cache = Cache{std::move(key), {}, bounds, std::nullopt};
    cache->list.rebuild(tasks, version, rulesAt(*cache, true));
}

} // namespace

QList<TaskSectionGroup> AppSession::visibleTaskSections()
{
    const auto rulesAt = [this](Private::VisibleSectionsCache& cache, bool building) {
        const SidebarSelection selection = d->m_selection.value_or(SidebarSelection::all());
        // A change of a few tasks places them one by one; the sectioner pays off over all of them.
        std::optional<TaskDateSectioner> sectioner;
        if (building)
            sectioner.emplace(cache.bounds, Calendar::system());
        DerivedTaskList::Rules rules;
        rules.records = DerivedTaskList::Records::inTaskOrder;
        // Placed with the bounds the others were placed with, so the list stays one consistent picture.
        rules.groupOf = [this, &cache, selection, sectioner](const VikunjaTask& task) -> std::optional<qint64> {
            noteStartAfter(cache.nextStart, task, cache.bounds.now);
            if (!d->isVisible(task, selection, cache.bounds))
                return std::nullopt;
            return sectioner ? sectioner->section(task).value()
                             : TaskDateSection(task, cache.bounds, Calendar::system()).value();
        };
        return rules;
    };
    bringUpToDate(
        d->m_visibleSectionsCache,
        VisibleSectionsCacheKey{d->m_tasksVersion, d->m_selection, d->m_searchText, d->m_calendarDay},
        [this] { return d->currentDateBounds(); }, true, d->m_tasks, d->m_taskEdits, rulesAt);
    QList<TaskSectionGroup> sections;
    const std::vector<DerivedTaskList::Group>& groups = d->m_visibleSectionsCache->list.groups();
    sections.reserve(qsizetype(groups.size()));
    // The positions are shared with the list's groups, not copied.
    for (const DerivedTaskList::Group& group : groups)
        sections.append(TaskSectionGroup{TaskDateSection::Value(group.key), group.positions});
    return sections;
}

void AppSession::Private::changeTaskInPlace(qsizetype index, const std::function<void(VikunjaTask&)>& change)
{
    const VikunjaTask before = m_tasks.at(index);
    const qint64 version = m_tasksVersion;
    bool titleKept = false;
    // Taken by the upkeep; cleared here too in case it did not run.
    const auto clearHolds = qScopeGuard([this] {
        m_labelIndexHolds = false;
        m_labelIndexDelta.reset();
    });
    modifyTasks([&](QList<VikunjaTask>& list) {
        VikunjaTask& task = list[index];
        change(task);
        // Only the labels of open tasks make the label index; every task counts for its project.
        m_labelIndexHolds = task.done == before.done && task.labels == before.labels;
        if (!m_labelIndexHolds)
            m_labelIndexDelta = LabelIndexDelta{before.done ? QList<VikunjaLabel>() : before.labels.list(),
                                                task.done ? QList<VikunjaLabel>() : task.labels.list()};
        titleKept = task.title == before.title;
        logTaskEdit(TaskListEdit{0, TaskListEdit::Kind::change, index, 0, task.id,
                                 task.id == before.id && task.dueDate == before.dueDate &&
                                     task.priority == before.priority && task.title == before.title &&
                                     task.created == before.created && task.updated == before.updated},
                    before.id);
    });
    if (titleKept && m_titleRanks && m_titleRanks->tasksVersion == version)
        m_titleRanks->tasksVersion = m_tasksVersion;
}

QList<VikunjaTask> AppSession::visibleTasksFlat(TaskListSortOption sort)
{
    const QList<qsizetype>& positions = visibleFlatList(sort).positions();
    // Every task in its order: the tasks themselves, shared rather than copied.
    if (positions.size() == d->m_tasks.size() && std::is_sorted(positions.cbegin(), positions.cend()))
        return d->m_tasks;
    QList<VikunjaTask> listed;
    listed.reserve(positions.size());
    for (const qsizetype position : positions)
        listed.append(d->m_tasks.at(position));
    return listed;
}

QList<qsizetype> AppSession::visibleTaskPositionsFlat(TaskListSortOption sort)
{
    return visibleFlatList(sort).positions();
}

QList<qint64> AppSession::visibleTaskIDsFlat(TaskListSortOption sort)
{
    return visibleFlatList(sort).ids();
}

const DerivedTaskList& AppSession::visibleFlatList(TaskListSortOption sort)
{
    const auto rulesAt = [this, sort](Private::VisibleFlatCache& cache, bool) {
        const SidebarSelection selection = d->m_selection.value_or(SidebarSelection::all());
        DerivedTaskList::Rules rules;
        rules.records = DerivedTaskList::Records::sorted;
        rules.groupOf = [this, &cache, selection](const VikunjaTask& task) -> std::optional<qint64> {
            noteStartAfter(cache.nextStart, task, cache.bounds.now);
            return d->isVisible(task, selection, cache.bounds) ? std::optional<qint64>(0) : std::nullopt;
        };
        rules.precedes = [sort, locale = QLocale()](const VikunjaTask& a, const VikunjaTask& b) {
            return TaskListSort::precedes(a, b, sort, locale);
        };
        rules.order = [this, sort](const QList<VikunjaTask>& visible) {
            return TaskListSort::order(visible, sort, titleRanks());
        };
        return rules;
    };
    // The due-date option is the list's own order, which moves change.
    bringUpToDate(
        d->m_visibleFlatCache, VisibleFlatCacheKey{d->m_tasksVersion, d->m_selection, d->m_searchText, sort},
        [this] { return d->currentDateBounds(); }, sort != TaskListSortOption::dueDate, d->m_tasks, d->m_taskEdits,
        rulesAt);
    return d->m_visibleFlatCache->list;
}

std::optional<VikunjaTask> AppSession::openTask(qint64 id) const
{
    const std::optional<qsizetype> index = indexOfTask(id);
    if (!index)
        return std::nullopt;
    return d->m_tasks.at(*index);
}

const TaskTitleRanks& AppSession::titleRanks()
{
    if (d->m_titleRanks && d->m_titleRanks->tasksVersion == d->m_tasksVersion)
        return d->m_titleRanks->ranks;
    // Most changes of the list keep its titles: ranks that still hold every title stay valid, as long as they
    // have not grown far beyond the list.
    if (d->m_titleRanks && d->m_titleRanks->ranks.locale() == QLocale() &&
        d->m_titleRanks->ranks.size() <= 2 * d->m_tasks.size() + 64 && d->m_titleRanks->ranks.adopt(d->m_tasks)) {
        d->m_titleRanks->tasksVersion = d->m_tasksVersion;
        return d->m_titleRanks->ranks;
    }
    // Otherwise only titles the kept ranks lack are collated.
    if (d->m_titleRanks && d->m_titleRanks->ranks.locale() == QLocale())
        d->m_titleRanks =
            Private::TitleRanksCache{d->m_tasksVersion, TaskTitleRanks::following(d->m_titleRanks->ranks, d->m_tasks)};
    else
        d->m_titleRanks = Private::TitleRanksCache{d->m_tasksVersion, TaskTitleRanks(d->m_tasks)};
    return d->m_titleRanks->ranks;
}

void AppSession::sortInSessionOrder(QList<VikunjaTask>& list)
{
    if (list.size() < 2)
        return;
    // The list usually becomes `tasks`: its ranks are kept for it (as of no version yet, so that the ranks are
    // checked against `tasks` again before they are used for them). Each title is looked up once, in the same
    // pass that reads the order's other fields; later lookups go by the titles' buffers.
    if (!d->m_titleRanks || d->m_titleRanks->ranks.locale() != QLocale())
        d->m_titleRanks = Private::TitleRanksCache{-1, TaskTitleRanks(list)};
    else
        d->m_titleRanks->tasksVersion = -1;
    TaskOrderKeys::putInSessionOrder(list, d->m_titleRanks->ranks);
}

QString AppSession::selectedTitle() const
{
    if (!d->m_selection)
        return tr("All Tasks");
    using Kind = SidebarSelection::Kind;
    const SidebarSelection& selection = *d->m_selection;
    switch (selection.kind()) {
    case Kind::project: {
        const auto project = d->m_projectsByID.constFind(*selection.id());
        return project != d->m_projectsByID.cend() ? project->title : tr("Project");
    }
    case Kind::label: {
        const auto label = d->m_labelsByID.constFind(*selection.id());
        return label != d->m_labelsByID.cend() ? label->title : tr("Label");
    }
    case Kind::savedFilter: {
        for (const Project& filter : d->m_savedFilters) {
            if (filter.id == *selection.id())
                return filter.title;
        }
        return tr("Filter");
    }
    case Kind::all:
        return tr("All Tasks");
    case Kind::today:
        return tr("Today");
    case Kind::upcoming:
        return tr("Upcoming");
    case Kind::forecast:
        return tr("Forecast");
    case Kind::favorites:
        return tr("Favorites");
    case Kind::constellation:
        return tr("Constellation");
    case Kind::completed:
        return tr("Completed");
    }
    return tr("All Tasks");
}

std::optional<qint64> AppSession::defaultProjectID() const
{
    // Only a project new tasks can go to: a read-only or archived one would refuse the creation.
    if (d->m_selection && d->m_selection->kind() == SidebarSelection::Kind::project &&
        d->m_writableProjectIDs.contains(*d->m_selection->id()))
        return d->m_selection->id();
    if (d->m_writableProjectPaths.isEmpty())
        return std::nullopt;
    return d->m_writableProjectPaths.first().project.id;
}

namespace {

// The smart lists `task` is counted in, a bit per list of `lists`.
quint8 smartListsOf(const VikunjaTask& task, const QList<SidebarSelection>& lists, const TaskDateBounds& bounds)
{
    quint8 bits = 0;
    for (qsizetype list = 0; list < lists.size(); ++list) {
        if (AppSession::Private::matchesSelection(task, lists.at(list), bounds))
            bits |= quint8(1u << list);
    }
    return bits;
}

// The start of `task` that will move it into Today when the time comes, if any.
std::optional<Instant> startStillToCome(const VikunjaTask& task, const TaskDateBounds& bounds)
{
    if (task.dueDate && *task.dueDate < bounds.startOfTomorrow && task.startDate && *task.startDate > bounds.now)
        return task.startDate;
    return std::nullopt;
}

} // namespace

QHash<SidebarSelection, qint64> AppSession::smartListCounts() const
{
    const TaskDateBounds bounds = d->currentDateBounds();
    const QList<SidebarSelection> lists = SidebarSelection::allCases();
    Q_ASSERT(lists.size() <= 8);
    const auto rulesFor = [&](Private::SmartListCountsCache& cache) {
        DerivedTaskList::Rules rules;
        rules.groupOf = [&](const VikunjaTask& task) -> std::optional<qint64> {
            noteStart(cache.nextStart, startStillToCome(task, bounds));
            const quint8 bits = smartListsOf(task, lists, bounds);
            return bits != 0 ? std::optional<qint64>(bits) : std::nullopt;
        };
        return rules;
    };
    std::optional<Private::SmartListCountsCache>& cache = d->m_smartListCounts;
    // Until `nextStart` the time of day changes no task's lists: only the tasks the edits touched are counted again.
    if (cache && cache->startOfTomorrow == bounds.startOfTomorrow && !(bounds.now < cache->countedAt) &&
        (!cache->nextStart || bounds.now < *cache->nextStart) &&
        cache->list.follow(d->m_tasks, d->m_tasksVersion, d->m_taskEdits, rulesFor(*cache))) {
        cache->countedAt = bounds.now;
    } else {
        cache = Private::SmartListCountsCache{bounds.startOfTomorrow, bounds.now, std::nullopt, {}};
        cache->list.rebuild(d->m_tasks, d->m_tasksVersion, rulesFor(*cache));
    }
    std::vector<qint64> tallies(size_t(lists.size()), 0);
    const QHash<qint64, qint64>& perLists = cache->list.counts();
    for (auto count = perLists.cbegin(); count != perLists.cend(); ++count) {
        for (qsizetype list = 0; list < lists.size(); ++list) {
            if (count.key() & (1u << list))
                tallies[size_t(list)] += count.value();
        }
    }
    QHash<SidebarSelection, qint64> counts;
    for (qsizetype list = 0; list < lists.size(); ++list) {
        if (tallies[size_t(list)] > 0)
            counts[lists.at(list)] += tallies[size_t(list)];
    }
    return counts;
}

qint64 AppSession::actionableCount() const
{
    const TaskDateBounds bounds = d->currentDateBounds();
    return std::count_if(d->m_tasks.cbegin(), d->m_tasks.cend(), [&](const VikunjaTask& task) {
        return Private::matchesSelection(task, SidebarSelection::today(), bounds);
    });
}

void AppSession::navigate(SidebarSelection destination)
{
    d->setPresentation(std::nullopt);
    d->setSearchText(QString());
    d->setSelectedTaskID(std::nullopt);
    d->setSelection(std::move(destination));
}

void AppSession::select(SidebarSelection destination)
{
    d->setSelection(std::move(destination));
}

void AppSession::selectTask(std::optional<qint64> id)
{
    d->setSelectedTaskID(id);
}

void AppSession::search(QString text)
{
    d->setSearchText(std::move(text));
}

void AppSession::present(AppPresentation presentation)
{
    d->setPresentation(std::move(presentation));
}

void AppSession::dismissPresentation()
{
    d->setPresentation(std::nullopt);
}

void AppSession::moveToDay(Instant startOfDay)
{
    d->setCalendarDay(startOfDay);
}

std::optional<qint64> AppSession::Private::neighboringVisibleTaskID(qint64 removing) const
{
    // Filling the search cache on the way changes nothing anyone observes.
    const QList<VikunjaTask> visible = const_cast<Private*>(this)->visibleTasks();
    const auto it = std::find_if(visible.cbegin(), visible.cend(), TaskLookup::hasID(removing));
    if (it == visible.cend())
        return std::nullopt;
    const qsizetype index = it - visible.cbegin();
    if (index + 1 < visible.size())
        return visible[index + 1].id;
    if (index > 0)
        return visible[index - 1].id;
    return std::nullopt;
}

// Derived indexes and selection upkeep

void AppSession::Private::rebuildLabelIndex()
{
    if (std::exchange(m_labelIndexHolds, false))
        return;
    if (const std::optional<LabelIndexDelta> delta = std::exchange(m_labelIndexDelta, std::nullopt);
        delta && applyLabelIndexDelta(*delta))
        return;
    // One pass over the open tasks notes, per label id, the last copy met and the number of tasks carrying it;
    // labels are copied once per id, not once per task.
    struct Seen
    {
        const VikunjaLabel* label = nullptr;
        qint64 count = 0;
        qsizetype lastTask = -1;
    };
    QHash<qint64, qsizetype> slotOf;
    std::vector<Seen> seen;
    bool uniform = true;
    for (qsizetype t = 0; t < m_tasks.size(); ++t) {
        const VikunjaTask& task = m_tasks.at(t);
        if (task.done)
            continue;
        for (const VikunjaLabel& label : task.labels) {
            if (label.id < 1)
                continue;
            const auto slot = slotOf.constFind(label.id);
            if (slot == slotOf.cend()) {
                slotOf.insert(label.id, qsizetype(seen.size()));
                seen.push_back(Seen{&label, 1, t});
                continue;
            }
            Seen& entry = seen[size_t(*slot)];
            if (uniform && entry.label != &label && !(*entry.label == label))
                uniform = false;
            entry.label = &label;
            // A label listed twice on one task counts once.
            if (entry.lastTask != t) {
                ++entry.count;
                entry.lastTask = t;
            }
        }
    }

    LabelsByID byID;
    byID.reserve(m_labelCatalog.size() + qsizetype(seen.size()));
    for (const VikunjaLabel& label : m_labelCatalog) {
        if (!byID.contains(label.id))
            byID.insert(label.id, label);
    }
    // The copy on the open tasks (the last one in list order) stands over the catalogue's.
    for (const Seen& entry : seen)
        byID.insert(entry.label->id, *entry.label);

    QList<TaskLabelSummary> summaries;
    summaries.reserve(byID.size());
    for (auto it = byID.cbegin(); it != byID.cend(); ++it) {
        const auto slot = slotOf.constFind(it.key());
        summaries.append(TaskLabelSummary{it.key(), it.value(), slot == slotOf.cend() ? 0 : seen[size_t(*slot)].count});
    }
    const QLocale locale;
    std::stable_sort(summaries.begin(), summaries.end(), [&](const TaskLabelSummary& a, const TaskLabelSummary& b) {
        return SessionOrderings::labelRowPrecedes(a.label, b.label, locale);
    });

    m_labelCopiesUniform = uniform;
    setLabelsByID(std::move(byID));
    setLabelSummaries(std::move(summaries));
}

bool AppSession::Private::applyLabelIndexDelta(const LabelIndexDelta& delta)
{
    // Each label counts once per task, however often the task lists it.
    QHash<qint64, qint64> change;
    const auto note = [&](const QList<VikunjaLabel>& labels, qint64 step) {
        QSet<qint64> counted;
        for (const VikunjaLabel& label : labels) {
            if (label.id < 1 || counted.contains(label.id))
                continue;
            counted.insert(label.id);
            change[label.id] += step;
        }
    };
    note(delta.left, -1);
    note(delta.joined, 1);
    if (change.isEmpty())
        return true;
    // A copy joining that differs from one the open tasks already carry (or from another on the same task) makes
    // the copies mixed.
    QHash<qint64, VikunjaLabel> joining;
    for (const VikunjaLabel& label : delta.joined) {
        if (label.id < 1)
            continue;
        const auto summary = std::find_if(m_labelSummaries.cbegin(), m_labelSummaries.cend(),
                                          [&](const TaskLabelSummary& s) { return s.id == label.id; });
        const bool carried = summary != m_labelSummaries.cend() && summary->openTaskCount > 0;
        if ((carried && !(summary->label == label)) ||
            (joining.contains(label.id) && !(joining.value(label.id) == label)))
            m_labelCopiesUniform = false;
        joining.insert(label.id, label);
    }

    LabelsByID byID = m_labelsByID;
    QList<TaskLabelSummary> summaries = m_labelSummaries;
    bool reordered = false;
    for (auto it = change.cbegin(); it != change.cend(); ++it) {
        const qint64 id = it.key();
        const auto summary =
            std::find_if(summaries.begin(), summaries.end(), [id](const TaskLabelSummary& s) { return s.id == id; });
        const qint64 count = (summary == summaries.end() ? 0 : summary->openTaskCount) + it.value();
        if (count < 0)
            return false;
        // The copy the index keeps: the one on the last open task in list order, else the catalogue's.
        std::optional<VikunjaLabel> kept;
        if (count > 0)
            kept = lastOpenCopyOfLabel(id);
        else if (const auto listed = std::find_if(m_labelCatalog.cbegin(), m_labelCatalog.cend(),
                                                  [id](const VikunjaLabel& label) { return label.id == id; });
                 listed != m_labelCatalog.cend())
            kept = *listed;
        if (count > 0 && !kept)
            return false;
        if (!kept) {
            byID.remove(id);
            if (summary != summaries.end())
                summaries.erase(summary);
            continue;
        }
        byID.insert(id, *kept);
        if (summary == summaries.end()) {
            summaries.append(TaskLabelSummary{id, *kept, count});
            reordered = true;
            continue;
        }
        reordered = reordered || !(summary->label == *kept);
        summary->label = *kept;
        summary->openTaskCount = count;
    }
    if (reordered) {
        const QLocale locale;
        std::stable_sort(summaries.begin(), summaries.end(), [&](const TaskLabelSummary& a, const TaskLabelSummary& b) {
            return SessionOrderings::labelRowPrecedes(a.label, b.label, locale);
        });
    }
    setLabelsByID(std::move(byID));
    setLabelSummaries(std::move(summaries));
    return true;
}

std::optional<VikunjaLabel> AppSession::Private::lastOpenCopyOfLabel(qint64 id) const
{
    for (qsizetype t = m_tasks.size() - 1; t >= 0; --t) {
        const VikunjaTask& task = m_tasks.at(t);
        if (task.done)
            continue;
        // Of a task listing the label twice, its last copy.
        for (qsizetype l = task.labels.size() - 1; l >= 0; --l) {
            if (task.labels.at(l).id == id)
                return task.labels.at(l);
        }
    }
    return std::nullopt;
}

void AppSession::Private::rebuildProjectTaskCounts()
{
    DerivedTaskList::Rules rules;
    rules.groupOf = [](const VikunjaTask& task) -> std::optional<qint64> { return task.projectID; };
    if (!m_projectCounts.follow(m_tasks, m_tasksVersion, m_taskEdits, rules))
        m_projectCounts.rebuild(m_tasks, m_tasksVersion, rules);
    setProjectTaskCounts(m_projectCounts.counts());
}

void AppSession::Private::reconcileSelectedTaskVisibility()
{
    if (!m_selectedTaskID)
        return;
    const qint64 id = *m_selectedTaskID;
    if (m_selection && m_selection->kind() == SidebarSelection::Kind::savedFilter)
        return;
    if (TaskLookup::contains(m_completedTasks, id))
        return;
    const std::optional<qsizetype> selected = q->indexOfTask(id);
    if (!selected ||
        !isVisible(m_tasks.at(*selected), m_selection.value_or(SidebarSelection::all()), currentDateBounds()))
        setSelectedTaskID(std::nullopt);
}

void AppSession::applyProjectSnapshot(QList<Project> projects)
{
    QList<Project> kept;
    kept.reserve(projects.size());
    for (const Project& project : std::as_const(projects)) {
        if (project.id > 0)
            kept.append(project);
    }
    QList<ProjectNode> tree = ProjectTree::build(kept);
    ProjectsByID byID;
    byID.reserve(kept.size());
    for (const Project& project : std::as_const(kept)) {
        if (!byID.contains(project.id))
            byID.insert(project.id, project);
    }
    QList<ProjectPath> paths = ProjectTree::paths(tree);
    QList<ProjectPath> writablePaths;
    IDSet writableIDs;
    for (const ProjectPath& path : std::as_const(paths)) {
        if (path.project.maxPermission != 0 && !path.project.isArchived) {
            writablePaths.append(path);
            writableIDs.insert(path.project.id);
        }
    }
    QList<Project> filters;
    for (const Project& project : std::as_const(projects)) {
        if (project.id <= -2 && !project.isArchived)
            filters.append(project);
    }
    SessionOrderings::sortSavedFilters(filters);

    d->setProjects(std::move(kept));
    d->setProjectTree(std::move(tree));
    d->setProjectsByID(std::move(byID));
    d->setProjectPaths(std::move(paths));
    d->setWritableProjectPaths(std::move(writablePaths));
    d->setWritableProjectIDs(std::move(writableIDs));
    d->setSavedFilters(std::move(filters));
}

// Task state and server replies

void AppSession::applyServerTask(VikunjaTask task)
{
    d->bumpTaskState();
    const qint64 id = task.id;
    const auto sameID = TaskLookup::hasID(id);

    if (!task.done) {
        if (TaskLookup::contains(d->m_completedTasks, id))
            d->modifyCompletedTasks([&](QList<VikunjaTask>& completed) { completed.removeIf(sameID); });
        if (const std::optional<qsizetype> existing = indexOfTask(id)) {
            // One record among thousands: changed where it is, then moved only if its place in the order changed.
            d->replaceInOrder(*existing, std::move(task));
            return;
        }
        if (!Private::matchesSelection(task, d->m_selection.value_or(SidebarSelection::all()), d->currentDateBounds()))
            return;
        d->insertInOrder(std::move(task));
        return;
    }

    if (const std::optional<qsizetype> listedAt = indexOfTask(id)) {
        d->removeOpenTask(*listedAt);
    } else {
        // Not listed: the list's upkeep runs all the same.
        d->rerunTaskUpkeep();
        emit tasksChanged();
    }
    d->modifyAttachmentsByTaskID([id](AttachmentsByTaskID& attachments) { attachments.remove(id); });
    d->m_searchCache.remove(id);
    d->publishTaskResolution(TaskResolution::Completed{task});
    d->noteTaskCompleted(task);
    if (d->m_selectedTaskID == id && !TaskLookup::contains(d->m_completedTasks, id))
        d->setSelectedTaskID(std::nullopt);
}

void AppSession::Private::removeOpenTask(qsizetype index)
{
    const VikunjaTask& listed = m_tasks.at(index);
    const qint64 id = listed.id;
    // A task already marked done in the list has no part in the label index any more.
    m_labelIndexHolds = listed.done;
    if (!listed.done)
        m_labelIndexDelta = LabelIndexDelta{listed.labels, {}};
    const auto clearDelta = qScopeGuard([this] {
        m_labelIndexHolds = false;
        m_labelIndexDelta.reset();
    });
    modifyTasks([&](QList<VikunjaTask>& tasks) {
        tasks.removeAt(index);
        logTaskEdit(TaskListEdit{0, TaskListEdit::Kind::removal, index, 0, id, false});
    });
    // Somehow listed twice: every copy goes.
    if (q->indexOfTask(id))
        modifyTasks([id](QList<VikunjaTask>& tasks) { tasks.removeIf(TaskLookup::hasID(id)); });
}

void AppSession::Private::logTaskEdit(const TaskListEdit& edit, std::optional<qint64> formerID)
{
    // The write under way raises the version by one.
    m_taskIndex.follow(m_tasks, m_tasksVersion, m_tasksVersion + 1, edit, formerID.value_or(edit.taskID));
    m_taskEdits.note(edit, m_tasksVersion + 1);
}

void AppSession::Private::keepTasks(QList<VikunjaTask> value)
{
    // More changed records than this are cheaper to take with the list than one by one.
    constexpr size_t fewest = 4;
    bool differs = value.size() != m_tasks.size();
    bool sameTasks = !differs && !m_tasks.isEmpty() && !value.isSharedWith(m_tasks);
    std::vector<qsizetype> changed;
    // Both lists span more than the caches: the records compared some steps on, and then their titles (decoded
    // afresh, so never shared), are fetched ahead.
    constexpr qsizetype recordsAhead = 8;
    constexpr qsizetype titlesAhead = 4;
    const auto fetch = [](const VikunjaTask& task) {
        const char* const record = reinterpret_cast<const char*>(&task);
        for (size_t offset = 0; offset < sizeof(VikunjaTask); offset += 64)
            __builtin_prefetch(record + offset);
    };
    for (qsizetype i = 0; sameTasks && i < value.size(); ++i) {
        if (i + recordsAhead < value.size()) {
            fetch(m_tasks.at(i + recordsAhead));
            fetch(value.at(i + recordsAhead));
        }
        if (i + titlesAhead < value.size()) {
            __builtin_prefetch(m_tasks.at(i + titlesAhead).title.constData());
            __builtin_prefetch(value.at(i + titlesAhead).title.constData());
        }
        const VikunjaTask& held = m_tasks.at(i);
        const VikunjaTask& fresh = value.at(i);
        const bool equal = held.id == fresh.id && held == fresh;
        if (held.id != fresh.id || (!equal && changed.size() == fewest)) {
            sameTasks = false;
            differs = true;
        } else if (!equal) {
            changed.push_back(i);
        }
    }
    if (!sameTasks) {
        if (!differs)
            differs = !(m_tasks == value);
        m_tasks = std::move(value);
        didSetTasks();
        if (differs)
            emit q->tasksChanged();
        return;
    }
    // The fresh records are kept where they equal the held ones (title ranks made along with the list know their
    // buffers); where they differ the held ones stay for now, and each is then changed in place.
    std::vector<VikunjaTask> newer;
    newer.reserve(changed.size());
    for (const qsizetype index : changed) {
        newer.push_back(value.at(index));
        value[index] = m_tasks.at(index);
    }
    m_tasks.swap(value);
    if (changed.empty()) {
        rerunTaskUpkeep();
        return;
    }
    for (size_t i = 0; i < changed.size(); ++i)
        changeTaskInPlace(changed[i], [&](VikunjaTask& shown) { shown = std::move(newer[i]); });
}

void AppSession::Private::rerunTaskUpkeep()
{
    const bool ranksCurrent = m_titleRanks && m_titleRanks->tasksVersion == m_tasksVersion;
    m_labelIndexHolds = true;
    const auto clearHold = qScopeGuard([this] { m_labelIndexHolds = false; });
    // Logged as a move of the first task onto itself, which every follower carries through as nothing.
    if (!m_tasks.isEmpty())
        logTaskEdit(TaskListEdit{0, TaskListEdit::Kind::move, 0, 0, m_tasks.first().id, false});
    else
        m_taskIndex.kept(m_tasksVersion, m_tasksVersion + 1);
    didSetTasks();
    if (ranksCurrent)
        m_titleRanks->tasksVersion = m_tasksVersion;
}

void AppSession::Private::insertInOrder(VikunjaTask task)
{
    const qint64 id = task.id;
    m_labelIndexDelta = LabelIndexDelta{{}, task.labels};
    const auto clearDelta = qScopeGuard([this] { m_labelIndexDelta.reset(); });
    const QLocale locale;
    const auto place = std::partition_point(m_tasks.cbegin(), m_tasks.cend(), [&](const VikunjaTask& other) {
        return SessionOrderings::precedes(other, task, locale);
    });
    const qsizetype at = place - m_tasks.cbegin();
    modifyTasks([&](QList<VikunjaTask>& tasks) {
        tasks.insert(at, std::move(task));
        logTaskEdit(TaskListEdit{0, TaskListEdit::Kind::insertion, at, 0, id, false});
    });
}

void AppSession::Private::replaceInOrder(qsizetype index, VikunjaTask task)
{
    if (m_tasks.at(index) != task)
        changeTaskInPlace(index, [&task](VikunjaTask& shown) { shown = std::move(task); });
    placeInOrder(index);
}

void AppSession::Private::placeInOrder(qsizetype index)
{
    const QLocale locale;
    const VikunjaTask& task = m_tasks.at(index);
    const auto goesBefore = [&](const VikunjaTask& other) { return SessionOrderings::precedes(other, task, locale); };
    // The order is total (ids break every tie): the task belongs where the tasks before it stop preceding it.
    qsizetype to = index;
    if (index > 0 && !goesBefore(m_tasks.at(index - 1)))
        to = std::partition_point(m_tasks.cbegin(), m_tasks.cbegin() + index, goesBefore) - m_tasks.cbegin();
    else if (index + 1 < m_tasks.size() && goesBefore(m_tasks.at(index + 1)))
        to = std::partition_point(m_tasks.cbegin() + index + 1, m_tasks.cend(), goesBefore) - m_tasks.cbegin() - 1;
    if (to == index)
        return;
    // The same tasks in another order: the label index holds unless tasks carry different copies of a label (the
    // last copy in list order is the one it keeps); then only the copies of the moved task's labels are looked at.
    m_labelIndexHolds = m_labelCopiesUniform || task.done;
    if (!m_labelIndexHolds)
        m_labelIndexDelta = LabelIndexDelta{task.labels, task.labels};
    const auto clearHold = qScopeGuard([this] {
        m_labelIndexHolds = false;
        m_labelIndexDelta.reset();
    });
    const bool ranksCurrent = m_titleRanks && m_titleRanks->tasksVersion == m_tasksVersion;
    modifyTasks([&](QList<VikunjaTask>& tasks) {
        TaskLookup::move(tasks, index, to);
        logTaskEdit(TaskListEdit{0, TaskListEdit::Kind::move, index, to, tasks.at(to).id, false});
    });
    if (ranksCurrent)
        m_titleRanks->tasksVersion = m_tasksVersion;
}

void AppSession::Private::noteTaskCompleted(const VikunjaTask& task)
{
    if (!m_completedTasksScope)
        return;
    if (m_completedTasksScope->projectID && *m_completedTasksScope->projectID != task.projectID)
        return;
    modifyCompletedTasks([&](QList<VikunjaTask>& completed) {
        if (const std::optional<qsizetype> existing = TaskLookup::indexIn(completed, task.id))
            completed[*existing] = task;
        else
            completed.prepend(task);
    });
}

void AppSession::Private::publishTaskResolution(TaskResolution::Kind kind)
{
    ++m_taskResolutionSequence;
    m_taskResolutions.append(TaskResolution{m_taskResolutionSequence, std::move(kind)});
    if (m_taskResolutions.size() > kRetainedResolutions)
        m_taskResolutions.remove(0, m_taskResolutions.size() - kRetainedResolutions);
    emit q->taskResolutionsChanged();
}
