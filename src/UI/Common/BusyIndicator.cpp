/*
 * Draws an arc turning over a faint full ring. A timer that runs between show and hide advances
 * the angle and requests a repaint; paintEvent then hands the angle to the static `paintFrame`,
 * which uses no widget state and so can draw the same spinner elsewhere.
 */
#include "UI/Common/BusyIndicator.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

BusyIndicator::BusyIndicator(double diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setAccessibleName(tr("Loading"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(frameMSecs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms makes 12 steps, or 960 ms, a turn; the remainder takes 330 + 30
        // back to 0.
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
    // Only an explicit diameter is multiplied by the zoom here; the fallback takes the font's
    // height as it is.
    const double side = m_diameter > 0 ? m_diameter * AppScaledSurface::zoomFactor(this) : fontMetrics().height();
    const int length = int(std::ceil(side));
    return {length, length};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFrame(painter, QRectF(rect()), m_angle, ViewColors::secondary(this));
}

void BusyIndicator::paintFrame(QPainter& painter, const QRectF& box, int angle, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    const double pen = std::max(1.5, side / 8.0);
    // A stroke is centred on its path, so the ring is inset by half the pen. A 40 x 24 box gives
    // side 24, pen 3 and a ring 21 wide, starting 1.5 + 8 from the left and 1.5 from the top.
    const QRectF ring(box.left() + pen / 2 + (box.width() - side) / 2, box.top() + pen / 2 + (box.height() - side) / 2,
                      side - pen, side - pen);
    QColor track = color;
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, pen));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree, counter-clockwise when positive; the negated start makes
    // the 100-degree arc turn clockwise as the angle grows.
    painter.drawArc(ring, -angle * 16, 100 * 16);
    painter.restore();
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
    // Without a diameter the size hint follows the font, so the layout has to ask for it again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
