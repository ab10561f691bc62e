/*
 * Turns drags, pinches, wheel steps and the map controls' requests into new viewports and hands
 * each to the canvas. Every change goes through writeViewport, which stores it in the binding or
 * in the stage's own copy, signals it, then refreshes the canvas and the zoom buttons. A drag and
 * a pinch share one gesture record: the viewport is captured once at the start, and each step is
 * computed from that capture, so steps do not build on each other. Panning or zooming by hand
 * turns following off; fitting or a new scene turns it on again.
 */
#include "UI/Constellation/ConstellationStage.h"

#include "UI/Constellation/ConstellationMapControls.h"
#include "UI/Style/AppScaledSurface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
// Pointer movement below this many view points is still a tap.
constexpr double panThreshold = 3.0;
// In view points, so layoutChildren multiplies it by the interface zoom: at 1.5 the controls sit
// 18 pixels in.
constexpr double controlsInset = 12.0;
} // namespace

ConstellationStage::ConstellationStage(QWidget* parent)
    : QWidget(parent)
{
    // Created before anything else, because layoutChildren and updateControls use the controls
    // without a null check.
    m_controls = new ConstellationMapControls(this);
    // The two steps are reciprocal (1.25 * 0.8 = 1), so one in and one out return to the same
    // scale unless a limit cut one short.
    connect(m_controls, &ConstellationMapControls::zoomInRequested, this, [this] { zoom(1.25); });
    connect(m_controls, &ConstellationMapControls::zoomOutRequested, this, [this] { zoom(0.8); });
    connect(m_controls, &ConstellationMapControls::fitRequested, this, &ConstellationStage::fitToBounds);
    connect(m_controls, &ConstellationMapControls::actualSizeRequested, this, &ConstellationStage::resetToActualSize);
    layoutChildren();
    updateControls();
}

void ConstellationStage::setContent(QWidget* content, std::function<void(const ConstellationViewport&)> build)
{
    // The replaced canvas is hidden at once because deleteLater only takes effect back in the
    // event loop. Passing the same widget again keeps it and swaps only the build function.
    if (m_content && m_content != content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_build = std::move(build);
    if (content) {
        content->setParent(this);
        // The stage reads every pointer and wheel event itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->show();
        content->lower();
    }
    layoutChildren();
    refresh();
}

void ConstellationStage::bindViewport(std::function<ConstellationViewport()> get,
                                      std::function<void(const ConstellationViewport&)> set)
{
    m_getViewport = std::move(get);
    m_setViewport = std::move(set);
    // The canvas may still show the previous viewport, so it is built again from the new getter.
    // Nothing is written, so viewportChanged is not emitted.
    refresh();
}

void ConstellationStage::bindFollowsViewport(std::function<bool()> get, std::function<void(bool)> set)
{
    // Nothing is refitted here: the bound flag first counts at the next change of bounds or size.
    m_getFollows = std::move(get);
    m_setFollows = std::move(set);
}

ConstellationViewport ConstellationStage::viewport() const
{
    return m_getViewport ? m_getViewport() : m_ownViewport;
}

bool ConstellationStage::followsViewport() const
{
    return m_getFollows ? m_getFollows() : m_ownFollows;
}

void ConstellationStage::refresh()
{
    updateControls();
    if (m_build)
        m_build(viewport());
}

void ConstellationStage::writeViewport(const ConstellationViewport& viewport)
{
    // The value is stored before the signal and the refresh, since both the listeners and refresh
    // read it back through viewport().
    if (m_setViewport)
        m_setViewport(viewport);
    else
        m_ownViewport = viewport;
    emit viewportChanged();
    refresh();
}

void ConstellationStage::writeFollows(bool follows)
{
    // Wheel and gesture code calls this repeatedly; the signal goes out only when the flag really
    // changes.
    if (followsViewport() == follows)
        return;
    if (m_setFollows)
        m_setFollows(follows);
    else
        m_ownFollows = follows;
    emit followsViewportChanged();
}

void ConstellationStage::setBounds(const SceneBounds& bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    // Without following, the viewport stays put, but the lower zoom limit is worked out from the
    // bounds, so the buttons are checked again.
    if (followsViewport())
        reframe(1.0);
    else
        updateControls();
}

void ConstellationStage::setSceneID(qint64 sceneID)
{
    if (sceneID == m_sceneID)
        return;
    m_sceneID = sceneID;
    // Following is turned on even if the user had moved the previous scene. The reframe uses the
    // bounds held now; if the new scene's bounds arrive later, setBounds fits again because
    // following is on.
    writeFollows(true);
    reframe(1.0);
}

double ConstellationStage::interfaceZoom() const
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    // Callers divide by this, so a factor of zero or less becomes 1.
    return zoom > 0 ? zoom : 1.0;
}

QPointF ConstellationStage::pointOf(const QPointF& position) const
{
    return position / interfaceZoom();
}

QSizeF ConstellationStage::viewSize() const
{
    const double zoom = interfaceZoom();
    return QSizeF(width() / zoom, height() / zoom);
}

QPointF ConstellationStage::scenePoint(const QPointF& viewPoint) const
{
    const ConstellationViewport v = viewport();
    // Written as a negation so that a NaN scale also ends up at the centre.
    if (!(v.scale > 0))
        return v.center;
    return v.scenePoint(viewPoint);
}

void ConstellationStage::reframe(double minimumScale)
{
    writeViewport(viewport().fitted(m_bounds, minimumScale));
}

void ConstellationStage::zoom(double factor)
{
    // Only the scale changes, so the zoom is about the middle of the view. Following ends even
    // when the clamped target equals the current scale and no viewport is written.
    writeFollows(false);
    ConstellationViewport v = viewport();
    const double target = v.clamping(v.scale * factor, m_bounds);
    if (target > 0 && v.scale > 0 && target != v.scale) {
        v.scale = target;
        writeViewport(v);
    }
}

void ConstellationStage::fitToBounds()
{
    writeFollows(true);
    reframe(0.0);
}

void ConstellationStage::resetToActualSize()
{
    writeFollows(false);
    ConstellationViewport v = viewport();
    v.scale = 1.0;
    v.center = QPointF((m_bounds.minX + m_bounds.maxX) / 2.0, (m_bounds.minY + m_bounds.maxY) / 2.0);
    writeViewport(v);
}

bool ConstellationStage::canZoomIn() const
{
    return viewport().scale < ConstellationViewport::maximumScale;
}

bool ConstellationStage::canZoomOut() const
{
    const ConstellationViewport v = viewport();
    return v.minimumScale(m_bounds) < v.scale;
}

void ConstellationStage::updateControls()
{
    m_controls->setCanZoomIn(canZoomIn());
    m_controls->setCanZoomOut(canZoomOut());
}

void ConstellationStage::layoutChildren()
{
    const double zoom = interfaceZoom();
    if (m_content)
        m_content->setGeometry(rect());
    m_controls->relayout(zoom);
    m_controls->move(qRound(controlsInset * zoom), qRound(controlsInset * zoom));
    // Raised after every layout so that the canvas, which fills the whole stage, cannot cover the
    // controls.
    m_controls->raise();
}

void ConstellationStage::sizeChanged()
{
    // Compared in view points, so pixels and interface zoom growing together change nothing: 800
    // pixels at zoom 1 and 1200 at 1.5 are both 800 points.
    const QSizeF size = viewSize();
    if (size == m_measuredSize)
        return;
    m_measuredSize = size;
    ConstellationViewport v = viewport();
    v.size = size;
    if (followsViewport())
        v = v.fitted(m_bounds, 1.0);
    writeViewport(v);
}

void ConstellationStage::keyPressEvent(QKeyEvent* event)
{
    if (m_keyHandler && m_keyHandler(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ConstellationStage::resizeEvent(QResizeEvent*)
{
    layoutChildren();
    sizeChanged();
}

void ConstellationStage::changeEvent(QEvent* event)
{
    // A new interface zoom arrives as a style change: the view's size in points changed with it.
    if (event->type() == QEvent::StyleChange) {
        layoutChildren();
        sizeChanged();
    }
    QWidget::changeEvent(event);
}

void ConstellationStage::beginGestureIfNeeded()
{
    if (m_gesture.start)
        return;
    // Whichever of drag and pinch comes first sets the start; the other joins it. The capture
    // comes before writeFollows, whose signal may run listeners.
    m_gesture.start = viewport();
    writeFollows(false);
}

void ConstellationStage::applyGesture()
{
    if (!m_gesture.start)
        return;
    const ConstellationViewport& start = *m_gesture.start;
    const double s0 = start.scale;
    const QSizeF size0 = start.size;
    double scale = s0;
    QPointF centre = start.center;
    const double target = start.clamping(s0 * m_gesture.magnification, m_bounds);
    if (target > 0 && s0 > 0 && target != s0) {
        scale = target;
        // Keeps the scene point under the anchor still. With start scale 1, centre (0, 0), an 800
        // by 600 view, the anchor at (600, 300) and target 2, the offset is (200, 0), the anchored
        // scene point (200, 0) and the new centre (100, 0); 100 + 200 / 2 is 200 again.
        if (m_gesture.magnifyAnchor) {
            const QPointF offset(m_gesture.magnifyAnchor->x() - size0.width() / 2,
                                 m_gesture.magnifyAnchor->y() - size0.height() / 2);
            const QPointF anchorScene = start.center + offset / s0;
            centre = anchorScene - offset / target;
        }
    }
    // Applied after the zoom and divided by the new scale, so the map keeps up with the pointer:
    // 50 points to the right at scale 2 move the centre 25 scene units left.
    if (scale > 0)
        centre -= QPointF(m_gesture.dragTranslation.width() / scale, m_gesture.dragTranslation.height() / scale);
    ConstellationViewport v;
    v.scale = scale;
    v.center = centre;
    v.size = size0;
    writeViewport(v);
}

// Callers pass whether the other gesture is inactive. While it still runs, the start and both
// contributions stay, otherwise the map would jump when one of the two ends.
void ConstellationStage::endGestureIfIdle(bool idle)
{
    if (!idle)
        return;
    m_gesture.start.reset();
    m_gesture.dragTranslation = QSizeF(0, 0);
    m_gesture.magnification = 1.0;
    m_gesture.magnifyAnchor.reset();
}

void ConstellationStage::endDrag()
{
    m_gesture.isDragging = false;
    endGestureIfIdle(!m_gesture.isMagnifying);
}

void ConstellationStage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_panning = false;
    m_pressEndsDoubleTap = false;
    m_pressPoint = pointOf(event->position());
    event->accept();
}

void ConstellationStage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF point = pointOf(event->position());
    const QPointF moved = point - m_pressPoint;
    // Measured from the press point: a move of (2, 2) is about 2.83 and still a tap, (3, 1) is
    // about 3.16 and pans. Once panning, the check is skipped, so the pointer may return close to
    // the press point.
    if (!m_panning && std::hypot(moved.x(), moved.y()) <= panThreshold)
        return;
    m_panning = true;
    beginGestureIfNeeded();
    m_gesture.dragTranslation = QSizeF(moved.x(), moved.y());
    m_gesture.isDragging = true;
    applyGesture();
    event->accept();
}

void ConstellationStage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_panning) {
        m_panning = false;
        endDrag();
    } else if (!m_pressEndsDoubleTap) {
        emit tapped(scenePoint(pointOf(event->position())));
    }
    m_pressEndsDoubleTap = false;
    event->accept();
}

// Qt sends press, release, double click, release, so the first click has already emitted tapped
// when doubleTapped goes out.
void ConstellationStage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click: its release is no tap of its own.
    m_pressed = true;
    m_panning = false;
    m_pressEndsDoubleTap = true;
    m_pressPoint = pointOf(event->position());
    emit doubleTapped(scenePoint(m_pressPoint));
    event->accept();
}

void ConstellationStage::wheelEvent(QWheelEvent* event)
{
    // A positive delta zooms out; a wheel turned away from the user zooms in. A notch is one line of 16.
    double delta;
    if (!event->pixelDelta().isNull())
        delta = -double(event->pixelDelta().y());
    else
        delta = -double(event->angleDelta().y()) / 120.0 * 16.0;
    writeFollows(false);
    writeViewport(viewport().zoomed(delta, pointOf(event->position()), m_bounds));
    event->accept();
}

bool ConstellationStage::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        // The pinch itself starts at the first zoom step, because other native gestures open with
        // the same event.
        m_pinching = false;
        break;
    case Qt::ZoomNativeGesture: {
        if (!m_pinching) {
            m_pinching = true;
            m_pinchProduct = 1.0;
            // The anchor is set once per pinch; later steps keep it even if the reported position
            // drifts.
            m_gesture.magnifyAnchor = pointOf(gesture->position());
        }
        // Each event carries an increment: two steps of 0.1 give 1.1, then 1.21, always relative
        // to the captured start.
        m_pinchProduct *= 1.0 + gesture->value();
        beginGestureIfNeeded();
        m_gesture.magnification = m_pinchProduct;
        m_gesture.isMagnifying = true;
        applyGesture();
        break;
    }
    case Qt::EndNativeGesture:
        if (m_pinching) {
            m_pinching = false;
            m_gesture.isMagnifying = false;
            endGestureIfIdle(!m_gesture.isDragging);
        }
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}
