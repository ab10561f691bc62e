#pragma once

#include "Constellation/ConstellationSeed.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// How the scene maps to the view: the scale (view points per scene unit) and the scene point at the middle of a
// view of `size`. The zoom rules of the pan-and-zoom stage live here.
struct ConstellationViewport
{
    double scale = 1.0;
    QPointF center;
    QSizeF size;

    static inline constexpr double maximumScale = 4.0;
    static inline constexpr double smallestFitScale = 0.01;
    // Points around a fitted scene, over both sides.
    static inline constexpr double fitMargin = 96.0;

    // The scale that fits the bounds into the view with the margin: 1 before the view has a size, 4 for a scene
    // without extent.
    double fitScale(const SceneBounds& bounds) const;
    // The user can always zoom out to the whole scene, and at least down to 0.25.
    double minimumScale(const SceneBounds& bounds) const;
    ConstellationViewport fitted(const SceneBounds& bounds, double minimumScale) const;
    // A scale that is not finite leaves the current one.
    double clamping(double requestedScale, const SceneBounds& bounds) const;
    // A positive delta zooms out; the scene point under `about` (a view point) stays under it.
    ConstellationViewport zoomed(double wheelDelta, const QPointF& about, const SceneBounds& bounds) const;

    QPointF scenePoint(const QPointF& viewPoint) const;
    QPointF viewPoint(const QPointF& scenePoint) const;
    // Whether the scene point lies in the visible part of the scene (all of it while the scale is not above 0).
    bool isVisible(const QPointF& scenePoint) const;

    bool operator==(const ConstellationViewport& other) const;
};

// A star or body that the keyboard focus can rest on.
struct ConstellationNavigationNode
{
    qint64 id = 0;
    QPointF position;

    bool operator==(const ConstellationNavigationNode& other) const
    {
        return id == other.id && exactlyEqual(position, other.position);
    }
};

inline size_t qHash(const ConstellationNavigationNode& node, size_t seed = 0)
{
    return qHashPoint(node.position, qHash(node.id, seed));
}

// Moving the keyboard focus from star to star with the arrow keys.
namespace ConstellationSpatialNavigation {

enum class Direction { up, down, left, right };

// In scene coordinates (y grows downward).
QPointF unitVector(Direction direction);
// What a shifted arrow key pans the view by, in view points.
QPointF panOffset(Direction direction);

// The node nearest to the point; the smaller id among equally near ones.
std::optional<qint64> nearest(const QPointF& point, const QList<ConstellationNavigationNode>& nodes);
// The node to focus after an arrow key. Without a focus (or one not among the nodes) the node nearest to `center`.
// Otherwise the node ahead with the lowest forward distance plus twice its sideways distance (ties: the smaller
// id); none when nothing lies ahead.
std::optional<qint64> step(std::optional<qint64> focusedID, Direction direction,
                           const QList<ConstellationNavigationNode>& nodes, const QPointF& center);

} // namespace ConstellationSpatialNavigation

// The viewport after a shifted arrow key: the visible area moves 60 view points that way.
ConstellationViewport panned(const ConstellationViewport& viewport,
                             ConstellationSpatialNavigation::Direction direction);
