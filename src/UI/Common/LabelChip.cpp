/*
 * Draws a label's title on a tinted capsule, as a widget and for callers that paint a chip without
 * one. The widget's members look up its own font, palette and zoom and pass them to the static
 * functions of the same names, so both ways measure and draw alike. The text colour is resolved
 * first and the capsule's tint is derived from it.
 */
#include "UI/Common/LabelChip.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ShapedText.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// The second caption size is 11 points against 13 for body text.
constexpr double captionRatio = 11.0 / 13.0;
// Both insets are in points before the zoom; chipSize() scales them.
constexpr double horizontalInset = 7.0;
constexpr double verticalInset = 3.0;
constexpr float tintOpacity = 0.18f;
} // namespace

LabelChip::LabelChip(QString title, QString color, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_color(std::move(color))
{
    // The title is painted rather than held by a child label, so assistive technology has to get
    // it from here.
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor LabelChip::textColor() const
{
    return textColor(m_color, this);
}

QColor LabelChip::backgroundColor() const
{
    return backgroundColor(textColor());
}

QFont LabelChip::chipFont() const
{
    return chipFont(font());
}

QColor LabelChip::textColor(const QString& color, const QWidget* paletteSource)
{
    return ViewColors::fromVikunjaHex(color, ViewColors::primary(paletteSource));
}

QColor LabelChip::backgroundColor(const QColor& textColor)
{
    QColor tint = textColor;
    tint.setAlphaF(tintOpacity);
    return tint;
}

QFont LabelChip::chipFont(const QFont& base)
{
    QFont caption = base;
    // Works on a size in points: pointSizeF() is -1 for a font sized in pixels. A 13 point base
    // gives 11 points.
    caption.setPointSizeF(caption.pointSizeF() * captionRatio);
    caption.setWeight(QFont::Medium);
    return caption;
}

QSizeF LabelChip::chipSize(const QString& title, const QFont& chipFont, double zoom, const ShapedText* texts)
{
    const QFontMetricsF metrics(chipFont);
    const double advance = texts ? texts->advance(chipFont, title) : metrics.horizontalAdvance(title);
    return {std::ceil(advance + 2 * horizontalInset * zoom),
            std::ceil(metrics.height() + 2 * verticalInset * zoom)};
}

void LabelChip::paint(QPainter& painter, const QRectF& capsule, const QString& title, const QFont& chipFont,
                      const QColor& textColor, const ShapedText* texts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius makes the short ends full half circles.
    const double radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, backgroundColor(textColor));
    painter.setFont(chipFont);
    painter.setPen(textColor);
    // Drawn as given: no mnemonic, no markup.
    if (texts)
        texts->draw(painter, capsule, Qt::AlignCenter, title);
    else
        painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
}

QSize LabelChip::sizeHint() const
{
    return chipSize(m_title, chipFont(), AppScaledSurface::zoomFactor(this)).toSize();
}

void LabelChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_title, chipFont(), textColor());
}

void LabelChip::changeEvent(QEvent* event)
{
    // The size hint depends on the font and the zoom, so the layout has to ask for it again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
