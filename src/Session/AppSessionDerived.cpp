// The derived state: memberships, search text, indexes, selection upkeep, server replies and the resolution feed.

#include "Session/AppSession.h"

#include "Model/SessionOrderings.h"
#include "Model/TaskDescription.h"
#include "Model/TaskSearchMatch.h"
#include "Session/TextFolding.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace {

constexpr qsizetype kRetainedResolutions = 256;

bool hasLabel(const VikunjaTask& task, qint64 labelID)
{
    return std::any_of(task.labels.cbegin(), task.labels.cend(),
                       [labelID](const VikunjaLabel& label) { return label.id == labelID; });
}

} // namespace

// Membership and search

bool AppSession::matchesSelection(const VikunjaTask& task, const SidebarSelection& selection,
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

QString AppSession::searchableText(const VikunjaTask& task)
{
    const auto cached = m_searchCache.constFind(task.id);
    if (cached != m_searchCache.cend() && cached->wire == task.description)
        return cached->text;

    QString text;
    const QString& description = task.description;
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
    m_searchCache.insert(task.id, SearchCacheEntry{description, text, TextFolding::folded(text)});
    return text;
}

const AppSession::FoldedSearch& AppSession::foldedSearch()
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
    auto folded = m_foldedTexts.constFind(text);
    if (folded == m_foldedTexts.cend()) {
        // Bounded by the texts of the current tasks: renamed tasks leave theirs behind.
        if (m_foldedTexts.size() > 2 * m_tasks.size() + 256)
            m_foldedTexts.clear();
        folded = m_foldedTexts.insert(text, TextFolding::folded(text));
    }
    return folded->contains(foldedQuery);
}

bool AppSession::matchesSearch(const VikunjaTask& task)
{
    if (m_searchText.isEmpty())
        return true;
    const FoldedSearch& search = foldedSearch();
    const QString& query = search.folded;
    if (foldedContains(task.title, query) || foldedContains(task.identifier, query))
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

TaskDateBounds AppSession::currentDateBounds() const
{
    return TaskDateBounds(now(), Calendar::system());
}

bool AppSession::isVisible(const VikunjaTask& task, const SidebarSelection& selection, const TaskDateBounds& bounds)
{
    return matchesSelection(task, selection, bounds) && matchesSearch(task);
}

QList<VikunjaTask> AppSession::visibleTasks()
{
    const SidebarSelection selection = m_selection.value_or(SidebarSelection::all());
    const TaskDateBounds bounds = currentDateBounds();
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

QList<TaskSectionGroup> AppSession::visibleTaskSections()
{
    VisibleSectionsCacheKey key{m_tasksVersion, m_selection, m_searchText, m_calendarDay};
    if (m_visibleSectionsCache && m_visibleSectionsCache->key == key)
        return m_visibleSectionsCache->sections;
    if (followInPlaceEdit(key))
        return m_visibleSectionsCache->sections;

    // The visible tasks go straight into their sections: one copy of each, not two.
    const SidebarSelection selection = m_selection.value_or(SidebarSelection::all());
    const TaskDateBounds bounds = currentDateBounds();
    const TaskDateSectioner sectioner(bounds, Calendar::system());
    const QList<TaskDateSection> allSections = TaskDateSection::allCases();
    // Sections first, then each bucket filled at its final size: growing six lists of large records costs more
    // than the pass.
    constexpr quint8 hidden = VisibleSectionsCache::hiddenSection;
    std::vector<quint8> sectionOf(size_t(m_tasks.size()), hidden);
    std::vector<qsizetype> sizes(size_t(allSections.size()), 0);
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        const VikunjaTask& task = m_tasks.at(i);
        if (!isVisible(task, selection, bounds))
            continue;
        const quint8 section = quint8(sectioner.section(task).value());
        sectionOf[size_t(i)] = section;
        ++sizes[section];
    }
    QList<QList<VikunjaTask>> buckets(allSections.size());
    for (qsizetype b = 0; b < buckets.size(); ++b)
        buckets[b].reserve(sizes[size_t(b)]);
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (sectionOf[size_t(i)] != hidden)
            buckets[sectionOf[size_t(i)]].append(m_tasks.at(i));
    }

    QList<TaskSectionGroup> sections;
    for (const TaskDateSection section : allSections) {
        QList<VikunjaTask>& bucket = buckets[qsizetype(section.value())];
        if (!bucket.isEmpty())
            sections.append(TaskSectionGroup{section, std::move(bucket)});
    }
    m_visibleSectionsCache = VisibleSectionsCache{std::move(key), sections, std::move(sectionOf), bounds};
    return sections;
}

bool AppSession::followInPlaceEdit(const VisibleSectionsCacheKey& key)
{
    if (!m_visibleSectionsCache || !m_inPlaceEdit || m_inPlaceEdit->tasksVersion != key.tasksVersion)
        return false;
    VisibleSectionsCache& cache = *m_visibleSectionsCache;
    VisibleSectionsCacheKey before = key;
    before.tasksVersion -= 1;
    const qsizetype index = m_inPlaceEdit->index;
    if (!(cache.key == before) || qsizetype(cache.sectionOf.size()) != m_tasks.size() || index >= m_tasks.size())
        return false;

    // The task is placed with the bounds the others were placed with, so the list stays one consistent picture.
    constexpr quint8 hidden = VisibleSectionsCache::hiddenSection;
    const VikunjaTask& task = m_tasks.at(index);
    const quint8 from = cache.sectionOf[size_t(index)];
    const quint8 to = isVisible(task, m_selection.value_or(SidebarSelection::all()), cache.bounds)
                          ? quint8(TaskDateSection(task, cache.bounds, Calendar::system()).value())
                          : hidden;
    // Sections keep the order of `tasks`: a task's place in its section is the number of tasks before it there.
    const auto placeIn = [&](quint8 section) {
        return qsizetype(std::count(cache.sectionOf.cbegin(), cache.sectionOf.cbegin() + index, section));
    };
    const auto groupOf = [&](quint8 section) {
        return std::find_if(cache.sections.begin(), cache.sections.end(),
                            [section](const TaskSectionGroup& group) { return group.section.value() == section; });
    };
    if (from != hidden && from == to) {
        groupOf(from)->tasks[placeIn(from)] = task;
    } else {
        if (from != hidden) {
            const auto group = groupOf(from);
            group->tasks.removeAt(placeIn(from));
            if (group->tasks.isEmpty())
                cache.sections.erase(group);
        }
        if (to != hidden) {
            auto group = groupOf(to);
            if (group == cache.sections.end()) {
                // Sections are listed in their fixed order.
                group = std::find_if(cache.sections.begin(), cache.sections.end(),
                                     [to](const TaskSectionGroup& other) { return other.section.value() > to; });
                group = cache.sections.insert(group, TaskSectionGroup{TaskDateSection::Value(to), {}});
            }
            group->tasks.insert(placeIn(to), task);
        }
        cache.sectionOf[size_t(index)] = to;
    }
    cache.key.tasksVersion = key.tasksVersion;
    return true;
}

void AppSession::changeTaskInPlace(qsizetype index, const std::function<void(VikunjaTask&)>& change)
{
    const VikunjaTask before = m_tasks.at(index);
    const qint64 version = m_tasksVersion;
    bool titleKept = false;
    // Taken by the upkeep; cleared here too in case it did not run.
    const auto clearHolds = qScopeGuard([this] {
        m_labelIndexHolds = false;
        m_projectCountsHold = false;
    });
    modifyTasks([&](QList<VikunjaTask>& list) {
        VikunjaTask& task = list[index];
        change(task);
        // Only the labels of open tasks make the label index; every task counts for its project.
        m_labelIndexHolds = task.done == before.done && task.labels == before.labels;
        m_projectCountsHold = task.projectID == before.projectID;
        titleKept = task.title == before.title;
        m_inPlaceEdit = InPlaceEdit{version + 1, index};
    });
    if (titleKept && m_titleRanks && m_titleRanks->tasksVersion == version)
        m_titleRanks->tasksVersion = m_tasksVersion;
}

QList<VikunjaTask> AppSession::visibleTasksFlat(TaskListSortOption sort)
{
    VisibleFlatCacheKey key{m_tasksVersion, m_selection, m_searchText, sort};
    if (m_visibleFlatCache && m_visibleFlatCache->key == key)
        return m_visibleFlatCache->tasks;

    QList<VikunjaTask> sorted = TaskListSort::sorted(visibleTasks(), sort, titleRanks());
    m_visibleFlatCache = VisibleFlatCache{std::move(key), sorted};
    return sorted;
}

const TaskTitleRanks& AppSession::titleRanks()
{
    if (m_titleRanks && m_titleRanks->tasksVersion == m_tasksVersion)
        return m_titleRanks->ranks;
    // Most changes of the list keep its titles: ranks that still hold every title stay valid, as long as they
    // have not grown far beyond the list.
    if (m_titleRanks && m_titleRanks->ranks.locale() == QLocale() &&
        m_titleRanks->ranks.size() <= 2 * m_tasks.size() + 64 &&
        std::all_of(m_tasks.cbegin(), m_tasks.cend(),
                    [&](const VikunjaTask& task) { return m_titleRanks->ranks.rank(task.title).has_value(); })) {
        m_titleRanks->tasksVersion = m_tasksVersion;
        return m_titleRanks->ranks;
    }
    m_titleRanks = TitleRanksCache{m_tasksVersion, TaskTitleRanks(m_tasks)};
    return m_titleRanks->ranks;
}

QString AppSession::selectedTitle() const
{
    if (!m_selection)
        return tr("All Tasks");
    using Kind = SidebarSelection::Kind;
    const SidebarSelection& selection = *m_selection;
    switch (selection.kind()) {
    case Kind::project: {
        const auto project = m_projectsByID.constFind(*selection.id());
        return project != m_projectsByID.cend() ? project->title : tr("Project");
    }
    case Kind::label: {
        const auto label = m_labelsByID.constFind(*selection.id());
        return label != m_labelsByID.cend() ? label->title : tr("Label");
    }
    case Kind::savedFilter: {
        for (const Project& filter : m_savedFilters) {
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
    if (m_selection && m_selection->kind() == SidebarSelection::Kind::project &&
        m_writableProjectIDs.contains(*m_selection->id()))
        return m_selection->id();
    if (m_writableProjectPaths.isEmpty())
        return std::nullopt;
    return m_writableProjectPaths.first().project.id;
}

QHash<SidebarSelection, qint64> AppSession::smartListCounts() const
{
    const TaskDateBounds bounds = currentDateBounds();
    const QList<SidebarSelection> lists = SidebarSelection::allCases();
    QHash<SidebarSelection, qint64> counts;
    for (const VikunjaTask& task : m_tasks) {
        for (const SidebarSelection& list : lists) {
            if (matchesSelection(task, list, bounds))
                ++counts[list];
        }
    }
    return counts;
}

qint64 AppSession::actionableCount() const
{
    const TaskDateBounds bounds = currentDateBounds();
    return std::count_if(m_tasks.cbegin(), m_tasks.cend(), [&](const VikunjaTask& task) {
        return matchesSelection(task, SidebarSelection::today(), bounds);
    });
}

void AppSession::navigate(SidebarSelection destination)
{
    setPresentation(std::nullopt);
    setSearchText(QString());
    setSelectedTaskID(std::nullopt);
    setSelection(std::move(destination));
}

std::optional<qint64> AppSession::neighboringVisibleTaskID(qint64 removing) const
{
    // Filling the search cache on the way changes nothing anyone observes.
    const QList<VikunjaTask> visible = const_cast<AppSession*>(this)->visibleTasks();
    const auto it = std::find_if(visible.cbegin(), visible.cend(),
                                 [removing](const VikunjaTask& task) { return task.id == removing; });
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

void AppSession::rebuildLabelIndex()
{
    if (std::exchange(m_labelIndexHolds, false))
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

    setLabelsByID(std::move(byID));
    setLabelSummaries(std::move(summaries));
}

void AppSession::rebuildProjectTaskCounts()
{
    if (std::exchange(m_projectCountsHold, false))
        return;
    CountsByID counts;
    for (const VikunjaTask& task : std::as_const(m_tasks))
        ++counts[task.projectID];
    setProjectTaskCounts(std::move(counts));
}

void AppSession::reconcileSelectedTaskVisibility()
{
    if (!m_selectedTaskID)
        return;
    const qint64 id = *m_selectedTaskID;
    if (m_selection && m_selection->kind() == SidebarSelection::Kind::savedFilter)
        return;
    const auto sameID = [id](const VikunjaTask& task) { return task.id == id; };
    if (std::any_of(m_completedTasks.cbegin(), m_completedTasks.cend(), sameID))
        return;
    const auto selected = std::find_if(m_tasks.cbegin(), m_tasks.cend(), sameID);
    if (selected == m_tasks.cend() ||
        !isVisible(*selected, m_selection.value_or(SidebarSelection::all()), currentDateBounds()))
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

    setProjects(std::move(kept));
    setProjectTree(std::move(tree));
    setProjectsByID(std::move(byID));
    setProjectPaths(std::move(paths));
    setWritableProjectPaths(std::move(writablePaths));
    setWritableProjectIDs(std::move(writableIDs));
    setSavedFilters(std::move(filters));
}

// Task state and server replies

void AppSession::applyServerTask(VikunjaTask task)
{
    bumpTaskState();
    const qint64 id = task.id;
    const auto sameID = [id](const VikunjaTask& t) { return t.id == id; };

    if (!task.done) {
        if (std::any_of(m_completedTasks.cbegin(), m_completedTasks.cend(), sameID))
            modifyCompletedTasks([&](QList<VikunjaTask>& completed) { completed.removeIf(sameID); });
        QList<VikunjaTask> updated = m_tasks;
        const auto existing = std::find_if(updated.begin(), updated.end(), sameID);
        if (existing != updated.end()) {
            *existing = std::move(task);
        } else {
            if (!matchesSelection(task, m_selection.value_or(SidebarSelection::all()), currentDateBounds()))
                return;
            updated.append(std::move(task));
        }
        setTasks(SessionOrderings::sorted(updated, titleRanks()));
        return;
    }

    modifyTasks([&](QList<VikunjaTask>& tasks) { tasks.removeIf(sameID); });
    modifyAttachmentsByTaskID([id](AttachmentsByTaskID& attachments) { attachments.remove(id); });
    m_searchCache.remove(id);
    publishTaskResolution(TaskResolution::Completed{task});
    noteTaskCompleted(task);
    if (m_selectedTaskID == id && std::none_of(m_completedTasks.cbegin(), m_completedTasks.cend(), sameID))
        setSelectedTaskID(std::nullopt);
}

void AppSession::noteTaskCompleted(const VikunjaTask& task)
{
    if (!m_completedTasksScope)
        return;
    if (m_completedTasksScope->projectID && *m_completedTasksScope->projectID != task.projectID)
        return;
    modifyCompletedTasks([&](QList<VikunjaTask>& completed) {
        const auto existing =
            std::find_if(completed.begin(), completed.end(), [&](const VikunjaTask& t) { return t.id == task.id; });
        if (existing != completed.end())
            *existing = task;
        else
            completed.prepend(task);
    });
}

void AppSession::publishTaskResolution(TaskResolution::Kind kind)
{
    // Both fields change before either is announced, so a reader never sees the counter ahead of the list.
    ++m_taskResolutionSequence;
    m_taskResolutions.append(TaskResolution{m_taskResolutionSequence, std::move(kind)});
    if (m_taskResolutions.size() > kRetainedResolutions)
        m_taskResolutions.remove(0, m_taskResolutions.size() - kRetainedResolutions);
    emit taskResolutionsChanged();
    emit taskResolutionSequenceChanged();
}
