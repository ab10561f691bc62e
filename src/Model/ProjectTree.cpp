#include "Model/ProjectTree.h"

#include "Core/FlatTree.h"
#include "Core/LocalizedCompare.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <compare>
#include <utility>
#include <vector>

ProjectNode::~ProjectNode()
{
    tearDownFlat<ProjectNode, &ProjectNode::children>(children);
}

bool ProjectNode::operator==(const ProjectNode& other) const
{
    return flatTreesEqual<ProjectNode, &ProjectNode::children>(
        *this, other, [](const ProjectNode& a, const ProjectNode& b) { return a.project == b.project; });
}

size_t qHash(const ProjectNode& node, size_t seed)
{
    return flatTreeHash<ProjectNode, &ProjectNode::children>(
        node, seed, [](const ProjectNode& n, size_t s) { return qHashMulti(s, n.project, n.children.size()); });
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
    // One node with its whole subtree, depth-first with a stack of its own. Projects are marked placed and their
    // ids taken in the same order as a recursive walk would.
    ProjectNode node(qsizetype index)
    {
        std::vector<Frame> stack;
        stack.push_back(open(index));
        for (;;) {
            Frame& top = stack.back();
            if (top.next < top.children.size()) {
                const qsizetype child = top.children[top.next++];
                stack.push_back(open(child)); // `top` is not used after this
                continue;
            }
            ProjectNode done = std::move(top.node);
            stack.pop_back();
            if (stack.empty())
                return done;
            stack.back().node.children.append(std::move(done));
        }
    }

    struct Frame
    {
        ProjectNode node;
        QList<qsizetype> children;
        qsizetype next = 0;
    };

    Frame open(qsizetype index)
    {
        m_placed[size_t(index)] = true;
        Frame frame{ProjectNode(m_projects[index]), {}};
        const qint64 id = frame.node.project.id;
        if (m_consumedParents.contains(id))
            return frame;
        m_consumedParents.insert(id);
        // Tested once for the whole list, before any child is built.
        for (qsizetype child : m_childrenByParent.value(id)) {
            if (!m_placed[size_t(child)])
                frame.children.append(child);
        }
        frame.children = sorted(std::move(frame.children));
        return frame;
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

namespace {

// Cut at the front, never inside a character, so the end of a path (the project itself) stays readable.
QString capped(QString path)
{
    if (path.size() <= ProjectTree::maxPathLength)
        return path;
    const QChar ellipsis(0x2026);
    qsizetype start = path.size() - (ProjectTree::maxPathLength - 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, path);
    graphemes.setPosition(start);
    if (!graphemes.isAtBoundary())
        start = graphemes.toNextBoundary();
    if (start < 0)
        start = path.size();
    return ellipsis + path.mid(start);
}

} // namespace

QList<ProjectPath> ProjectTree::paths(const QList<ProjectNode>& nodes, const QString& prefix)
{
    // Each path is made once from its parent's, which is itself capped, so deep trees of long titles stay linear.
    struct Level
    {
        const QList<ProjectNode>* nodes;
        QString prefix;
        qsizetype next = 0;
    };
    QList<ProjectPath> result;
    std::vector<Level> stack{{&nodes, prefix}};
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.nodes->size()) {
            stack.pop_back();
            continue;
        }
        const ProjectNode& node = (*top.nodes)[top.next++];
        // Titles are used verbatim: a title holding " / " is not told apart from a deeper level.
        QString path =
            capped(top.prefix.isEmpty() ? node.project.title : top.prefix + QStringLiteral(" / ") + node.project.title);
        result.append(ProjectPath{node.project, path});
        if (!node.children.isEmpty())
            stack.push_back({&node.children, std::move(path)}); // `top` is not used after this
    }
    return result;
}

QList<ProjectNode> ProjectTree::filtered(const QList<ProjectNode>& nodes, bool showArchived)
{
    if (showArchived)
        return nodes;
    struct Level
    {
        const QList<ProjectNode>* source;
        QList<ProjectNode> kept;
        qsizetype next = 0;
        Project project; // of the node whose children these are; unused for the top level
    };
    std::vector<Level> stack;
    stack.push_back({&nodes, {}, 0, {}});
    for (;;) {
        Level& top = stack.back();
        if (top.next < top.source->size()) {
            const ProjectNode& node = (*top.source)[top.next++];
            if (!node.project.isArchived)
                stack.push_back({&node.children, {}, 0, node.project}); // `top` is not used after this
            continue;
        }
        if (stack.size() == 1)
            return std::move(top.kept);
        ProjectNode done(std::move(top.project), std::move(top.kept));
        stack.pop_back();
        stack.back().kept.append(std::move(done));
    }
}

QSet<qint64> ProjectTree::descendants(const QList<Project>& projects, qint64 id)
{
    // Children indexed by parent once, so each project is visited at most once whatever the shape.
    QHash<qint64, QList<qint64>> children;
    children.reserve(projects.size());
    for (const Project& project : projects)
        children[project.parentProjectID].append(project.id);
    QSet<qint64> result;
    std::vector<qint64> frontier{id};
    while (!frontier.empty()) {
        const qint64 parent = frontier.back();
        frontier.pop_back();
        const auto found = children.constFind(parent);
        if (found == children.cend())
            continue;
        for (const qint64 child : *found) {
            if (!result.contains(child)) {
                result.insert(child);
                frontier.push_back(child);
            }
        }
    }
    return result;
}

QList<ProjectPath> ProjectTree::parentChoices(const QList<ProjectPath>& writable, const QList<Project>& projects,
                                              std::optional<qint64> projectID)
{
    if (!projectID)
        return writable;
    QSet<qint64> excluded = descendants(projects, *projectID);
    excluded.insert(*projectID);
    QList<ProjectPath> out;
    out.reserve(writable.size());
    for (const ProjectPath& path : writable) {
        if (!excluded.contains(path.id()))
            out.append(path);
    }
    return out;
}
