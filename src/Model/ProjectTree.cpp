#include "Model/ProjectTree.h"

#include "Core/LocalizedCompare.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <compare>
#include <vector>

bool ProjectNode::operator==(const ProjectNode& other) const
{
    return project == other.project && children == other.children;
}

size_t qHash(const ProjectNode& node, size_t seed)
{
    seed = qHashMulti(seed, node.project, node.children.size());
    for (const ProjectNode& child : node.children)
        seed = qHashMulti(seed, child);
    return seed;
}

size_t qHash(const ProjectPath& path, size_t seed)
{
    return qHashMulti(seed, path.project, path.path);
}

namespace {

// Placement is tracked per project rather than per id, so that two projects sharing an id are both placed;
// the children listed under an id go below the first of them that is built, the other gets none.
class TreeBuilder
{
public:
    TreeBuilder(const QList<Project>& projects, const QLocale& locale)
        : m_projects(projects)
        , m_locale(locale)
        , m_placed(size_t(projects.size()), false)
    {}

    QList<ProjectNode> build()
    {
        QSet<qint64> ids;
        for (const Project& project : m_projects)
            ids.insert(project.id);

        QList<qsizetype> roots;
        for (qsizetype i = 0; i < m_projects.size(); ++i) {
            const Project& project = m_projects[i];
            // A project that names itself as parent is not a root here; the loop pass places it.
            if (project.parentProjectID != 0 && ids.contains(project.parentProjectID))
                m_childrenByParent[project.parentProjectID].append(i);
            else
                roots.append(i);
        }

        QList<ProjectNode> result;
        for (qsizetype root : sorted(roots))
            result.append(node(root));

        // What no root reaches hangs on a loop of parent references: each project reached still unplaced
        // becomes a further top-level node with everything unplaced below it.
        QList<qsizetype> unplaced;
        for (qsizetype i = 0; i < m_projects.size(); ++i) {
            if (!m_placed[size_t(i)])
                unplaced.append(i);
        }
        for (qsizetype index : sorted(unplaced)) {
            if (!m_placed[size_t(index)])
                result.append(node(index));
        }
        return result;
    }

private:
    ProjectNode node(qsizetype index)
    {
        m_placed[size_t(index)] = true;
        ProjectNode result{m_projects[index], {}};
        const qint64 id = result.project.id;
        if (m_consumedParents.contains(id))
            return result;
        m_consumedParents.insert(id);
        QList<qsizetype> children;
        // Tested once for the whole list, before any child is built.
        for (qsizetype child : m_childrenByParent.value(id)) {
            if (!m_placed[size_t(child)])
                children.append(child);
        }
        for (qsizetype child : sorted(children))
            result.children.append(node(child));
        return result;
    }

    QList<qsizetype> sorted(QList<qsizetype> indices) const
    {
        std::stable_sort(indices.begin(), indices.end(), [this](qsizetype i, qsizetype j) {
            const Project& a = m_projects[i];
            const Project& b = m_projects[j];
            // weak_order keeps the order strict even for a position that is not a number.
            const std::weak_ordering positions = std::weak_order(a.position, b.position);
            if (positions != 0)
                return positions < 0;
            return LocalizedCompare::compare(a.title, b.title, m_locale) < 0;
        });
        return indices;
    }

    const QList<Project>& m_projects;
    QLocale m_locale;
    QHash<qint64, QList<qsizetype>> m_childrenByParent;
    QSet<qint64> m_consumedParents;
    std::vector<bool> m_placed;
};

} // namespace

QList<ProjectNode> ProjectTree::build(const QList<Project>& projects, const QLocale& locale)
{
    return TreeBuilder(projects, locale).build();
}

QList<ProjectPath> ProjectTree::paths(const QList<ProjectNode>& nodes, const QString& prefix)
{
    QList<ProjectPath> result;
    for (const ProjectNode& node : nodes) {
        // Titles are used verbatim: a title holding " / " is not told apart from a deeper level.
        const QString path =
            prefix.isEmpty() ? node.project.title : prefix + QStringLiteral(" / ") + node.project.title;
        result.append(ProjectPath{node.project, path});
        result.append(paths(node.children, path));
    }
    return result;
}

QList<ProjectNode> ProjectTree::filtered(const QList<ProjectNode>& nodes, bool showArchived)
{
    if (showArchived)
        return nodes;
    QList<ProjectNode> result;
    for (const ProjectNode& node : nodes) {
        if (node.project.isArchived)
            continue;
        result.append(ProjectNode{node.project, filtered(node.children, false)});
    }
    return result;
}
