#pragma once

#include "Constellation/ConstellationGestureState.h"
#include "Constellation/ConstellationViewport.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class ConstellationMapControls;
class QKeyEvent;

// The surface both levels of the chart are drawn on. It holds one canvas and turns pointer input into viewport
// changes: a drag pans, a pinch zooms about where it began, the wheel zooms about the pointer, and the map
// controls zoom, fit and reset. While the chart follows its framing it fits itself to the view whenever the view
// size, the scene or its bounds change. Taps reach the screen as scene points. All lengths are view points (logical
// pixels divided by the interface zoom).
class ConstellationStage : public QWidget
{
    Q_OBJECT

public:
    explicit ConstellationStage(QWidget* parent = nullptr);

    // The canvas, shown under the map controls and filling the stage; `build` hands it each new viewport.
    void setContent(QWidget* content, std::function<void(const ConstellationViewport&)> build);
    QWidget* content() const { return m_content; }

    // The screen owns the viewport and the following flag; without a binding the stage keeps its own.
    void bindViewport(std::function<ConstellationViewport()> get,
                      std::function<void(const ConstellationViewport&)> set);
    void bindFollowsViewport(std::function<bool()> get, std::function<void(bool)> set);
    ConstellationViewport viewport() const;
    bool followsViewport() const;
    // For a screen that changes the viewport itself: hands it to the canvas again.
    void refresh();
    // The chart's keys, repeats included; a press the handler does not use goes on to the parent.
    void setKeyHandler(std::function<bool(const QKeyEvent& event)> handler) { m_keyHandler = std::move(handler); }

    SceneBounds bounds() const { return m_bounds; }
    void setBounds(const SceneBounds& bounds);
    // 0 at the galaxy, the project id in a star system.
    qint64 sceneID() const { return m_sceneID; }
    void setSceneID(qint64 sceneID);

    const ConstellationGestureState& gesture() const { return m_gesture; }
    ConstellationMapControls* mapControls() const { return m_controls; }
    // The view size in view points.
    QSizeF viewSize() const;
    // A view point as a scene point; the centre while the scale is not above 0.
    QPointF scenePoint(const QPointF& viewPoint) const;

    void zoom(double factor);
    void fitToBounds();
    void resetToActualSize();
    bool canZoomIn() const;
    bool canZoomOut() const;

signals:
    void viewportChanged();
    void followsViewportChanged();
    void tapped(QPointF scenePoint);
    void doubleTapped(QPointF scenePoint);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double interfaceZoom() const;
    QPointF pointOf(const QPointF& position) const;
    void writeViewport(const ConstellationViewport& viewport);
    void writeFollows(bool follows);
    void reframe(double minimumScale);
    void sizeChanged();
    void layoutChildren();
    void updateControls();

    void beginGestureIfNeeded();
    void applyGesture();
    void endGestureIfIdle(bool idle);
    void endDrag();

    QPointer<QWidget> m_content;
    std::function<void(const ConstellationViewport&)> m_build;
    std::function<bool(const QKeyEvent&)> m_keyHandler;
    ConstellationMapControls* m_controls = nullptr;

    std::function<ConstellationViewport()> m_getViewport;
    std::function<void(const ConstellationViewport&)> m_setViewport;
    std::function<bool()> m_getFollows;
    std::function<void(bool)> m_setFollows;
    ConstellationViewport m_ownViewport;
    bool m_ownFollows = true;

    SceneBounds m_bounds;
    qint64 m_sceneID = 0;
    QSizeF m_measuredSize;
    ConstellationGestureState m_gesture;

    // Pointer state between press and release.
    bool m_pressed = false;
    bool m_panning = false;
    bool m_pressEndsDoubleTap = false;
    QPointF m_pressPoint;
    // Pinch state: the product of the steps since the pinch began.
    bool m_pinching = false;
    double m_pinchProduct = 1.0;
};
