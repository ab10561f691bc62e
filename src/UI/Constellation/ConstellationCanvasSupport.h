#pragma once

#include "Constellation/ConstellationStarField.h"
#include "Constellation/ConstellationViewport.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

class QPainter;
class QPen;
class QWidget;

// What both chart canvases draw with. Lengths are view points: the canvases scale the painter by the interface
// zoom first.

// The deep-space background over (0, 0, size): `space`, two nebula glows and a vignette.
void drawConstellationBackdrop(QPainter& painter, const QSizeF& size);
// The background specks through the viewport, twinkling while `animates`.
void drawStarField(QPainter& painter, const ConstellationStarField& field, const ConstellationViewport& viewport,
                   double time, bool animates);
// What every frame of a canvas starts with: the painter scaled by `widget`'s interface zoom, the backdrop over the
// widget, antialiasing on, then the specks.
void beginChartFrame(QPainter& painter, const QWidget* widget, const ConstellationStarField& field,
                     const ConstellationViewport& viewport, double time, bool animates);
// A count badge: an `ink` capsule centred on `at` holding the text in `tint`.
void drawBadge(QPainter& painter, const QString& text, const QPointF& at, const QColor& tint);

namespace ConstellationCanvasSupport {

// Labels longer than this many characters are cut with an ellipsis.
constexpr int labelLength = 24;
// `color` with its alpha set to `alpha` (0 to 1). Inline: every frame calls it for every star.
inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The visible part of the scene; infinite (nothing culled) while the scale is not above 0.
QRectF visibleSceneRect(const ConstellationViewport& viewport);
// The rectangle specks are drawn from: the visible one grown by 8 scene units.
QRectF speckRect(const ConstellationViewport& viewport);
// Holds the points on the minimum edges, not those on the maximum ones.
bool holds(const QRectF& rect, const QPointF& point);
// A speck's opacity at `time`: a raised-cosine wave between `opacity` and `glowOpacity` over its period.
double speckOpacity(const ConstellationStarField::Speck& speck, double time, bool animates);
// 7 per character plus 12 wide, 16 high, centred on `at`.
QRectF badgeRect(const QString& text, const QPointF& at);

// A star's glow: a radial gradient of `fill` at 0.55, 0.16 and 0 from the middle out, filling the circle of
// `radius` about `at`. Drawn from pictures kept per colour and size (a large one scaled), since it fades to nothing
// at its rim.
void drawGlow(QPainter& painter, const QPointF& at, double radius, const QColor& fill);

// The circle of `radius` about `at` stroked with `pen`, dashes starting at its rightmost point as QPainter's own.
// Small rings come from a picture kept per pen, radius (to an eighth of a pixel) and position within the pixel (to a
// quarter), closer than the eye tells, since stroking a dashed circle costs many times a copy of it.
void strokeRing(QPainter& painter, const QPointF& at, double radius, const QPen& pen);

enum class ChartFont { label, small, badge, bandLabel, bandLabelOverLimit };
// The chart's fixed text sizes, in points that follow the zoom but not the text size.
const QFont& font(ChartFont which);

// Texts laid out once and drawn many times; the canvases keep one and clear it when their labels change.
class TextCache
{
public:
    void clear()
    {
        for (QHash<QString, QStaticText>& texts : m_texts)
            texts.clear();
    }
    // Prepared texts held, of every font.
    qsizetype size() const
    {
        qsizetype count = 0;
        for (const QHash<QString, QStaticText>& texts : m_texts)
            count += texts.size();
        return count;
    }
    // Draws `text` with its top centre at `at` in the painter's pen colour.
    void drawTopCentred(QPainter& painter, const QString& text, const QPointF& at, ChartFont font);
    // Draws `text` with its centre on `at`.
    void drawCentred(QPainter& painter, const QString& text, const QPointF& at, ChartFont font);

private:
    const QStaticText& prepared(const QString& text, ChartFont font);

    QHash<QString, QStaticText> m_texts[5];
};

} // namespace ConstellationCanvasSupport
