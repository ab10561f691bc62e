#pragma once

#include "Constellation/ConstellationBucketMembership.h"
#include "Constellation/ConstellationSeed.h"
#include "Model/KanbanModels.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>

#include <optional>

// A root task with subtasks is a planet, one without a station; every subtask is a moon.
enum class SystemBodyKind { planet, station, moon };

namespace SystemBodyKindWire {
QString rawValue(SystemBodyKind kind);
QList<SystemBodyKind> allCases();
} // namespace SystemBodyKindWire

// One ring of the star system: a kanban bucket of the chosen view, or the unsorted band beyond them.
struct OrbitBand
{
    // None for the unsorted band.
    std::optional<Bucket> bucket;
    // 0 is innermost.
    int index = 0;
    double radius = 0.0;
    // Empty for the unsorted band: the screen names it.
    QString title;
    // Loaded tasks in this band, moons included.
    qint64 count = 0;
    qint64 limit = 0;

    int id() const { return index; }
    bool isUnsorted() const { return !bucket.has_value(); }

    bool operator==(const OrbitBand&) const = default;
};
size_t qHash(const OrbitBand& band, size_t seed = 0);

// One task as a body of the star system, with the bodies of its subtasks around it. Copying, comparing, hashing
// and destroying take no stack per level, so a chain of subtasks of any depth is harmless.
struct SystemBody
{
    VikunjaTask task;
    SystemBodyKind kind = SystemBodyKind::station;
    // The band of this task's own bucket, which for a moon may differ from its parent's.
    int bandIndex = 0;
    QPointF position;
    double radius = 0.0;
    QString seedKey;
    ConstellationVisualBox box;
    // Increasing task id.
    QList<SystemBody> moons;

    SystemBody() = default;
    SystemBody(const SystemBody&) = default;
    SystemBody(SystemBody&&) noexcept = default;
    SystemBody& operator=(const SystemBody&) = default;
    SystemBody& operator=(SystemBody&&) noexcept = default;
    ~SystemBody();

    // This body, then each moon's own list, depth-first; every element a full copy with its moons.
    QList<SystemBody> flattened() const;

    bool operator==(const SystemBody& other) const;
    bool operator!=(const SystemBody& other) const { return !(*this == other); }
};
size_t qHash(const SystemBody& body, size_t seed = 0);

struct SystemModel
{
    Project project;
    // Increasing index.
    QList<OrbitBand> bands;
    // The root bodies, by band, then by task id; moons inside them.
    QList<SystemBody> bodies;
    SceneBounds bounds;
    // Only part of the project's tasks was loaded.
    bool truncated = false;

    // Every body once, each parent before its moons.
    QList<SystemBody> allBodies() const;

    bool operator==(const SystemModel&) const = default;
};
size_t qHash(const SystemModel& model, size_t seed = 0);

// The star-system layout of one project's tasks: the buckets of one kanban view become orbit bands, subtask
// relations a forest of planets and moons. Deterministic, and walked without recursion.
namespace SystemLayout {

// The most tasks one star system holds.
inline constexpr qsizetype taskBudget = 600;

struct BudgetedTasks
{
    QList<VikunjaTask> tasks;
    // Tasks were left out to stay within the budget.
    bool truncated = false;
};

// Within the budget the tasks come back as given, in their order. Beyond it the lowest ids are kept, in
// ascending id order (tasks with the same id keep their input order).
BudgetedTasks applyBudget(QList<VikunjaTask> tasks);

// Never fails: duplicate ids keep the later task, relations to tasks not loaded and parent cycles are absorbed,
// memberships outside the chosen view put a task in the unsorted band.
SystemModel build(const Project& project, const QList<VikunjaTask>& tasks, const QList<Bucket>& buckets, qint64 viewID,
                  const QHash<qint64, QList<ConstellationBucketMembership>>& memberships, bool truncated);
double radius(const VikunjaTask& task, SystemBodyKind kind);
// The disc and label of a body around its centre; its largest side is the body's own extent.
ConstellationVisualBox bodyBox(double radius, const QString& title);
// The radius of the ring of m moons around a body of own extent e, the largest moon's extent being L.
double moonOrbit(double ownExtent, qsizetype children, double largestChild);
// The same rule as the galaxy's.
QSet<qint64> cycleMembers(const QHash<qint64, qint64>& parentByChild);

} // namespace SystemLayout
