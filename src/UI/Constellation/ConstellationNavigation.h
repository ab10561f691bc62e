#pragma once

#include "Constellation/ConstellationViewport.h"
#include "Constellation/SystemLayout.h"

#include <QList>
#include <QPointF>

#include <optional>

class ConstellationScreenState;
class QKeyEvent;

// The chart's pointer and keyboard commands, as changes of the screen state: a tap selects the star or body under
// it, a double tap enters a star's system or opens a task, and the keys move the focus from node to node, pan,
// zoom, fit, select, open and step back one layer at a time. Points are scene points.
class ConstellationNavigation
{
public:
    using Direction = ConstellationSpatialNavigation::Direction;

    explicit ConstellationNavigation(ConstellationScreenState& state)
        : m_state(state)
    {}

    void handleTap(const QPointF& scenePoint);
    void handleDoubleTap(const QPointF& scenePoint);
    // Whether the press was used; one with Ctrl, Alt or Meta never is, so menu shortcuts keep working.
    bool handleKey(const QKeyEvent& event);

    // Arrow keys: the focus moves to the next node that way, or with Shift the view pans. Always used.
    bool move(Direction direction, bool shifted);
    // Escape: the selection, else the scanner, else the star system.
    void peel();
    // Return: the focused task opens, or the focused star's system is entered.
    void openFocused();
    // About the view centre, within the zoom limits of the current level.
    void zoom(double factor);
    // The whole chart of the current level, even below the usual smallest zoom.
    void fit();

    // The focusable stars, or the bodies (moons included) of the open system.
    QList<ConstellationNavigationNode> navigationNodes() const;

    // The body nearest to the point within its reach; the earlier one on equal distances.
    static std::optional<SystemBody> body(const QPointF& at, const QList<SystemBody>& bodies, double scale);

private:
    bool showsScene() const;

    ConstellationScreenState& m_state;
};
