/*
 * Turns a project list into placed stars, parent-child links and overall bounds. build first forms
 * a forest, using cycleMembers to cut parent cycles, then goes over one depth-first order twice:
 * backwards to work out sizes, rings and subtree extents from the leaves up, and forwards to place
 * children around parents already placed. The roots are set on a spiral between the two passes, as
 * they need finished extents and the children need their parents' positions. Within build, visible
 * and nodes share one index per project, which indexByID gives for an id. Variations in size and
 * angle are keyed by the project id.
 */
#include "Constellation/GalaxyLayout.h"

#include "Constellation/ConstellationTint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

bool GalaxyStar::operator==(const GalaxyStar& other) const
{
    return project == other.project && exactlyEqual(position, other.position) && radius == other.radius &&
           tint == other.tint && inheritedFrom == other.inheritedFrom && depth == other.depth &&
           parentID == other.parentID && seedKey == other.seedKey && labelHalfWidth == other.labelHalfWidth &&
           box == other.box;
}

// Takes in the same fields as operator==, so that equal stars hash alike; a field added here must
// be compared there too.
size_t qHash(const GalaxyStar& star, size_t seed)
{
    seed =
        qHashMulti(seed, star.project, star.radius, star.tint, star.depth, star.seedKey, star.labelHalfWidth, star.box);
    seed = qHashOptional(star.inheritedFrom, seed);
    seed = qHashOptional(star.parentID, seed);
    return qHashPoint(star.position, seed);
}

size_t qHash(const GalaxyModel& model, size_t seed)
{
    return qHashMulti(seed, model.stars, model.links, model.bounds);
}

QHash<qint64, GalaxyStar> GalaxyModel::starsByID() const
{
    QHash<qint64, GalaxyStar> result;
    result.reserve(stars.size());
    // The first of several stars with one id is kept; build itself emits each id once.
    for (const GalaxyStar& star : stars)
        if (!result.contains(star.id()))
            result.insert(star.id(), star);
    return result;
}

namespace GalaxyLayout {

namespace {

double seededUnit(qint64 id, QStringView suffix)
{
    // Each use passes its own suffix, so the size, angle and ring turn of one star come from
    // different keys.
    QString key = QStringLiteral("star-") + QString::number(id);
    key.append(suffix);
    return ConstellationSeed::seededUnit(key);
}

double distanceBetween(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

// One visible project while the galaxy is laid out.
struct Node
{
    qint64 id = 0;
    int depth = 0;
    int parent = -1; // index of the parent node, -1 for a root
    std::vector<int> children;
    double radius = 0.0;
    ConstellationVisualBox box;
    double labelHalf = 0.0;
    double own = 0.0;
    // Radius of the circle around position that layout reserves for the star and its whole
    // subtree; own is the same for the star alone.
    double extent = 0.0;
    QList<ChildRing> rings;
    QPointF position;
};

} // namespace

double radius(const Project& project, int depth)
{
    const double u = seededUnit(project.id, u"-size");
    // The base shrinks with depth as far as level 3: 26, 18.2, 12.74, then 8.918 for that and all
    // deeper levels. The seed shifts it by -3 at u = 0 and by +3 at u = 1.
    return std::pow(0.7, double(std::min(depth, 3))) * 26.0 + (u * 6.0 + -3.0);
}

ConstellationVisualBox visualBox(const Project& project, double radius)
{
    const double n = double(project.title.trimmed().size());
    // An estimate of 3.5 per character with a minimum of 26: 10 characters give 35, 4 give 26.
    // build repeats this formula for labelHalf, so the two must change together.
    const double labelHalf = std::max(n * 7.0 * 0.5, 26.0);
    const double d = 1.7 * radius;
    const double side = std::max(d, labelHalf);
    return {side, std::max(d, radius + 26.0), side, std::max(d, radius + 32.0)};
}

QSet<qint64> cycleMembers(const QHash<qint64, qint64>& parentByChild)
{
    QList<qint64> keys = parentByChild.keys();
    std::sort(keys.begin(), keys.end());
    QSet<qint64> visited;
    QSet<qint64> members;
    std::vector<qint64> path;
    QHash<qint64, qsizetype> positionInPath;
    for (const qint64 start : keys) {
        if (visited.contains(start))
            continue;
        path.clear();
        positionInPath.clear();
        qint64 current = start;
        for (;;) {
            // Each id has at most one parent, so a walk is a chain, and meeting an id of the
            // current path closes a cycle from that id on. If 1 has parent 2, 2 has parent 3 and 3
            // has parent 2, the path is 1, 2, 3 and only 2 and 3 are members.
            const auto found = positionInPath.constFind(current);
            if (found != positionInPath.cend()) {
                for (size_t i = size_t(*found); i < path.size(); ++i)
                    members.insert(path[i]);
                break;
            }
            positionInPath.insert(current, qsizetype(path.size()));
            path.push_back(current);
            const auto parent = parentByChild.constFind(current);
            if (parent == parentByChild.cend())
                break;
            current = *parent;
            if (visited.contains(current))
                break;
        }
        // Marked only after the walk: marking along the way would end it at the visited check
        // above before a cycle could be seen.
        for (const qint64 id : path)
            visited.insert(id);
    }
    return members;
}

QList<ChildRing> packChildRings(int childCount, double clearance, double innerRadius)
{
    QList<ChildRing> rings;
    if (childCount < 1)
        return rings;
    double r = innerRadius;
    int remaining = childCount;
    for (;;) {
        // The sine of half the angle one child needs, from a chord of 2 * clearance + 16. A
        // clearance of 30 at r = 100 gives 76 / 200 = 0.38 and room for 8; of 10 children, the
        // other 2 go on a second ring at 180.
        double x = r > 0 ? (2.0 * clearance + 16.0) / (2.0 * r) : 1.0;
        // Extents double with every level, so a hostile nesting overflows them; the NaN that follows must
        // still fill a ring, or this loop would never end.
        if (!(x < 1.0))
            x = 1.0;
        const double capacity = std::floor(2.0 * M_PI / (2.0 * std::asin(x)));
        // Compared as doubles first: a tiny angle gives a capacity far beyond any int.
        const int k = int(std::min(std::max(capacity, 1.0), double(remaining)));
        rings.append({r, k});
        if (remaining <= k)
            return rings;
        remaining -= k;
        r += 2.0 * clearance + 20.0;
    }
}

GalaxyModel build(const QList<Project>& projects)
{
    // Visible projects: ids of 1 and above; a repeated id keeps its later record.
    std::vector<Project> visible;
    QHash<qint64, int> indexByID;
    for (const Project& project : projects) {
        if (project.id < 1)
            continue;
        const auto found = indexByID.constFind(project.id);
        if (found != indexByID.cend()) {
            // Replaced in its slot, so the indexes already stored in indexByID stay valid.
            visible[size_t(*found)] = project;
        } else {
            indexByID.insert(project.id, int(visible.size()));
            visible.push_back(project);
        }
    }
    if (visible.empty())
        return GalaxyModel::empty();

    std::vector<int> ordered(visible.size());
    for (size_t i = 0; i < ordered.size(); ++i)
        ordered[i] = int(i);
    // Ids are unique here, so equal positions are always settled and the order of roots and
    // siblings does not depend on the input order.
    std::stable_sort(ordered.begin(), ordered.end(), [&](int a, int b) {
        const Project& pa = visible[size_t(a)];
        const Project& pb = visible[size_t(b)];
        if (pa.position != pb.position)
            return pa.position < pb.position;
        return pa.id < pb.id;
    });

    // The forest. Cycle members become top-level; their own children keep them as parent.
    QHash<qint64, qint64> parentByChild;
    for (const Project& project : visible) {
        // A parent that is not among the visible projects is ignored, which makes the child a
        // root.
        if (project.parentProjectID >= 1 && indexByID.contains(project.parentProjectID))
            parentByChild.insert(project.id, project.parentProjectID);
    }
    // Without this a cycle would have no root, and its members and everything below them would
    // never reach preorder. With 2 and 3 each the other's parent, both become roots.
    for (const qint64 id : cycleMembers(parentByChild))
        parentByChild.remove(id);

    std::vector<Node> nodes(visible.size());
    std::vector<int> roots;
    for (const int index : ordered) {
        Node& node = nodes[size_t(index)];
        node.id = visible[size_t(index)].id;
        const auto parent = parentByChild.constFind(node.id);
        if (parent == parentByChild.cend()) {
            roots.push_back(index);
        } else {
            node.parent = indexByID.value(*parent);
            nodes[size_t(node.parent)].children.push_back(index);
        }
    }

    // Depth-first order, parent before children, each root's subtree in turn; no recursion.
    std::vector<int> preorder;
    preorder.reserve(visible.size());
    std::vector<int> stack;
    for (const int root : roots) {
        stack.push_back(root);
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            Node& node = nodes[size_t(index)];
            // The parent was popped earlier, so its depth is already set.
            node.depth = node.parent < 0 ? 0 : nodes[size_t(node.parent)].depth + 1;
            preorder.push_back(index);
            // Pushed in reverse so that the first child is popped first.
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                stack.push_back(*child);
        }
    }

    // Sizes and subtree extents, children before their parent.
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
        Node& node = nodes[size_t(*it)];
        const Project& project = visible[size_t(*it)];
        node.radius = radius(project, node.depth);
        node.box = visualBox(project, node.radius);
        node.labelHalf = std::max(double(project.title.trimmed().size()) * 7.0 * 0.5, 26.0);
        node.own = node.box.largestSide();
        if (node.children.empty()) {
            node.extent = node.own;
            continue;
        }
        double c = 0.0;
        for (const int child : node.children)
            c = std::max(c, nodes[size_t(child)].extent);
        // Leaves at least 16 between the star's own circle and those of its children: own 58 and c
        // 50 at depth 0 give max(100, 124) = 124, and with a single ring an extent of 174. The
        // minimum of 100 falls to 62, 38.4 and 23.8 with depth.
        const double innerRadius =
            std::max(100.0 * std::pow(0.62, double(std::min(node.depth, 3))), node.own + c + 16.0);
        node.rings = packChildRings(int(node.children.size()), c, innerRadius);
        node.extent = std::max(node.own, c + node.rings.back().radius);
    }

    // Roots on the golden-angle spiral, each pushed out in steps of 24 to the first distance that clears every
    // earlier root. Passes over the earlier roots repeat until one finds no conflict: every step is taken from a
    // distance that conflicts with some root, so no distance that clears them all is skipped.
    struct Placed
    {
        QPointF position;
        double extent;
        // How far from the origin the root and its subtree reach.
        double reach;
    };
    std::vector<Placed> placed;
    placed.reserve(roots.size());
    for (size_t i = 0; i < roots.size(); ++i) {
        Node& node = nodes[size_t(roots[i])];
        const double uAngle = seededUnit(node.id, u"-angle");
        const double angle = goldenAngle * double(i) + (uAngle * 0.24 + -0.12);
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        // The first root sits at the origin; the next ones start at 160, about 226, about 277 and
        // 320.
        double distance = i == 0 ? 0.0 : 160.0 * std::sqrt(double(i));
        QPointF position(distance * c, distance * s);
        const double e = node.extent;
        for (bool moved = true; moved;) {
            moved = false;
            for (const Placed& other : placed) {
                // By the triangle inequality a root reaching well short of this distance cannot conflict, now or
                // after further steps out (the margin of 1 covers rounding).
                if (other.reach + e + 29.0 <= distance)
                    continue;
                // Sizes that overflowed (a hostile nesting) are cleared at no distance: leave the root where it is.
                if (!std::isfinite(e + other.extent))
                    continue;
                // Extents of 174 and 100 need a distance of 302, so a root that starts 160 from
                // one at the origin takes 6 steps to 304. A step may run into a root checked
                // before, which is why moved asks for another pass.
                while (distanceBetween(position, other.position) < e + other.extent + 28.0) {
                    distance += 24.0;
                    position = QPointF(distance * c, distance * s);
                    moved = true;
                }
            }
        }
        placed.push_back({position, e, distanceBetween(position, QPointF(0, 0)) + e});
        node.position = position;
    }

    GalaxyModel model;
    model.stars.reserve(qsizetype(preorder.size()));
    const auto lookup = [&](qint64 id) -> const Project* {
        const auto found = indexByID.constFind(id);
        return found == indexByID.cend() ? nullptr : &visible[size_t(*found)];
    };
    for (const int index : preorder) {
        const Node& node = nodes[size_t(index)];
        const Project& project = visible[size_t(index)];
        GalaxyStar star;
        star.project = project;
        star.position = node.position;
        star.radius = node.radius;
        // Follows the parent ids of the projects, not the cut forest, so a cycle member that is a
        // root here can still inherit its parent's colour.
        ConstellationTint::ResolvedTint tint = ConstellationTint::resolve(project, lookup);
        star.tint = std::move(tint.tint);
        star.inheritedFrom = std::move(tint.inheritedFrom);
        star.depth = node.depth;
        if (node.parent >= 0) {
            star.parentID = nodes[size_t(node.parent)].id;
            model.links.append({*star.parentID, node.id});
        }
        star.seedKey = QStringLiteral("star-") + QString::number(node.id);
        star.labelHalfWidth = node.labelHalf;
        star.box = node.box;
        model.stars.append(std::move(star));

        if (node.children.empty())
            continue;
        const double ringTurn = 2.0 * M_PI * seededUnit(node.id, u"-ring");
        qsizetype ring = 0;
        int j = 0;
        for (const int childIndex : node.children) {
            int slot = j;
            // The ring counts add up to the number of children, so ring stays in range. With
            // counts 8 and 2 the ninth child takes slot 0 of the second ring and the tenth slot 1,
            // half a turn away.
            if (j >= node.rings[ring].count) {
                ++ring;
                slot = 0;
            }
            const ChildRing& r = node.rings[ring];
            // Slots divide the full circle evenly by the children actually on the ring, so a
            // part-filled last ring is spread out too; each further ring is turned by another
            // goldenAngle.
            const double angle =
                ringTurn + goldenAngle * double(ring) + (double(slot) / double(r.count)) * (2.0 * M_PI);
            nodes[size_t(childIndex)].position =
                QPointF(node.position.x() + r.radius * std::cos(angle), node.position.y() + r.radius * std::sin(angle));
            j = slot + 1;
        }
    }

    // visible was not empty, so there is at least one star to narrow these. A lone star at the
    // origin whose box has left and right 44.2, top 52 and bottom 58 gives -92.2, -100, 92.2 and
    // 106 with the margin of 48.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const GalaxyStar& star : model.stars) {
        minX = std::min(minX, star.position.x() - star.box.left);
        minY = std::min(minY, star.position.y() - star.box.top);
        maxX = std::max(maxX, star.position.x() + star.box.right);
        maxY = std::max(maxY, star.position.y() + star.box.bottom);
    }
    model.bounds = {minX - 48.0, minY - 48.0, maxX + 48.0, maxY + 48.0};
    return model;
}

} // namespace GalaxyLayout
