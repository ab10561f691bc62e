/*
 * Turns a project's tasks into a chart: board columns become rings around the origin, tasks
 * without a loaded parent sit on the rings, and subtasks orbit their parents. The build first
 * assigns bands and a parent forest, then measures from the leaves up, because a ring's radius
 * depends on the subtrees it carries. Positions follow from the top down, and finished bodies are
 * assembled from the leaves up again. Forest walks use an explicit stack or a stored order, so
 * nesting depth does not use up the call stack. Seeded values come from task ids and band indexes,
 * which keeps a chart stable between builds.
 */
#include "Constellation/SystemLayout.h"

#include "Constellation/GalaxyLayout.h"
#include "Core/FlatTree.h"

#include <algorithm>
#include <cmath>
#include <vector>

QString SystemBodyKindWire::rawValue(SystemBodyKind kind)
{
    switch (kind) {
    case SystemBodyKind::planet:
        return QStringLiteral("planet");
    case SystemBodyKind::station:
        return QStringLiteral("station");
    case SystemBodyKind::moon:
        return QStringLiteral("moon");
    }
    return {};
}

QList<SystemBodyKind> SystemBodyKindWire::allCases()
{
    return {SystemBodyKind::planet, SystemBodyKind::station, SystemBodyKind::moon};
}

size_t qHash(const OrbitBand& band, size_t seed)
{
    return qHashMulti(qHashOptional(band.bucket, seed), band.index, band.radius, band.title, band.count, band.limit);
}

// Left to the default, destroying the moons would recurse once per nesting level, and a long chain
// of subtasks could exhaust the call stack.
SystemBody::~SystemBody()
{
    tearDownFlat<SystemBody, &SystemBody::moons>(moons);
}

namespace {

// Covers everything but the moons, which the tree comparison handles. Positions are compared
// exactly because QPointF's own == is fuzzy, and bodies that compare equal must also hash equal.
bool sameOwnFields(const SystemBody& a, const SystemBody& b)
{
    return a.kind == b.kind && a.bandIndex == b.bandIndex && exactlyEqual(a.position, b.position) &&
           a.radius == b.radius && a.seedKey == b.seedKey && a.box == b.box && a.task == b.task;
}

// Takes in the number of moons, so the shape of the tree affects the hash and not just the values
// in it. A field added here must also be compared in sameOwnFields.
size_t ownHash(const SystemBody& body, size_t seed)
{
    return qHashPoint(body.position, qHashMulti(seed, body.task, int(body.kind), body.bandIndex, body.radius,
                                                body.seedKey, body.box, body.moons.size()));
}

} // namespace

bool SystemBody::operator==(const SystemBody& other) const
{
    return flatTreesEqual<SystemBody, &SystemBody::moons>(*this, other, sameOwnFields);
}

size_t qHash(const SystemBody& body, size_t seed)
{
    return flatTreeHash<SystemBody, &SystemBody::moons>(body, seed, ownHash);
}

// Lists the body first, then each moon followed by its own moons. The entries are full copies that
// still hold their moons, so a moon appears both as an entry and inside its parent's.
QList<SystemBody> SystemBody::flattened() const
{
    QList<SystemBody> result;
    std::vector<const SystemBody*> stack{this};
    while (!stack.empty()) {
        const SystemBody* body = stack.back();
        stack.pop_back();
        result.append(*body);
        // Pushed last to first so that the first moon is popped first. The pointers stay valid
        // because the tree is not modified during the walk.
        for (qsizetype i = body->moons.size() - 1; i >= 0; --i)
            stack.push_back(&body->moons[i]);
    }
    return result;
}

QList<SystemBody> SystemModel::allBodies() const
{
    QList<SystemBody> result;
    for (const SystemBody& body : bodies)
        result.append(body.flattened());
    return result;
}

size_t qHash(const SystemModel& model, size_t seed)
{
    return qHashMulti(seed, model.project, model.bands, model.bodies, model.bounds, model.truncated);
}

namespace SystemLayout {

// Within the budget the tasks keep their order; above it they come back sorted by id, and those
// with the smallest ids stay. The flag tells the caller that something was cut.
BudgetedTasks applyBudget(QList<VikunjaTask> tasks)
{
    if (tasks.size() <= taskBudget)
        return {std::move(tasks), false};
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const VikunjaTask& a, const VikunjaTask& b) { return a.id < b.id; });
    tasks.resize(taskBudget);
    return {std::move(tasks), true};
}

double radius(const VikunjaTask& task, SystemBodyKind kind)
{
    // The key holds only the task id, so a task keeps its size variation when its title or band
    // changes. A change of kind changes the base size and, for a moon, the spread.
    const QString key = QStringLiteral("body-") + QString::number(task.id) + QStringLiteral("-size");
    switch (kind) {
    case SystemBodyKind::planet:
        return 20.0 + ConstellationSeed::floatValue(key, -2.0, 2.0);
    case SystemBodyKind::station:
        return 13.0 + ConstellationSeed::floatValue(key, -2.0, 2.0);
    case SystemBodyKind::moon:
        return 7.0 + ConstellationSeed::floatValue(key, -1.0, 1.0);
    }
    return 0.0;
}

// The sides are distances from the body's centre, wide enough for the disc and for a title of up
// to 24 characters at 7 units each. Radius 20 with a 30-character title: n = 24, h = 84, disc =
// 44, which gives {84, 44, 84, 63}.
ConstellationVisualBox bodyBox(double radius, const QString& title)
{
    const double n = double(std::min<qsizetype>(title.trimmed().size(), 24));
    const double h = std::max(n * 7.0 * 0.5, 24.0);
    const double disc = 2.2 * radius;
    const double side = std::max(disc, h);
    return {side, disc, side, std::max(disc, radius + 43.0)};
}

// Distance from a body's centre to its moons' centres. The base keeps the largest moon's subtree
// 14 clear of the parent's own box; many moons need a wider circle. With an own extent of 50 and
// 12 moons of extent 50, the base is 114, but the spread of 114 / (2 sin 15°), about 220, wins.
double moonOrbit(double ownExtent, qsizetype children, double largestChild)
{
    const double base = ownExtent + largestChild + 14.0;
    // One moon has no neighbour to clear, and sin(π) is practically 0, so the spread formula would
    // blow up.
    if (children < 2)
        return std::max(34.0, base);
    // Evenly spaced neighbouring moons stay at least 2 L + 14 apart.
    const double spread = (2.0 * largestChild + 14.0) / (2.0 * std::sin(M_PI / double(children)));
    return std::max({34.0, base, spread});
}

QSet<qint64> cycleMembers(const QHash<qint64, qint64>& parentByChild)
{
    return GalaxyLayout::cycleMembers(parentByChild);
}

namespace {

// One loaded task while the system is laid out.
struct Node
{
    // Points into the caller's task list, which must stay unchanged while the build runs.
    const VikunjaTask* task = nullptr;
    int bandIndex = 0;
    int parent = -1; // index of the parent node, -1 for a root
    std::vector<int> children;
    SystemBodyKind kind = SystemBodyKind::station;
    double radius = 0.0;
    ConstellationVisualBox box;
    // The largest side of the body's own box, without moons.
    double own = 0.0;
    // Radius of a circle around the body that also covers its moons and theirs.
    double extent = 0.0;
    QPointF position;
};

} // namespace

// The passes depend on each other in order: bands and parents, preorder, extents, band radii,
// positions, bounds, bodies. The truncated flag is only passed on to the model; no task is cut
// here.
SystemModel build(const Project& project, const QList<VikunjaTask>& tasks, const QList<Bucket>& buckets, qint64 viewID,
                  const QHash<qint64, QList<ConstellationBucketMembership>>& memberships, bool truncated)
{
    // Tasks by id: a repeated id keeps its later task.
    std::vector<const VikunjaTask*> unique;
    QHash<qint64, int> slotByID;
    slotByID.reserve(tasks.size());
    for (const VikunjaTask& task : tasks) {
        const auto found = slotByID.constFind(task.id);
        if (found != slotByID.cend()) {
            unique[size_t(*found)] = &task;
        } else {
            slotByID.insert(task.id, int(unique.size()));
            unique.push_back(&task);
        }
    }
    // Id order makes roots, moons and their angles independent of the order in which the tasks
    // arrived.
    std::sort(unique.begin(), unique.end(), [](const VikunjaTask* a, const VikunjaTask* b) { return a->id < b->id; });
    // Built after the sort because the slots above no longer match the sorted positions.
    QHash<qint64, int> indexByID;
    indexByID.reserve(qsizetype(unique.size()));
    for (size_t i = 0; i < unique.size(); ++i)
        indexByID.insert(unique[i]->id, int(i));

    // The bands: the done bucket innermost, then the board's columns from the last to the first.
    QList<const Bucket*> viewBuckets;
    for (const Bucket& bucket : buckets) {
        if (bucket.projectViewID == viewID)
            viewBuckets.append(&bucket);
    }
    // The id breaks ties, so columns with equal positions still get a fixed order.
    std::stable_sort(viewBuckets.begin(), viewBuckets.end(), [](const Bucket* a, const Bucket* b) {
        if (a->position != b->position)
            return a->position < b->position;
        return a->id < b->id;
    });
    // One past the highest index a column can get; tasks without a known column in this view land
    // here.
    const int unsortedIndex = int(viewBuckets.size());
    QList<const Bucket*> bandOrder;
    const auto done = std::find_if(viewBuckets.cbegin(), viewBuckets.cend(),
                                   [](const Bucket* bucket) { return bucket->isDoneBucket; });
    if (done != viewBuckets.cend())
        bandOrder.append(*done);
    // Columns at positions 1, 2 and 3 with the third as the done bucket give the order 3, 2, 1;
    // with the first as the done bucket, 1, 3, 2. Only the first done bucket moves inward, and the
    // id check keeps it from being added twice.
    for (auto it = viewBuckets.crbegin(); it != viewBuckets.crend(); ++it) {
        if (done == viewBuckets.cend() || (*it)->id != (*done)->id)
            bandOrder.append(*it);
    }
    QHash<qint64, int> bandByBucketID;
    for (int i = 0; i < bandOrder.size(); ++i) {
        if (!bandByBucketID.contains(bandOrder[i]->id))
            bandByBucketID.insert(bandOrder[i]->id, i);
    }
    const auto bandIndex = [&](const VikunjaTask& task) {
        // A task missing from the memberships falls back to its own bucket, while one that is
        // listed but has no placement in this view counts as unsorted.
        if (!memberships.isEmpty()) {
            const auto entry = memberships.constFind(task.id);
            if (entry != memberships.cend()) {
                // The first placement in the chosen view decides; the task's own bucket is not consulted.
                for (const ConstellationBucketMembership& membership : *entry) {
                    if (membership.projectViewID == viewID)
                        return bandByBucketID.value(membership.bucketID, unsortedIndex);
                }
                return unsortedIndex;
            }
        }
        return bandByBucketID.value(task.bucketID, unsortedIndex);
    };

    std::vector<Node> nodes(unique.size());
    // Counts every task by its own band, subtasks included, so a band's count can exceed the
    // number of roots drawn on it.
    std::vector<qint64> counts(size_t(unsortedIndex) + 1, 0);
    for (size_t i = 0; i < unique.size(); ++i) {
        nodes[i].task = unique[i];
        nodes[i].bandIndex = bandIndex(*unique[i]);
        ++counts[size_t(nodes[i].bandIndex)];
    }

    // The forest: a subtask's parent is its candidate with the smallest id; cycle members become roots.
    QHash<qint64, qint64> parentByChild;
    // Links to tasks that are not loaded are ignored, since there would be no node to attach to. A
    // task with candidates 9 and 3 ends up under 3, whichever comes first.
    const auto addParent = [&](qint64 child, qint64 parent) {
        if (child == parent || !indexByID.contains(child) || !indexByID.contains(parent))
            return;
        const auto found = parentByChild.find(child);
        if (found == parentByChild.end())
            parentByChild.insert(child, parent);
        else if (parent < *found)
            *found = parent;
    };
    const QString subtask = QStringLiteral("subtask");
    const QString parenttask = QStringLiteral("parenttask");
    // The relation may be recorded on either task, so both directions are read; finding the same
    // link twice changes nothing.
    for (const VikunjaTask* task : unique) {
        if (task->relatedTasks.isEmpty())
            continue;
        for (const VikunjaTask& related : task->relatedTasks.value(subtask))
            addParent(related.id, task->id);
        for (const VikunjaTask& related : task->relatedTasks.value(parenttask))
            addParent(task->id, related.id);
    }
    // Tasks on a cycle would never be reached from a root and would get no place. If 1 and 2 are
    // each other's parent and 3 is under 2, then 1 and 2 become roots and 3 stays a moon of 2.
    if (!parentByChild.isEmpty()) {
        for (const qint64 id : cycleMembers(parentByChild))
            parentByChild.remove(id);
    }
    std::vector<int> roots;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto parent = parentByChild.constFind(unique[i]->id);
        if (parent == parentByChild.cend()) {
            roots.push_back(int(i));
        } else {
            nodes[i].parent = indexByID.value(*parent);
            nodes[size_t(nodes[i].parent)].children.push_back(int(i)); // ascending id: `unique` is sorted
        }
    }

    // Depth-first order over the whole forest, each parent before its children.
    std::vector<int> preorder;
    preorder.reserve(nodes.size());
    std::vector<int> stack;
    for (const int root : roots) {
        stack.push_back(root);
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            preorder.push_back(index);
            const std::vector<int>& children = nodes[size_t(index)].children;
            // Reversed so that the child with the smallest id is visited first.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.push_back(*child);
        }
    }

    // Sizes and subtree extents, children before their parent.
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
        Node& node = nodes[size_t(*it)];
        // Having a parent decides first: a subtask with subtasks of its own is still a moon.
        node.kind = node.parent >= 0        ? SystemBodyKind::moon
                    : node.children.empty() ? SystemBodyKind::station
                                            : SystemBodyKind::planet;
        node.radius = radius(*node.task, node.kind);
        node.box = bodyBox(node.radius, node.task->title);
        node.own = node.box.largestSide();
        node.extent = node.own;
        if (!node.children.empty()) {
            double largest = 0.0;
            for (const int child : node.children)
                largest = std::max(largest, nodes[size_t(child)].extent);
            // Reaches to the far edge of the largest moon's subtree. An own extent of 60 and one
            // child of extent 40 give an orbit of 114 and an extent of 154.
            node.extent = std::max(node.own, largest + moonOrbit(node.own, qsizetype(node.children.size()), largest));
        }
    }

    // Band radii, from the innermost out; the unsorted band only when a root lands in it.
    std::vector<std::vector<int>> rootsByBand(size_t(unsortedIndex) + 1);
    for (const int root : roots)
        rootsByBand[size_t(nodes[size_t(root)].bandIndex)].push_back(root);
    SystemModel model;
    model.project = project;
    model.truncated = truncated;
    // Columns get a ring even when empty. The unsorted slot is judged by its roots alone, so
    // unsorted subtasks do not create that ring.
    const int bandCount = rootsByBand.back().empty() ? unsortedIndex : unsortedIndex + 1;
    double previousRadius = 0.0;
    // Space kept free around the origin, inside the first ring.
    double previousExtent = 52.0;
    for (int k = 0; k < bandCount; ++k) {
        const std::vector<int>& inBand = rootsByBand[size_t(k)];
        double e = 0.0;
        for (const int root : inBand)
            e = std::max(e, nodes[size_t(root)].extent);
        const size_t n = inBand.size();
        // The same chord rule as in moonOrbit, with a gap of 18 between neighbouring roots; a
        // single root needs none.
        const double chord = n >= 2 ? (2.0 * e + 18.0) / (2.0 * std::sin(M_PI / double(n))) : 0.0;
        OrbitBand band;
        band.index = k;
        // The largest of a regular step, the room the roots need side by side, and the clearance
        // to the previous ring. For k = 1 after an empty ring at 130, one root of extent 100 gives
        // max(220, 0, 130 + 0 + 100 + 28) = 258.
        band.radius = std::max({130.0 + 90.0 * double(k), chord, previousRadius + previousExtent + e + 28.0});
        band.count = counts[size_t(k)];
        // The unsorted band lies past the columns and keeps its default bucket, title and limit.
        if (k < bandOrder.size()) {
            band.bucket = *bandOrder[k];
            band.title = bandOrder[k]->title;
            band.limit = bandOrder[k]->limit;
        }
        previousRadius = band.radius;
        previousExtent = e;
        model.bands.append(std::move(band));
    }

    // Roots around their bands, then each body's moons around it; positions from the top down.
    std::vector<int> placed; // roots in band order, then task id
    placed.reserve(roots.size());
    for (int k = 0; k < bandCount; ++k) {
        const std::vector<int>& inBand = rootsByBand[size_t(k)];
        if (inBand.empty())
            continue;
        const double r = model.bands[k].radius;
        // The start angle depends only on the band's index, so adding a task changes the spacing
        // but not where the ring begins.
        const double a0 =
            ConstellationSeed::floatValue(QString(QStringLiteral("band-") + QString::number(k)), 0.0, 2.0 * M_PI);
        const double n = double(inBand.size());
        for (size_t i = 0; i < inBand.size(); ++i) {
            const double angle = a0 + 2.0 * M_PI * double(i) / n;
            nodes[size_t(inBand[i])].position = QPointF(r * std::cos(angle), r * std::sin(angle));
            placed.push_back(inBand[i]);
        }
    }
    // Preorder matters here: a moon is placed relative to its parent, whose position must already
    // be final.
    for (const int index : preorder) {
        const Node& node = nodes[size_t(index)];
        if (node.children.empty())
            continue;
        double largest = 0.0;
        for (const int child : node.children)
            largest = std::max(largest, nodes[size_t(child)].extent);
        const double m = double(node.children.size());
        // Must use the same inputs as the extent pass, or the moons would leave the space reserved
        // for them.
        const double orbit = moonOrbit(node.own, qsizetype(node.children.size()), largest);
        const double a0 = ConstellationSeed::floatValue(
            QString(QStringLiteral("body-") + QString::number(node.task->id) + QStringLiteral("-moons")), 0.0,
            2.0 * M_PI);
        for (size_t i = 0; i < node.children.size(); ++i) {
            const double angle = a0 + 2.0 * M_PI * double(i) / m;
            nodes[size_t(node.children[i])].position =
                QPointF(node.position.x() + orbit * std::cos(angle), node.position.y() + orbit * std::sin(angle));
        }
    }

    // Bounds over the rings and every body, moons included.
    double minX = -52.0, minY = -52.0, maxX = 52.0, maxY = 52.0;
    // Starts from the free centre, so a project with no tasks or columns still gets bounds of 84
    // each way once the margin of 32 is added.
    for (const OrbitBand& band : model.bands) {
        const double reach = band.radius + 18.0;
        minX = std::min(minX, -reach);
        minY = std::min(minY, -reach);
        maxX = std::max(maxX, reach);
        maxY = std::max(maxY, reach);
    }
    for (const Node& node : nodes) {
        minX = std::min(minX, node.position.x() - node.box.left);
        minY = std::min(minY, node.position.y() - node.box.top);
        maxX = std::max(maxX, node.position.x() + node.box.right);
        maxY = std::max(maxY, node.position.y() + node.box.bottom);
    }
    model.bounds = {minX - 32.0, minY - 32.0, maxX + 32.0, maxY + 32.0};

    // The bodies, built from the leaves up so that each takes its moons' finished bodies.
    std::vector<SystemBody> bodies(nodes.size());
    // Reverse preorder finishes each moon, with its own moons inside, before its parent takes it.
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
        const Node& node = nodes[size_t(*it)];
        SystemBody& body = bodies[size_t(*it)];
        body.task = *node.task;
        body.kind = node.kind;
        // A moon keeps the band of its own column, which can differ from the ring its root is on.
        body.bandIndex = node.bandIndex;
        body.position = node.position;
        body.radius = node.radius;
        body.seedKey = QStringLiteral("body-") + QString::number(node.task->id);
        body.box = node.box;
        body.moons.reserve(qsizetype(node.children.size()));
        // Each body has one parent at most, so it is moved out of the array just once.
        for (const int child : node.children)
            body.moons.append(std::move(bodies[size_t(child)]));
    }
    // Only roots are left to move; the moons already sit inside them.
    model.bodies.reserve(qsizetype(placed.size()));
    for (const int root : placed)
        model.bodies.append(std::move(bodies[size_t(root)]));
    return model;
}

} // namespace SystemLayout
