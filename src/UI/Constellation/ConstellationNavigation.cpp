/*
 * Turns taps, double taps and key presses into changes of the shared ConstellationScreenState, and
 * keeps no state of its own beyond the reference to it. Points are matched against the open
 * system's bodies or the galaxy's stars, as showsScene decides, and a tapped one becomes both the
 * selection and the focused id. The arrow keys, Space and Return then carry on from that focused
 * id. Panning, zooming and recentring turn the followsViewport flag off before they set a
 * viewport; fitting turns it on again.
 */
#include "UI/Constellation/ConstellationNavigation.h"

#include "Session/AppSession.h"
#include "UI/Constellation/ConstellationScreenState.h"
#include "UI/Constellation/GalaxyCanvas.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

// A small body stays hittable however far one zooms in: its reach never falls below this, in scene units.
constexpr double minimumBodyReach = 22.0;

} // namespace

// Both parts are needed: callers dereference the scene straight after this, and a scene alone does
// not mean that a system is the current level. Without a scene, taps and navigationNodes work on
// the galaxy.
bool ConstellationNavigation::showsScene() const
{
    return m_state.scene() && m_state.level().isSystem();
}

std::optional<SystemBody> ConstellationNavigation::body(const QPointF& at, const QList<SystemBody>& bodies,
                                                        double scale)
{
    // Ten units at scale 1, shrinking as one zooms in: 5 scene units at scale 2, 20 at scale 0.5.
    // The floor of 0.05 caps it at 200 and keeps a scale of zero from dividing.
    const double tolerance = 10.0 / std::max(scale, 0.05);
    const SystemBody* best = nullptr;
    double bestDistance = 0.0;
    for (const SystemBody& candidate : bodies) {
        const double pad = candidate.kind == SystemBodyKind::moon ? 5.0 : 10.0;
        // A moon of radius 4 at scale 2 gets 4 + 5 + 5 = 14, which is raised to 22; another body
        // of radius 30 gets 30 + 10 + 5 = 45.
        const double reach = std::max(candidate.radius + pad + tolerance, minimumBodyReach);
        const double distance = std::hypot(at.x() - candidate.position.x(), at.y() - candidate.position.y());
        // Reaches can overlap, so the nearest centre wins, not the first hit. The strict
        // comparison keeps the earlier body on a tie.
        if (distance <= reach && (!best || distance < bestDistance)) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    // Returns a copy, because `best` points into the caller's list.
    return *best;
}

void ConstellationNavigation::handleTap(const QPointF& scenePoint)
{
    // Set before the hit test, so that a tap on empty space also brings the focus to the scene.
    m_state.setSceneFocused(true);
    if (showsScene()) {
        // A miss in a system never falls through to the galaxy behind it.
        if (const std::optional<SystemBody> hit = body(scenePoint, m_state.scene()->bodies, m_state.viewport().scale)) {
            m_state.setSelection(ConstellationSelection::task(hit->task.id));
            m_state.setFocusedID(hit->task.id);
        } else {
            // Only the selection goes; the focused id stays, so the arrow keys can continue from
            // the last node.
            m_state.setSelection(std::nullopt);
        }
        return;
    }
    if (const std::optional<GalaxyStar> star =
            GalaxyCanvas::star(scenePoint, m_state.galaxy(), m_state.viewport().scale)) {
        m_state.setSelection(ConstellationSelection::project(star->project.id));
        m_state.setFocusedID(star->project.id);
    } else {
        m_state.setSelection(std::nullopt);
    }
}

// Selection and focused id are left alone here; a miss does nothing beyond focusing the scene.
void ConstellationNavigation::handleDoubleTap(const QPointF& scenePoint)
{
    m_state.setSceneFocused(true);
    if (showsScene()) {
        if (const std::optional<SystemBody> hit = body(scenePoint, m_state.scene()->bodies, m_state.viewport().scale))
            m_state.openTask(hit->task.id);
        return;
    }
    if (const std::optional<GalaxyStar> star =
            GalaxyCanvas::star(scenePoint, m_state.galaxy(), m_state.viewport().scale))
        m_state.enterSystem(star->project.id);
}

bool ConstellationNavigation::handleKey(const QKeyEvent& event)
{
    // Shift and the keypad flag are not modifiers here: Shift pans, and the keypad's keys count as the main ones.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Escape:
        peel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openFocused();
        return true;
    case Qt::Key_Space: {
        const std::optional<qint64> focused = m_state.focusedID();
        // With no focused node the press counts as unused, unlike Return, which is reported as
        // used even then.
        if (!focused)
            return false;
        m_state.setSelection(m_state.level().isSystem() ? ConstellationSelection::task(*focused)
                                                        : ConstellationSelection::project(*focused));
        m_state.setFocusedID(*focused);
        return true;
    }
    case Qt::Key_Up:
        return move(Direction::up, event.modifiers() & Qt::ShiftModifier);
    case Qt::Key_Down:
        return move(Direction::down, event.modifiers() & Qt::ShiftModifier);
    case Qt::Key_Left:
        return move(Direction::left, event.modifiers() & Qt::ShiftModifier);
    case Qt::Key_Right:
        return move(Direction::right, event.modifiers() & Qt::ShiftModifier);
    default:
        break;
    }
    // The zoom and fit keys go by what is typed, so that they work on every keyboard layout.
    const QString text = event.text();
    // Keys that type nothing, or more than one UTF-16 unit, are left to others.
    if (text.size() != 1)
        return false;
    switch (text.front().unicode()) {
    case u'+':
    case u'=':
        // 1.25 and 0.8 are reciprocals, so one step in and one step out give the old scale again
        // (1.25 × 0.8 = 1), unless a zoom limit cut one of them short.
        zoom(1.25);
        return true;
    case u'-':
    case u'_':
        zoom(0.8);
        return true;
    case u'0':
        fit();
        return true;
    default:
        return false;
    }
}

QList<ConstellationNavigationNode> ConstellationNavigation::navigationNodes() const
{
    QList<ConstellationNavigationNode> nodes;
    if (showsScene()) {
        const QList<SystemBody>& bodies = m_state.scene()->bodies;
        nodes.reserve(bodies.size());
        for (const SystemBody& body : bodies)
            nodes.append({body.task.id, body.position});
        return nodes;
    }
    const QList<GalaxyStar>& stars = m_state.galaxy().stars;
    nodes.reserve(stars.size());
    for (const GalaxyStar& star : stars)
        nodes.append({star.project.id, star.position});
    return nodes;
}

bool ConstellationNavigation::move(Direction direction, bool shifted)
{
    // Shift moves the view and leaves the focus where it is.
    if (shifted) {
        m_state.setFollowsViewport(false);
        m_state.setViewport(panned(m_state.viewport(), direction));
        return true;
    }
    const QList<ConstellationNavigationNode> nodes = navigationNodes();
    // The viewport's centre is passed along with the focused id, which may be empty.
    const std::optional<qint64> chosen =
        ConstellationSpatialNavigation::step(m_state.focusedID(), direction, nodes, m_state.viewport().center);
    if (!chosen)
        return true;
    m_state.setFocusedID(*chosen);
    const auto node = std::find_if(nodes.cbegin(), nodes.cend(),
                                   [&](const ConstellationNavigationNode& n) { return n.id == *chosen; });
    // The view recentres only when the new node lies outside it, so stepping between visible nodes
    // does not shift the chart. The scale is kept.
    if (node != nodes.cend() && !m_state.viewport().isVisible(node->position)) {
        m_state.setFollowsViewport(false);
        ConstellationViewport viewport = m_state.viewport();
        viewport.center = node->position;
        m_state.setViewport(viewport);
    }
    return true;
}

void ConstellationNavigation::peel()
{
    // One press removes one layer, the first that is present: with both a selection and a scanner
    // set, the scanner needs a second press. In the galaxy with neither set nothing changes, yet
    // handleKey still reports the press as used.
    if (m_state.selection())
        m_state.setSelection(std::nullopt);
    else if (m_state.scanner())
        m_state.setScanner(std::nullopt);
    else if (m_state.level().isSystem())
        m_state.leaveSystem();
}

void ConstellationNavigation::openFocused()
{
    const std::optional<qint64> focused = m_state.focusedID();
    if (!focused)
        return;
    // The focused id is a task id inside a system and a project id in the galaxy, so the level
    // decides how to read it.
    if (m_state.level().isSystem())
        m_state.openTask(*focused);
    else
        m_state.enterSystem(*focused);
}

void ConstellationNavigation::zoom(double factor)
{
    m_state.setFollowsViewport(false);
    ConstellationViewport viewport = m_state.viewport();
    const double scale = viewport.clamping(viewport.scale * factor, m_state.bounds());
    // A scale that is zero or negative, before or after clamping, is not taken over; the viewport
    // then keeps the one it had. At a limit the clamped value equals the old one and nothing
    // changes.
    if (viewport.scale > 0 && scale > 0 && scale != viewport.scale)
        viewport.scale = scale;
    m_state.setViewport(viewport);
}

void ConstellationNavigation::fit()
{
    m_state.setFollowsViewport(true);
    m_state.setViewport(m_state.viewport().fitted(m_state.bounds(), 0.0));
}
