/*
 * Draws a spinning arc over a faint ring. A timer advances the angle and asks for a repaint, and
 * it runs only between the show and hide events, so a hidden indicator causes no wakeups.
 */
#include "UI/BusyIndicator.h"

#include "UI/AppScaledSurface.h"
#include "UI/ViewColors.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {
// At 30 degrees every 80 ms, a turn takes 12 frames, or 960 ms.
constexpr int frameMSecs = 80;
constexpr int degreesPerFrame = 30;
} // namespace

BusyIndicator::BusyIndicator(double diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setAccessibleName(tr("Loading"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(frameMSecs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + degreesPerFrame) % 360;
        update();
    });
}

void BusyIndicator::setDiameter(double diameter)
{
    m_diameter = diameter;
    updateGeometry();
    update();
}

QSize BusyIndicator::sizeHint() const
{
    // A diameter of zero or less means the height of the widget's font, which is not multiplied by
    // the zoom factor.
    const double side = m_diameter > 0 ? m_diameter * AppScaledSurface::zoomFactor(this) : fontMetrics().height();
    const int length = int(std::ceil(side));
    return {length, length};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double pen = std::max(1.5, side / 8.0);
    // Inset by half the pen so the stroke stays inside the widget, and centred: at 20 by 16 the
    // pen is 2 and the ring starts at 3, 1 with side 14.
    const QRectF ring(pen / 2 + (width() - side) / 2, pen / 2 + (height() - side) / 2, side - pen, side - pen);
    QColor track = ViewColors::secondary(this);
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ViewColors::secondary(this), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // makes the 100-degree arc turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
