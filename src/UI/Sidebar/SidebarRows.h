#pragma once

#include "Backend/TaskBackend.h"
#include "Model/ProjectTree.h"
#include "Model/VikunjaModels.h"
#include "Session/SessionValues.h"
#include "UI/Style/IconTable.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

class AppSession;

// One row of the sidebar list as a plain value: what it shows and where it leads. The widgets only draw these;
// every decision about them is made by the functions below, without widgets.
struct SidebarRow
{
    enum class Kind {
        header,
        // A smart list of the Tasks section.
        item,
        project,
        filter,
        label,
        // "Loading Projects…": a progress indicator with its label.
        loading,
        // "No Projects", "No Tags".
        placeholder
    };
    enum class Section { tasks, favorites, projects, filters, tags };

    Kind kind = Kind::item;
    Section section = Section::tasks;
    // Shown verbatim for projects, filters and tags.
    QString title;
    // The symbol's name as the rows know it ("tray.full"); empty for rows with a dot and for headers.
    QString systemImage;
    // None: the row cannot be chosen.
    std::optional<SidebarSelection> selection;
    qint64 count = 0;
    // The dot of project and tag rows: its colour text and diameter in points (0: no dot).
    QString hexColor;
    double dotSize = 0;
    bool isParent = false;
    bool isFavorite = false;
    bool isArchived = false;
    // The project as drawn (its menu is built from it), or the tag of a tag row.
    std::optional<Project> project;
    std::optional<VikunjaLabel> label;
    // Sub-projects, in display order.
    QList<SidebarRow> children;

    // Written out: a defaulted comparison cannot see through the list of its own type.
    bool operator==(const SidebarRow& other) const;

    bool isSelectable() const { return selection.has_value(); }
    // Equal apart from the counts of this row and of every row below it: the badges can change in place.
    bool sameShape(const SidebarRow& other) const;
};
Q_DECLARE_METATYPE(SidebarRow)

// What the sidebar reads of the session and its settings for one build of the rows.
struct SidebarInput
{
    QHash<SidebarSelection, qint64> smartListCounts;
    bool constellationEnabled = true;
    QList<Project> projects;
    QList<ProjectNode> projectTree;
    bool isLoadingProjects = false;
    bool showArchivedProjects = false;
    WorkspaceMode mode = WorkspaceMode::server;
    QList<Project> savedFilters;
    QList<TaskLabelSummary> labelSummaries;
    QHash<qint64, qint64> projectTaskCounts;
};

namespace SidebarRows {

// The rows of every section, headers included, in list order.
QList<SidebarRow> build(const SidebarInput& input, const QLocale& locale = QLocale());
// Whether the rows of `a` and `b` can differ only in their counts.
bool sameShape(const SidebarInput& a, const SidebarInput& b);
// Sets the counts of `rows`, built from an input of the same shape, to those of `input`, as `build` would; false
// (and `rows` unchanged) when the rows do not have that shape.
bool recount(QList<SidebarRow>& rows, const SidebarInput& input);
// The Tasks section's rows (without its header).
QList<SidebarRow> taskItems(const QHash<SidebarSelection, qint64>& counts, bool constellationEnabled);
// Unarchived favourites by title (numbers by value), ties in their order in `projects`.
QList<Project> favoriteProjects(const QList<Project>& projects, const QLocale& locale = QLocale());

// The stored text of the collapsed projects: ids in ascending decimal joined by ",". Reading skips every piece
// that is not a plain integer.
QSet<qint64> decodeCollapsed(QStringView text);
QString encodeCollapsed(const QSet<qint64>& ids);

// The badge: the count with the locale's digit grouping; empty (no badge) for 0.
QString badgeText(qint64 count, const QLocale& locale = QLocale());
// What assistive technology reads for the row: its title, "Favorite", "Archived" and the count.
QString accessibleText(const SidebarRow& row, const QLocale& locale = QLocale());

// The archive switch of the Projects header: what it will do, and its symbol.
QString archiveToggleText(bool showArchived);
QString archiveToggleSymbol(bool showArchived);

// The icon drawn for a symbol name of the rows and menus.
AppIcon iconForSymbol(const QString& systemImage);

} // namespace SidebarRows

// One entry of a project or tag context menu.
struct SidebarMenuEntry
{
    enum class Action {
        separator,
        newSubproject,
        editProject,
        toggleFavorite,
        unarchiveProject,
        archiveProject,
        projectInfo,
        deleteProject,
        editTag,
        deleteTag
    };

    Action action = Action::separator;
    QString title;
    // Empty: text only.
    QString systemImage;
    bool enabled = true;
    // Shown plain: the menus have no destructive role, but the table keeps it.
    bool destructive = false;

    bool operator==(const SidebarMenuEntry&) const = default;
};

namespace SidebarMenus {

// The project menu for the project as drawn: its flags decide the titles and what is enabled.
QList<SidebarMenuEntry> projectMenu(const Project& project);
QList<SidebarMenuEntry> tagMenu();

// Carries out an entry for the row's project or tag. Sheets and confirmations only set the session's property;
// favourite and unarchive start a session operation that nothing waits for.
void perform(AppSession& session, SidebarMenuEntry::Action action, const SidebarRow& row);

} // namespace SidebarMenus
