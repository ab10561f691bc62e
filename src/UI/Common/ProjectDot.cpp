/*
 * Paints a filled circle in a project's colour, as a fixed-size widget or straight into a box
 * given by a caller. Both ways resolve the colour with the static fillColor() and draw with the
 * static paint(); the widget adds only its own size and zoom.
 */
#include "UI/Common/ProjectDot.h"

#include "UI/Common/ViewAccessibility.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

ProjectDot::ProjectDot(QString hexColor, double size, QWidget* parent)
    : QWidget(parent)
    , m_hexColor(std::move(hexColor))
    , m_size(size)
{
    ViewAccessibility::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void ProjectDot::setHexColor(const QString& hexColor)
{
    m_hexColor = hexColor;
    // The colour has no part in the size, so a repaint is enough.
    update();
}

QColor ProjectDot::fillColor() const
{
    return fillColor(m_hexColor, this);
}

QColor ProjectDot::fillColor(const QString& hexColor, const QWidget* paletteSource)
{
    // No colour at all is told apart from an unreadable one, which falls back to the accent colour
    // below.
    if (hexColor.isEmpty())
        return ViewColors::tertiary(paletteSource);
    return ViewColors::fromVikunjaHex(hexColor, ViewColors::accent(paletteSource));
}

void ProjectDot::paint(QPainter& painter, const QRectF& box, const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The largest circle that fits, centred: a box of 20 by 12 gets a diameter of 12, starting 4
    // from the left.
    const double side = std::min(box.width(), box.height());
    painter.drawEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
    painter.restore();
}

QSize ProjectDot::sizeHint() const
{
    const int side = int(std::ceil(m_size * AppScaledSurface::zoomFactor(this)));
    return {side, side};
}

void ProjectDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A widget stretched beyond its hint keeps the dot at its zoomed diameter.
    const double side = std::min(std::min(width(), height()), sizeHint().width());
    paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), fillColor());
}

void ProjectDot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
