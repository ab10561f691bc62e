/*
 * Converts between scene and view coordinates, sets the limits of fitting and zooming, and finds
 * the next star for an arrow key. Conversions measure from the middle of the view, which shows the
 * scene point held as centre, and multiply or divide by the scale. The viewport methods change
 * nothing in place; those that move or zoom return a changed copy. The navigation functions work
 * on positions alone and know no viewport, and panned joins the two by turning a pan offset into a
 * shift of the centre.
 */
#include "Constellation/ConstellationViewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

double ConstellationViewport::fitScale(const SceneBounds& bounds) const
{
    const double w = size.width();
    const double h = size.height();
    // Written so that a NaN counts as no extent.
    if (!(w > 0) || !(h > 0))
        return 1.0;
    if (!(w - fitMargin > 0) || !(h - fitMargin > 0))
        return smallestFitScale;
    const double bw = bounds.maxX - bounds.minX;
    const double bh = bounds.maxY - bounds.minY;
    const double infinity = std::numeric_limits<double>::infinity();
    // The tighter axis decides: a view of 896 by 696 and a scene of 1600 by 2000 give 800 / 1600 =
    // 0.5 and 600 / 2000 = 0.3, so the result is 0.3. An axis without extent gives infinity and
    // leaves the choice to the other.
    const double sx = bw > 0 ? (w - fitMargin) / bw : infinity;
    const double sy = bh > 0 ? (h - fitMargin) / bh : infinity;
    const double s = std::min(sx, sy);
    if (!std::isfinite(s))
        return maximumScale;
    return std::clamp(s, smallestFitScale, maximumScale);
}

double ConstellationViewport::minimumScale(const SceneBounds& bounds) const
{
    return std::min(fitScale(bounds), 0.25);
}

ConstellationViewport ConstellationViewport::fitted(const SceneBounds& bounds, double minimumScale) const
{
    ConstellationViewport result = *this;
    // The caller's minimum wins over the fit, so a large scene may then reach past the edges of
    // the view.
    result.scale = std::max(fitScale(bounds), minimumScale);
    result.center = QPointF((bounds.minX + bounds.maxX) / 2.0, (bounds.minY + bounds.maxY) / 2.0);
    return result;
}

double ConstellationViewport::clamping(double requestedScale, const SceneBounds& bounds) const
{
    if (!std::isfinite(requestedScale))
        return scale;
    return std::min(std::max(requestedScale, minimumScale(bounds)), maximumScale);
}

ConstellationViewport ConstellationViewport::zoomed(double wheelDelta, const QPointF& about,
                                                    const SceneBounds& bounds) const
{
    // The exponential makes wheel steps multiply: away from the limits, two deltas of 60 zoom as
    // much as one of 120 (a factor of about 0.835), and the opposite delta undoes it.
    const double newScale = clamping(scale * std::exp(-0.0015 * wheelDelta), bounds);
    if (!(newScale > 0) || !(scale > 0) || newScale == scale)
        return *this;
    const QPointF offset(about.x() - size.width() / 2.0, about.y() - size.height() / 2.0);
    // The scene point under the pointer, which the new centre must keep there. In a view 800 wide
    // at scale 1 with centre x 0, a pointer at x 600 has offset 200 and anchor 200; at scale 2 the
    // centre becomes 200 - 100 = 100.
    const QPointF anchor(center.x() + offset.x() / scale, center.y() + offset.y() / scale);
    ConstellationViewport result = *this;
    result.scale = newScale;
    result.center = QPointF(anchor.x() - offset.x() / newScale, anchor.y() - offset.y() / newScale);
    return result;
}

// The inverse of viewPoint; the scale must not be 0.
QPointF ConstellationViewport::scenePoint(const QPointF& viewPoint) const
{
    return QPointF(center.x() + (viewPoint.x() - size.width() / 2.0) / scale,
                   center.y() + (viewPoint.y() - size.height() / 2.0) / scale);
}

QPointF ConstellationViewport::viewPoint(const QPointF& scenePoint) const
{
    return QPointF((scenePoint.x() - center.x()) * scale + size.width() / 2.0,
                   (scenePoint.y() - center.y()) * scale + size.height() / 2.0);
}

bool ConstellationViewport::isVisible(const QPointF& scenePoint) const
{
    if (!(scale > 0))
        return true;
    const double halfWidth = size.width() / scale / 2.0;
    const double halfHeight = size.height() / scale / 2.0;
    return std::abs(scenePoint.x() - center.x()) <= halfWidth && std::abs(scenePoint.y() - center.y()) <= halfHeight;
}

bool ConstellationViewport::operator==(const ConstellationViewport& other) const
{
    // QSizeF's own == is fuzzy, so width and height are compared as plain doubles.
    return scale == other.scale && exactlyEqual(center, other.center) && size.width() == other.size.width() &&
           size.height() == other.size.height();
}

namespace ConstellationSpatialNavigation {

QPointF unitVector(Direction direction)
{
    switch (direction) {
    case Direction::up:
        return {0, -1};
    case Direction::down:
        return {0, 1};
    case Direction::left:
        return {-1, 0};
    case Direction::right:
        return {1, 0};
    }
    return {};
}

QPointF panOffset(Direction direction)
{
    switch (direction) {
    case Direction::up:
        return {0, 60};
    case Direction::down:
        return {0, -60};
    case Direction::left:
        return {60, 0};
    case Direction::right:
        return {-60, 0};
    }
    return {};
}

std::optional<qint64> nearest(const QPointF& point, const QList<ConstellationNavigationNode>& nodes)
{
    std::optional<qint64> best;
    double bestDistance = 0.0;
    for (const ConstellationNavigationNode& node : nodes) {
        const double dx = node.position.x() - point.x();
        const double dy = node.position.y() - point.y();
        const double d = std::sqrt(dx * dx + dy * dy);
        // The tie rule makes the result independent of the order of the list.
        if (!best || d < bestDistance || (d == bestDistance && node.id < *best)) {
            best = node.id;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<qint64> step(std::optional<qint64> focusedID, Direction direction,
                           const QList<ConstellationNavigationNode>& nodes, const QPointF& center)
{
    const ConstellationNavigationNode* focused = nullptr;
    if (focusedID) {
        for (const ConstellationNavigationNode& node : nodes) {
            if (node.id == *focusedID) {
                focused = &node;
                break;
            }
        }
    }
    if (!focused)
        return nearest(center, nodes);
    const QPointF u = unitVector(direction);
    const QPointF p = focused->position;
    std::optional<qint64> best;
    double bestScore = 0.0;
    for (const ConstellationNavigationNode& node : nodes) {
        if (&node == focused)
            continue;
        const double dx = node.position.x() - p.x();
        const double dy = node.position.y() - p.y();
        const double forward = dx * u.x() + dy * u.y();
        if (!(forward > 0))
            continue; // beside or behind
        // Sideways distance counts double.
        const double score = forward + 2.0 * std::abs(dx * u.y() - dy * u.x());
        // Facing right from (0, 0), a node at (100, 0) scores 100 and one at (60, 30) scores 60 +
        // 2 * 30 = 120, so the first wins although the second is nearer.
        if (!best || score < bestScore || (score == bestScore && node.id < *best)) {
            best = node.id;
            bestScore = score;
        }
    }
    return best;
}

} // namespace ConstellationSpatialNavigation

ConstellationViewport panned(const ConstellationViewport& viewport, ConstellationSpatialNavigation::Direction direction)
{
    if (!(viewport.scale > 0))
        return viewport;
    const QPointF offset = ConstellationSpatialNavigation::panOffset(direction);
    ConstellationViewport result = viewport;
    // The offset is how the content shifts, opposite to the arrow, hence the subtraction: up has
    // offset y 60, which at scale 2 moves the centre up by 30 scene units.
    result.center =
        QPointF(viewport.center.x() - offset.x() / viewport.scale, viewport.center.y() - offset.y() / viewport.scale);
    return result;
}
