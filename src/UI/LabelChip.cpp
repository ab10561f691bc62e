/*
 * Paints a short title centred on a rounded, tinted background and sizes the widget to fit it.
 * Colours and font are worked out from the stored strings and the widget's current font at each
 * use, so none of them can go stale. Measuring and painting share one font function, which keeps
 * the text within the measured size.
 */
#include "UI/LabelChip.h"

#include "UI/AppScaledSurface.h"
#include "UI/ViewColors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// The second caption size is 11 points against 13 for body text.
constexpr double captionRatio = 11.0 / 13.0;
// Both insets are at zoom 1; sizeHint multiplies them by the current zoom.
constexpr double horizontalInset = 7.0;
constexpr double verticalInset = 3.0;
constexpr float tintOpacity = 0.18f;
} // namespace

LabelChip::LabelChip(QString title, QString color, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_color(std::move(color))
{
    // The title is painted by hand, so a screen reader would find no text without this.
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor LabelChip::textColor() const
{
    return ViewColors::fromVikunjaHex(m_color, ViewColors::primary(this));
}

QColor LabelChip::backgroundColor() const
{
    QColor tint = textColor();
    tint.setAlphaF(tintOpacity);
    return tint;
}

QFont LabelChip::chipFont() const
{
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * captionRatio);
    caption.setWeight(QFont::Medium);
    return caption;
}

QSize LabelChip::sizeHint() const
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    const QFontMetricsF metrics(chipFont());
    // Rounded up, so a width of 40.2 gives 41 and the last character is not cut.
    return {int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * horizontalInset * zoom)),
            int(std::ceil(metrics.height() + 2 * verticalInset * zoom))};
}

void LabelChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    // Half the height makes each end a half circle: a chip 20 high gets a radius of 10.
    const double radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, backgroundColor());
    painter.setFont(chipFont());
    painter.setPen(textColor());
    // Drawn as given: no mnemonic, no markup.
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

void LabelChip::changeEvent(QEvent* event)
{
    // Either change can alter the text's measurements, so the layout is told to ask for the size
    // hint again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
