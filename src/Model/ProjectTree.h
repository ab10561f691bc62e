#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>

// A project with its sub-projects, in sibling order. Lists identify it by the project's id; equality compares
// the project and the whole subtree.
struct ProjectNode
{
    Project project;
    QList<ProjectNode> children;

    qint64 id() const { return project.id; }

    bool operator==(const ProjectNode& other) const;
    bool operator!=(const ProjectNode& other) const { return !(*this == other); }
};
size_t qHash(const ProjectNode& node, size_t seed = 0);

// A project with the titles from its top-level ancestor down to it, joined by " / ".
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

// Every project with a distinct id is placed exactly once: a project whose parent is 0 or not in the list is
// top-level, and projects on a loop of parent references (or below one) become top-level nodes too. Siblings are
// ordered by position, then by title (`LocalizedCompare`), then as given.
QList<ProjectNode> build(const QList<Project>& projects, const QLocale& locale = QLocale());
// One path per node, depth-first, each parent before its descendants; `prefix` is the path of the nodes' parent.
QList<ProjectPath> paths(const QList<ProjectNode>& nodes, const QString& prefix = {});
// Without `showArchived`, every archived project goes together with its whole subtree.
QList<ProjectNode> filtered(const QList<ProjectNode>& nodes, bool showArchived);

} // namespace ProjectTree
