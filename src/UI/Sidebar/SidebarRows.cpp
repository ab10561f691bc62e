/*
 * Turns a SidebarInput into the sidebar's rows and holds the rules for their texts, symbols and
 * menus. `build` makes the full list, flat by section with sub-projects nested. When `sameShape`
 * finds two inputs equal but for their counts, `recount` can refresh that list instead; it relies
 * on the layout `build` gives, with the task items right after the first header and the tags at
 * the end. For the menus, `projectMenu` and `tagMenu` list the entries and `perform` carries a
 * chosen action to the session.
 */
#include "UI/Sidebar/SidebarRows.h"

#include "Core/EffectiveLocale.h"
#include "Core/IntegerParsing.h"
#include "Core/LocalizedCompare.h"
#include "Session/AppSession.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The context must be the one given to QT_TRANSLATE_NOOP in `taskItems`, or those titles would not
// find their translations.
QString text(const char* source)
{
    return QCoreApplication::translate("Sidebar", source);
}

SidebarRow header(SidebarRow::Section section, const QString& title)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::header;
    row.section = section;
    row.title = title;
    return row;
}

SidebarRow placeholder(SidebarRow::Section section, const QString& title)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::placeholder;
    row.section = section;
    row.title = title;
    return row;
}

// A project missing from the counts has 0, which `badgeText` shows as no badge.
qint64 countOf(const QHash<qint64, qint64>& counts, qint64 id)
{
    return counts.value(id, 0);
}

// `isParent` picks the larger dot, 10 rather than 8, and the delegate's heavier title. The whole
// project travels in the row because the menu actions work from it.
SidebarRow projectRow(const Project& project, bool isParent, qint64 count, SidebarRow::Section section)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::project;
    row.section = section;
    row.title = project.title;
    row.selection = SidebarSelection::project(project.id);
    row.count = count;
    row.hexColor = project.hexColor;
    row.dotSize = isParent ? 10 : 8;
    row.isParent = isParent;
    row.isFavorite = project.isFavorite;
    row.isArchived = project.isArchived;
    row.project = project;
    return row;
}

// Each node shows the count held for its own id; nothing is added up from its children here.
SidebarRow outlineRow(const ProjectNode& node, const QHash<qint64, qint64>& counts)
{
    // Whether a node is a parent is judged on the tree as filtered: hidden archived children do not count.
    SidebarRow row = projectRow(node.project, !node.children.isEmpty(), countOf(counts, node.project.id),
                                SidebarRow::Section::projects);
    for (const ProjectNode& child : node.children)
        row.children.append(outlineRow(child, counts));
    return row;
}

} // namespace

// Compares the whole subtree, since the child lists use this operator in turn. A new field that
// affects the display must be added here, or `sameShape` and the item model will miss its changes.
bool SidebarRow::operator==(const SidebarRow& other) const
{
    return kind == other.kind && section == other.section && title == other.title && systemImage == other.systemImage &&
           selection == other.selection && count == other.count && hexColor == other.hexColor &&
           dotSize == other.dotSize && isParent == other.isParent && isFavorite == other.isFavorite &&
           isArchived == other.isArchived && project == other.project && label == other.label &&
           children == other.children;
}

// True when the rows differ in counts at most, at every depth: "Home" with 3 tasks and "Home" with
// 5 match, a renamed or recoloured one does not.
bool SidebarRow::sameShape(const SidebarRow& other) const
{
    // Checked first because the loop below indexes both child lists together.
    if (children.size() != other.children.size())
        return false;
    // Works on copies with counts and children blanked, so that the equality operator can judge
    // the remaining fields. The children are left to the recursion, as the operator would also
    // compare their counts.
    SidebarRow a = *this;
    SidebarRow b = other;
    a.count = b.count = 0;
    a.children.clear();
    b.children.clear();
    if (!(a == b))
        return false;
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (!children.at(i).sameShape(other.children.at(i)))
            return false;
    }
    return true;
}

// The order of the table is the order on screen. `recount` calls this again and matches the result
// with the shown rows one by one.
QList<SidebarRow> SidebarRows::taskItems(const QHash<SidebarSelection, qint64>& counts, bool constellationEnabled)
{
    struct Entry
    {
        const char* title;
        const char* symbol;
        SidebarSelection selection;
        // When false the row keeps a count of 0, and so no badge, whatever the counts hold for it.
        bool counted;
    };
    const Entry entries[] = {
        {QT_TRANSLATE_NOOP("Sidebar", "All Tasks"), "tray.full", SidebarSelection::all(), true},
        {QT_TRANSLATE_NOOP("Sidebar", "Today"), "sun.max", SidebarSelection::today(), true},
        {QT_TRANSLATE_NOOP("Sidebar", "Upcoming"), "calendar", SidebarSelection::upcoming(), true},
        {QT_TRANSLATE_NOOP("Sidebar", "Forecast"), "calendar", SidebarSelection::forecast(), true},
        {QT_TRANSLATE_NOOP("Sidebar", "Favorites"), "star", SidebarSelection::favorites(), true},
        {QT_TRANSLATE_NOOP("Sidebar", "Completed"), "checkmark.circle", SidebarSelection::completed(), false},
        {QT_TRANSLATE_NOOP("Sidebar", "Constellation"), "sparkles", SidebarSelection::constellation(), false},
    };
    QList<SidebarRow> rows;
    for (const Entry& entry : entries) {
        if (entry.selection == SidebarSelection::constellation() && !constellationEnabled)
            continue;
        SidebarRow row;
        row.kind = SidebarRow::Kind::item;
        row.section = SidebarRow::Section::tasks;
        row.title = text(entry.title);
        row.systemImage = QString::fromLatin1(entry.symbol);
        row.selection = entry.selection;
        row.count = entry.counted ? counts.value(entry.selection, 0) : 0;
        rows.append(row);
    }
    return rows;
}

// Archived favourites are left out, whatever the archive toggle says. The stable sort keeps
// projects with equal titles in the session's order, so they do not swap places between builds.
QList<Project> SidebarRows::favoriteProjects(const QList<Project>& projects, const QLocale& locale)
{
    QList<Project> favorites;
    for (const Project& project : projects) {
        if (project.isFavorite && !project.isArchived)
            favorites.append(project);
    }
    std::stable_sort(favorites.begin(), favorites.end(), [&locale](const Project& a, const Project& b) {
        return LocalizedCompare::isBefore(a.title, b.title, locale);
    });
    return favorites;
}

// Favorite Projects and Filters appear only when they have rows. The Projects and Tags headers are
// added in every case, since SidebarItemModel::rebuild asserts that both exist. A section added
// before Tasks or after Tags would break the positions `recount` counts on.
QList<SidebarRow> SidebarRows::build(const SidebarInput& input, const QLocale& locale)
{
    using Section = SidebarRow::Section;
    QList<SidebarRow> rows;

    rows.append(header(Section::tasks, text("Tasks")));
    rows.append(taskItems(input.smartListCounts, input.constellationEnabled));

    const QList<Project> favorites = favoriteProjects(input.projects, locale);
    if (!favorites.isEmpty()) {
        rows.append(header(Section::favorites, text("Favorite Projects")));
        // A favourite is a plain row here even when it has sub-projects.
        for (const Project& project : favorites)
            rows.append(projectRow(project, false, countOf(input.projectTaskCounts, project.id), Section::favorites));
    }

    rows.append(header(Section::projects, text("Projects")));
    // The loading row shows only while there is no tree yet; during a reload the known projects
    // stay on screen.
    if (input.isLoadingProjects && input.projectTree.isEmpty()) {
        SidebarRow loading = placeholder(Section::projects, text("Loading Projects…"));
        // Made as a placeholder for its section and title, then given its own kind, by which the
        // views tell it apart.
        loading.kind = SidebarRow::Kind::loading;
        rows.append(loading);
    } else if (input.projectTree.isEmpty()) {
        rows.append(placeholder(Section::projects, text("No Projects")));
    } else {
        // With every project archived and hidden the section stays, empty: "No Projects" means no tree at all.
        for (const ProjectNode& node : ProjectTree::filtered(input.projectTree, input.showArchivedProjects))
            rows.append(outlineRow(node, input.projectTaskCounts));
    }

    // Saved filters are listed in server mode only. Their rows get no count and therefore no
    // badge.
    if (input.mode == WorkspaceMode::server && !input.savedFilters.isEmpty()) {
        rows.append(header(Section::filters, text("Filters")));
        for (const Project& filter : input.savedFilters) {
            SidebarRow row;
            row.kind = SidebarRow::Kind::filter;
            row.section = Section::filters;
            row.title = filter.title;
            row.systemImage = QStringLiteral("line.3.horizontal.decrease.circle");
            row.selection = SidebarSelection::savedFilter(filter.id);
            rows.append(row);
        }
    }

    rows.append(header(Section::tags, text("Tags")));
    // The "No Tags" row has no summary behind it, so `recount` then expects no tag rows and leaves
    // it alone.
    if (input.labelSummaries.isEmpty()) {
        rows.append(placeholder(Section::tags, text("No Tags")));
    } else {
        for (const TaskLabelSummary& summary : input.labelSummaries) {
            SidebarRow row;
            row.kind = SidebarRow::Kind::label;
            row.section = Section::tags;
            row.title = summary.label.title;
            // The destination uses the summary's id, the same one `recount` checks the row
            // against.
            row.selection = SidebarSelection::label(summary.id);
            row.count = summary.openTaskCount;
            row.hexColor = summary.label.hexColor;
            row.dotSize = 8;
            row.label = summary.label;
            rows.append(row);
        }
    }
    return rows;
}

namespace {

// A row whose selection has no id is looked up under 0. The callers below ask only about project
// rows, which `projectRow` gives an id.
qint64 projectCount(const SidebarRow& row, const QHash<qint64, qint64>& counts)
{
    return countOf(counts, row.selection && row.selection->id() ? *row.selection->id() : 0);
}

// Reads through const lists only, so asking the question copies nothing. The search goes down
// through the children at any depth.
bool projectCountsDiffer(const QList<SidebarRow>& rows, const QHash<qint64, qint64>& counts)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&](const SidebarRow& row) {
        return (row.kind == SidebarRow::Kind::project && row.count != projectCount(row, counts)) ||
               projectCountsDiffer(row.children, counts);
    });
}

// Writes only the rows whose count changed, so that unchanged child lists stay shared.
void recountProjects(QList<SidebarRow>& rows, const QHash<qint64, qint64>& counts)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Plain indexing on a non-const list would detach it even for reading, hence
        // `std::as_const`.
        const SidebarRow& row = std::as_const(rows)[i];
        const bool own = row.kind == SidebarRow::Kind::project && row.count != projectCount(row, counts);
        const bool below = projectCountsDiffer(row.children, counts);
        if (!own && !below)
            continue;
        // This may detach the list and move its rows, so `row` is not used past this point; `own`
        // and `below` were worked out before it. If a sub-project drops from 2 to 1 while its
        // parent stays at 4, only `below` is set for the parent and its count is not written.
        SidebarRow& changed = rows[i];
        if (own)
            changed.count = projectCount(changed, counts);
        if (below)
            recountProjects(changed.children, counts);
    }
}

// Leaves out the open task counts, which `recount` can bring up to date. Lists of different length
// are unequal.
bool sameLabels(const QList<TaskLabelSummary>& a, const QList<TaskLabelSummary>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const TaskLabelSummary& x, const TaskLabelSummary& y) {
                          return x.id == y.id && x.label == y.label;
                      });
}

} // namespace

// Compares everything `build` reads except the counts. An input added to `build` must be added
// here too, or SidebarModel::rows would go on recounting rows that need a new build.
bool SidebarRows::sameShape(const SidebarInput& a, const SidebarInput& b)
{
    return a.constellationEnabled == b.constellationEnabled && a.isLoadingProjects == b.isLoadingProjects &&
           a.showArchivedProjects == b.showArchivedProjects && a.mode == b.mode && a.projects == b.projects &&
           a.projectTree == b.projectTree && a.savedFilters == b.savedFilters &&
           sameLabels(a.labelSummaries, b.labelSummaries);
}

// Checks everything before the first write, so an answer of false leaves `rows` untouched and the
// caller can build instead.
bool SidebarRows::recount(QList<SidebarRow>& rows, const SidebarInput& input)
{
    // The Tasks section's items come first, after its header; the tags come last, one row per summary.
    const QList<SidebarRow> items = taskItems(input.smartListCounts, input.constellationEnabled);
    const qsizetype labels = input.labelSummaries.size();
    // Keeps the positions used below in range: 7 items and 3 tags need at least 1 + 7 + 3 = 11
    // rows.
    if (rows.size() < 1 + items.size() + labels)
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const SidebarRow& row = rows.at(1 + i);
        if (row.kind != items[i].kind || row.selection != items[i].selection)
            return false;
    }
    // The tags are found by counting back from the end, as the sections before them vary in
    // length: with 20 rows and 3 tags the first is at 17.
    const qsizetype firstLabel = rows.size() - labels;
    for (qsizetype i = 0; i < labels; ++i) {
        const SidebarRow& row = rows.at(firstLabel + i);
        if (row.kind != SidebarRow::Kind::label || row.selection != SidebarSelection::label(input.labelSummaries[i].id))
            return false;
    }
    // Compares through `at()` and indexes for writing only on a difference, so the list is not
    // detached when no count changed.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (rows.at(1 + i).count != items[i].count)
            rows[1 + i].count = items[i].count;
    }
    for (qsizetype i = 0; i < labels; ++i) {
        if (rows.at(firstLabel + i).count != input.labelSummaries[i].openTaskCount)
            rows[firstLabel + i].count = input.labelSummaries[i].openTaskCount;
    }
    // Walks the whole list, so a favourite is recounted both in its own section and in the tree;
    // rows of other kinds are passed over.
    recountProjects(rows, input.projectTaskCounts);
    return true;
}

// Empty pieces and those that do not parse are dropped, and repeats collapse in the set:
// "12,,7,12" gives 7 and 12.
QSet<qint64> SidebarRows::decodeCollapsed(QStringView text)
{
    QSet<qint64> ids;
    for (const QStringView piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> id = parseInteger<qint64>(piece))
            ids.insert(*id);
    }
    return ids;
}

QString SidebarRows::encodeCollapsed(const QSet<qint64>& ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    // A QSet has no fixed order; sorting gives the same set the same text each time, so 12 and 7
    // become "7,12". An empty set becomes an empty text, which decodes to an empty set again.
    std::sort(sorted.begin(), sorted.end());
    QStringList pieces;
    pieces.reserve(sorted.size());
    for (const qint64 id : std::as_const(sorted))
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

QString SidebarRows::badgeText(qint64 count, const QLocale& locale)
{
    // Callers take an empty text to mean that there is no badge, so zero is never shown.
    if (count == 0)
        return {};
    return effectiveLocale(locale).toString(count);
}

// Puts into words what the delegate only draws: a favourite project "Home" with 3 tasks reads
// "Home, Favorite, 3". Without a count the last part is left out.
QString SidebarRows::accessibleText(const SidebarRow& row, const QLocale& locale)
{
    QStringList parts{row.title};
    if (row.kind == SidebarRow::Kind::project) {
        if (row.isFavorite)
            parts.append(text("Favorite"));
        if (row.isArchived)
            parts.append(text("Archived"));
    }
    if (const QString badge = badgeText(row.count, locale); !badge.isEmpty())
        parts.append(badge);
    return parts.join(QStringLiteral(", "));
}

// The text names what a click will do, so it is the opposite of the present state, while the
// symbol below is filled when archived projects are shown.
QString SidebarRows::archiveToggleText(bool showArchived)
{
    return showArchived ? text("Hide Archived Projects") : text("Show Archived Projects");
}

QString SidebarRows::archiveToggleSymbol(bool showArchived)
{
    return showArchived ? QStringLiteral("archivebox.fill") : QStringLiteral("archivebox");
}

// A name the table does not know gets the folder icon, so a row with a symbol never ends up
// without a picture.
AppIcon SidebarRows::iconForSymbol(const QString& systemImage)
{
    return IconTable::forSymbol(systemImage).value_or(AppIcon::folder);
}

// Two conditions decide what is allowed: a read-only project loses every change but the favourite,
// and an archived one can neither get sub-projects nor change its favourite mark. Project Info is
// open in both cases. The last flag is set for deletion alone.
QList<SidebarMenuEntry> SidebarMenus::projectMenu(const Project& project)
{
    using Action = SidebarMenuEntry::Action;
    // Only 0 means read-only: any other value, negative ones included, allows writing.
    const bool readOnly = project.maxPermission == 0;
    QList<SidebarMenuEntry> entries;
    entries.append({Action::newSubproject, text("New Sub-project…"), {}, !readOnly && !project.isArchived, false});
    entries.append({Action::editProject, text("Edit Project…"), {}, !readOnly, false});
    entries.append({Action::separator, {}, {}, true, false});
    // Depends on the archived state only, so a project that is read-only can still be marked.
    entries.append(
        {Action::toggleFavorite, project.isFavorite ? text("Remove from Favorites") : text("Add to Favorites"),
         project.isFavorite ? QStringLiteral("star.slash") : QStringLiteral("star"), !project.isArchived, false});
    // Only one of the two entries is listed, the one that leads out of the present state.
    if (project.isArchived)
        entries.append({Action::unarchiveProject, text("Unarchive Project"), QStringLiteral("tray.and.arrow.up"),
                        !readOnly, false});
    else
        entries.append(
            {Action::archiveProject, text("Archive Project…"), QStringLiteral("archivebox"), !readOnly, false});
    entries.append({Action::projectInfo, text("Project Info…"), QStringLiteral("info.circle"), true, false});
    entries.append({Action::separator, {}, {}, true, false});
    entries.append({Action::deleteProject, text("Delete Project…"), {}, !readOnly, true});
    return entries;
}

QList<SidebarMenuEntry> SidebarMenus::tagMenu()
{
    using Action = SidebarMenuEntry::Action;
    return {
        {Action::editTag, text("Edit Tag…"), {}, true, false},
        {Action::separator, {}, {}, true, false},
        {Action::deleteTag, text("Delete Tag…"), {}, true, true},
    };
}

// Acts on the values stored in the row. A row with a project handles the project actions, one with
// a label the tag actions; an action of the other kind, a separator, or a row with neither does
// nothing.
void SidebarMenus::perform(AppSession& session, SidebarMenuEntry::Action action, const SidebarRow& row)
{
    using Action = SidebarMenuEntry::Action;
    if (row.project) {
        const Project& project = *row.project;
        switch (action) {
        case Action::newSubproject:
            session.present(AppPresentation::newProject(project.id));
            return;
        case Action::editProject:
            session.present(AppPresentation::editProject(project));
            return;
        case Action::toggleFavorite:
            // Not awaited: the session reports a failure itself and the result is of no use here.
            session.toggleProjectFavorite(project.id);
            return;
        case Action::unarchiveProject:
            session.setProjectArchived(project.id, false);
            return;
        // A project that has left the session since the row was drawn is not found, and nothing is
        // asked.
        case Action::archiveProject:
            // Confirmed under the session's current title, not the one drawn.
            if (const auto it = session.projectsByID().constFind(project.id); it != session.projectsByID().cend())
                session.requestProjectArchive(PendingProjectArchive{project.id, it->title});
            return;
        case Action::projectInfo:
            session.present(AppPresentation::projectInfo(project));
            return;
        case Action::deleteProject:
            // Only the id goes along here, unlike the archive request, which also carries a title.
            session.requestProjectDeletion(project.id);
            return;
        default:
            return;
        }
    }
    if (row.label) {
        const VikunjaLabel& label = *row.label;
        switch (action) {
        case Action::editTag:
            session.present(AppPresentation::editLabel(label));
            return;
        // As with archiving, the title comes from the session's current label, and a label that is
        // gone starts no request.
        case Action::deleteTag:
            if (const auto it = session.labelsByID().constFind(label.id); it != session.labelsByID().cend())
                session.requestLabelDeletion(PendingLabelDeletion{label.id, it->title});
            return;
        default:
            return;
        }
    }
}
