#pragma once

#include "Constellation/ConstellationSeed.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>

#include <cmath>
#include <optional>

// One project as a star of the galaxy.
struct GalaxyStar
{
    Project project;
    QPointF position;
    double radius = 0.0;
    QString tint;
    // The ancestor colour the tint was dimmed from; absent for an own or a palette colour.
    std::optional<QString> inheritedFrom;
    // 0 for a top-level star.
    int depth = 0;
    std::optional<qint64> parentID;
    QString seedKey;
    double labelHalfWidth = 0.0;
    ConstellationVisualBox box;

    qint64 id() const { return project.id; }

    bool operator==(const GalaxyStar& other) const;
};
size_t qHash(const GalaxyStar& star, size_t seed = 0);

// A parent project's link to one of its children.
struct GalaxyLink
{
    qint64 fromID = 0;
    qint64 toID = 0;

    bool operator==(const GalaxyLink&) const = default;
};

inline size_t qHash(const GalaxyLink& link, size_t seed = 0)
{
    return qHashMulti(seed, link.fromID, link.toID);
}

struct GalaxyModel
{
    // Depth-first, each parent before its children.
    QList<GalaxyStar> stars;
    QList<GalaxyLink> links;
    SceneBounds bounds;

    static GalaxyModel empty() { return {}; }
    // The first star of an id wins.
    QHash<qint64, GalaxyStar> starsByID() const;

    bool operator==(const GalaxyModel&) const = default;
};
size_t qHash(const GalaxyModel& model, size_t seed = 0);

// Lays the projects out as a galaxy: top-level projects on a golden-angle spiral from the origin, sub-projects on
// rings around their parents. Deterministic: the same projects give the same chart on every machine. The forest
// is walked without recursion, so any nesting depth is safe.
namespace GalaxyLayout {

// π·(3 − √5)
inline const double goldenAngle = M_PI * (3.0 - std::sqrt(5.0));

GalaxyModel build(const QList<Project>& projects);
double radius(const Project& project, int depth);
ConstellationVisualBox visualBox(const Project& project, double radius);
// The ids that lie on a parent cycle of the child-to-parent map (not those that merely lead into one).
QSet<qint64> cycleMembers(const QHash<qint64, qint64>& parentByChild);

struct ChildRing
{
    double radius = 0.0;
    int count = 0;

    bool operator==(const ChildRing&) const = default;
};
// Rings of children around a parent, inner rings filled first.
QList<ChildRing> packChildRings(int childCount, double clearance, double innerRadius);

} // namespace GalaxyLayout
