#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// A project with its sub-projects, in sibling order. Lists identify it by the project's id; equality compares
// the project and the whole subtree.
// Copying, comparing, hashing and destroying take no stack per level, so a hostile list of parents nested
// thousands deep is harmless.
struct ProjectNode
{
    Project project;
    QList<ProjectNode> children;

    ProjectNode(Project project = {}, QList<ProjectNode> children = {})
        : project(std::move(project))
        , children(std::move(children))
    {}
    ProjectNode(const ProjectNode&) = default;
    ProjectNode(ProjectNode&&) noexcept = default;
    ProjectNode& operator=(const ProjectNode&) = default;
    ProjectNode& operator=(ProjectNode&&) noexcept = default;
    ~ProjectNode();

    qint64 id() const { return project.id; }

    bool operator==(const ProjectNode& other) const;
    bool operator!=(const ProjectNode& other) const { return !(*this == other); }
};
size_t qHash(const ProjectNode& node, size_t seed = 0);

// A project with the titles from its top-level ancestor down to it, joined by " / ". A path longer than
// `ProjectTree::maxPathLength` keeps its end, after "…".
struct ProjectPath
{
    Project project;
    QString path;

    qint64 id() const { return project.id; }

    bool operator==(const ProjectPath&) const = default;
};
size_t qHash(const ProjectPath& path, size_t seed = 0);

// The sidebar's hierarchy and the pickers' path titles, from the flat project list a backend returns.
namespace ProjectTree {

// Far above real use: only a hostile nesting of long titles reaches it.
inline constexpr qsizetype maxPathLength = 1000;

// Every project with a distinct id is placed exactly once: a project whose parent is 0 or not in the list is
// top-level, and projects on a loop of parent references (or below one) become top-level nodes too. Siblings are
// ordered by position, then by title (`LocalizedCompare`), then as given.
QList<ProjectNode> build(const QList<Project>& projects, const QLocale& locale = QLocale());
// One path per node, depth-first, each parent before its descendants; `prefix` is the path of the nodes' parent.
QList<ProjectPath> paths(const QList<ProjectNode>& nodes, const QString& prefix = {});
// Without `showArchived`, every archived project goes together with its whole subtree.
QList<ProjectNode> filtered(const QList<ProjectNode>& nodes, bool showArchived);

// The ids of every project below `id` at any depth, by the parent links. `id` itself is among them only when the
// links lead back to it; a loop ends the walk. Linear in the number of projects.
QSet<qint64> descendants(const QList<Project>& projects, qint64 id);
// Where a project may be moved: `writable` in its order, without `projectID` and everything below it. Without a
// project (a new one), all of `writable`.
QList<ProjectPath> parentChoices(const QList<ProjectPath>& writable, const QList<Project>& projects,
                                 std::optional<qint64> projectID);

} // namespace ProjectTree
