/*
 * Paints the parts a chart is built from: backdrop, star field, badges, glows, rings and short
 * texts. beginChartFrame() sets the zoom and lays down backdrop and stars, and what is drawn after
 * it uses the same chart points. Small marks go through drawSprite(), which copies a picture
 * rendered earlier; when it returns false the caller paints by another route. Pictures, fonts and
 * badge texts live in function statics without a lock, so drawing has to stay on one thread.
 */
#include "UI/Constellation/ConstellationCanvasSupport.h"

#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Style/AppScaledSurface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

using ConstellationCanvasSupport::withAlpha;

void paintBackdrop(QPainter& painter, const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    // The longer side sets all the radii. At 1000 by 600 the glows reach 550 and the vignette 720;
    // its darkening starts 374 from the middle, and a corner, 583 away, gets about 0.15 of black.
    const double m = std::max(w, h);
    const QRectF rect(0, 0, w, h);
    painter.fillRect(rect, ConstellationPalette::space());
    for (const QPointF centre : {QPointF(0.24 * w, 0.2 * h), QPointF(0.78 * w, 0.76 * h)}) {
        QRadialGradient glow(centre, 0.55 * m);
        glow.setColorAt(0.0, withAlpha(ConstellationPalette::nebula(), 0.9));
        glow.setColorAt(1.0, withAlpha(ConstellationPalette::nebula(), 0.0));
        painter.fillRect(rect, glow);
    }
    QRadialGradient vignette(QPointF(0.5 * w, 0.5 * h), 0.72 * m);
    vignette.setColorAt(0.52, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, withAlpha(Qt::black, 0.25));
    painter.fillRect(rect, vignette);
}

// The backdrop depends on nothing but the size, so the last few are kept as device-resolution images.
struct BackdropEntry
{
    QSizeF size;
    // Device pixels per chart point, zoom and screen ratio together. It is part of the match
    // because the same size at another scale needs another image.
    double pixelScale = 0.0;
    QImage image;
};

QList<BackdropEntry>& backdropCache()
{
    static QList<BackdropEntry> cache;
    return cache;
}

// Appends the raw bytes of the value, so it suits plain numbers but not types that hold pointers
// or padding.
template<typename T>
void appendBytes(QByteArray& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Draws a small mark from a device-resolution picture of it: `paint` draws the mark about (0, 0) in view points, at
// most `extent` from there, once per `key`, device scale and centre rounded to 1/`steps` of a pixel. The picture goes
// down as a plain copy. False where the transform or the size rules a picture out: the caller paints directly.
template<typename Paint>
bool drawSprite(QPainter& painter, const QPointF& at, double extent, QByteArray key, const Paint& paint, int steps = 4)
{
    // The key must name whatever `paint` depends on, its size and colours included; scale,
    // rounding and antialiasing are added below. A picture found under the key is used without
    // calling `paint`.
    const QTransform world = painter.worldTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = world.m11() * ratio;
    // A copied picture can stand in for a mark only under a positive, equal scale on both axes.
    // The negated comparison also turns away a scale that is not a number.
    if (world.type() > QTransform::TxScale || world.m11() != world.m22() || !(scale > 0) ||
        painter.viewTransformEnabled())
        return false;
    // Two spare pixels leave room for the fraction of a pixel and for soft edges. Extent 8 at
    // scale 2 gives half = 18 and a picture 37 pixels square; the limit of 48 allows 97.
    const int half = int(std::ceil(extent * scale)) + 2;
    if (!(extent > 0) || half > 48)
        return false;
    const QPointF p = world.map(at) * ratio;
    // Keeps the rounding to qint64 in range and rejects positions that are infinite or not a
    // number.
    if (!(std::abs(p.x()) < 1e7 && std::abs(p.y()) < 1e7))
        return false;
    const qint64 qx = qRound64(p.x() * steps);
    const qint64 qy = qRound64(p.y() * steps);
    // Division rounding down, also below zero, so that the remainder stays within 0 to steps - 1.
    // With 4 steps, -0.3 becomes qx = -1, ix = -1 and ox = 3, that is -1 + 0.75 = -0.25.
    const qint64 ix = qx >= 0 ? qx / steps : -((-qx + steps - 1) / steps);
    const qint64 iy = qy >= 0 ? qy / steps : -((-qy + steps - 1) / steps);
    const int ox = int(qx - steps * ix);
    const int oy = int(qy - steps * iy);
    appendBytes(key, scale);
    appendBytes(key, steps);
    appendBytes(key, ox);
    appendBytes(key, oy);
    appendBytes(key, painter.testRenderHint(QPainter::Antialiasing));

    // These statics belong to one instantiation, and each caller passes its own lambda type, so
    // badges, glows and rings have separate pictures and separate byte counts.
    static QHash<QByteArray, QImage> sprites;
    static qint64 spriteBytes = 0;
    auto it = sprites.constFind(key);
    if (it == sprites.constEnd()) {
        // A zoom through many scales leaves pictures no frame asks for again.
        if (spriteBytes > 24 * 1024 * 1024) {
            // The count must be reset with the pictures, or each later miss would clear them
            // again.
            sprites.clear();
            spriteBytes = 0;
        }
        QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter imagePainter(&image);
            imagePainter.setRenderHints(painter.renderHints());
            // Puts the mark's centre at pixel `half` plus the rounded fraction, which the copy
            // below lines up with device pixel ix, iy.
            imagePainter.translate(half + double(ox) / steps, half + double(oy) / steps);
            imagePainter.scale(scale, scale);
            paint(imagePainter);
        }
        image.setDevicePixelRatio(ratio);
        spriteBytes += image.sizeInBytes();
        it = sprites.insert(key, image);
    }
    // Without the reset the zoom would scale the picture a second time. Dividing by the ratio
    // turns whole device pixels into the painter's units, so nothing is resampled.
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(double(ix - half) / ratio, double(iy - half) / ratio), *it);
    painter.setWorldTransform(world);
    return true;
}

void paintBadge(QPainter& painter, const QString& text, const QPointF& at, const QColor& tint)
{
    const QRectF rect = ConstellationCanvasSupport::badgeRect(text, at);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ConstellationPalette::ink());
    // The radius is half the fixed height of 16, which makes the ends round.
    painter.drawRoundedRect(rect, 8, 8);
    painter.setPen(tint);
    // Badge texts are a few hundred counts at most: prepared once, drawn from then on.
    static ConstellationCanvasSupport::TextCache texts;
    texts.drawCentred(painter, text, at, ConstellationCanvasSupport::ChartFont::badge);
}

} // namespace

void drawConstellationBackdrop(QPainter& painter, const QSizeF& size)
{
    if (size.isEmpty())
        return;
    const QTransform& t = painter.worldTransform();
    // The canvases only scale and translate: one factor from chart points to device pixels.
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double pixelScale = std::abs(t.m11()) * deviceRatio;
    // One image scale cannot serve a rotated or unevenly scaled painter, so these cases are
    // painted directly and leave the cache alone.
    if (t.isRotating() || std::abs(t.m11() - t.m22()) > 1e-9 || !(pixelScale > 0)) {
        paintBackdrop(painter, size);
        return;
    }
    QList<BackdropEntry>& cache = backdropCache();
    const BackdropEntry* found = nullptr;
    for (qsizetype i = 0; i < cache.size(); ++i) {
        if (cache[i].size == size && cache[i].pixelScale == pixelScale) {
            // The list runs from most to least recently used: a hit moves to the front, and a
            // fifth entry pushes out the last.
            cache.move(i, 0);
            found = &cache.first();
            break;
        }
    }
    if (!found) {
        QImage image(QSize(int(std::ceil(size.width() * pixelScale)), int(std::ceil(size.height() * pixelScale))),
                     QImage::Format_RGB32);
        // Makes the image measure `size` in chart points again. At 800 by 500 with zoom 1.25 and
        // ratio 2, pixelScale is 2.5, and 2000 by 1250 pixels cover 800 by 500 points.
        image.setDevicePixelRatio(pixelScale);
        {
            QPainter imagePainter(&image);
            imagePainter.setRenderHint(QPainter::Antialiasing);
            paintBackdrop(imagePainter, size);
        }
        cache.prepend({size, pixelScale, std::move(image)});
        if (cache.size() > 4)
            cache.removeLast();
        found = &cache.first();
    }
    painter.drawImage(QPointF(0, 0), found->image);
}

void beginChartFrame(QPainter& painter, const QWidget* widget, const ConstellationStarField& field,
                     const ConstellationViewport& viewport, double time, bool animates)
{
    // The scale stays on the painter for the caller's own drawing and must be set before the
    // backdrop, which reads it to choose its image. A widget 1200 wide at zoom 1.5 is 800 chart
    // points wide.
    const double zoom = AppScaledSurface::zoomFactor(widget);
    painter.scale(zoom, zoom);
    drawConstellationBackdrop(painter, QSizeF(widget->width() / zoom, widget->height() / zoom));
    painter.setRenderHint(QPainter::Antialiasing);
    drawStarField(painter, field, viewport, time, animates);
}

void drawStarField(QPainter& painter, const ConstellationStarField& field, const ConstellationViewport& viewport,
                   double time, bool animates)
{
    if (field.specks.isEmpty())
        return;
    const QRectF rect = ConstellationCanvasSupport::speckRect(viewport);
    const double s = viewport.scale;
    const double halfW = viewport.size.width() * 0.5;
    const double halfH = viewport.size.height() * 0.5;
    const QPointF c = viewport.center;
    QColor color = ConstellationPalette::ink();
    painter.setPen(Qt::NoPen);
    for (const ConstellationStarField::Speck& speck : field.specks) {
        if (!ConstellationCanvasSupport::holds(rect, speck.position))
            continue;
        // The floor keeps stars from vanishing when zoomed far out.
        const double r = std::max(s * speck.radius, 0.4);
        // Scene to view: with scale 2, centre (100, 50) and size 800 by 600, a speck at (150, 50)
        // lands at (500, 300).
        const QPointF at(s * (speck.position.x() - c.x()) + halfW, s * (speck.position.y() - c.y()) + halfH);
        color.setAlphaF(float(ConstellationCanvasSupport::speckOpacity(speck, time, animates)));
        painter.setBrush(color);
        painter.drawEllipse(at, r, r);
    }
}

void drawBadge(QPainter& painter, const QString& text, const QPointF& at, const QColor& tint)
{
    // A faded badge shows the capsule through its text, which a picture of the whole badge would not.
    if (painter.opacity() == 1.0) {
        const QRectF rect = ConstellationCanvasSupport::badgeRect(text, QPointF());
        QByteArray key("badge");
        key.append(text.toUtf8());
        appendBytes(key, tint.rgba());
        // Half the diagonal reaches the corners, plus one for the soft edge. At device scale 2 a
        // four-character badge comes to half = 48 and still gets a picture; five characters come
        // to 54 and are painted directly.
        const double extent = std::hypot(rect.width(), rect.height()) / 2.0 + 1.0;
        if (drawSprite(painter, at, extent, key, [&](QPainter& p) { paintBadge(p, text, QPointF(), tint); })) {
            // Leaves the pen and brush as paintBadge() would, so later drawing does not depend on
            // the route taken.
            painter.setBrush(ConstellationPalette::ink());
            painter.setPen(tint);
            return;
        }
    }
    paintBadge(painter, text, at, tint);
}

namespace ConstellationCanvasSupport {

QRectF visibleSceneRect(const ConstellationViewport& viewport)
{
    // Without a usable scale everything counts as visible. A quarter of the largest double keeps
    // the width and the right edge finite.
    if (!(viewport.scale > 0)) {
        const double huge = std::numeric_limits<double>::max() / 4;
        return QRectF(-huge, -huge, 2 * huge, 2 * huge);
    }
    const double w = viewport.size.width() / viewport.scale;
    const double h = viewport.size.height() / viewport.scale;
    return QRectF(viewport.center.x() - w / 2, viewport.center.y() - h / 2, w, h);
}

QRectF speckRect(const ConstellationViewport& viewport)
{
    if (!(viewport.scale > 0))
        return visibleSceneRect(viewport);
    // The margin, in scene units, keeps a speck whose centre is just outside but whose disc
    // reaches in.
    return visibleSceneRect(viewport).adjusted(-8, -8, 8, 8);
}

bool holds(const QRectF& rect, const QPointF& point)
{
    // Left and top edges are in, right and bottom are out, unlike QRectF::contains(), which takes
    // all four.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

double speckOpacity(const ConstellationStarField::Speck& speck, double time, bool animates)
{
    if (!animates || !(speck.period > 0))
        return speck.opacity;
    // One period goes from opacity to glowOpacity and back. With 0.2, 0.8, period 4 and phase 0,
    // time 0 gives 0.2, time 1 gives 0.5 and time 2 gives 0.8.
    const double t = time / speck.period + speck.phase;
    const double f = std::fmod(t, 1.0);
    return speck.opacity + (speck.glowOpacity - speck.opacity) * (1.0 - std::cos(2.0 * M_PI * f)) / 2.0;
}

QRectF badgeRect(const QString& text, const QPointF& at)
{
    // A fixed 7 per UTF-16 unit, with no font measured: "12" is 26 wide.
    const double width = 7.0 * double(text.size()) + 12.0;
    return QRectF(at.x() - width / 2.0, at.y() - 8.0, width, 16.0);
}

void drawGlow(QPainter& painter, const QPointF& at, double radius, const QColor& fill)
{
    if (!(radius > 0))
        return;
    // A glow has no edge, so half a pixel off in size or a quarter off in place goes unseen; most stars then share
    // a few pictures in each colour.
    const double scale = std::abs(painter.worldTransform().m11()) *
                         (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (scale > 0) {
        // Steps of half a device pixel, and at least half a pixel so that a tiny glow keeps a
        // radius. Radius 5.3 at scale 2 becomes 21 / 4 = 5.25.
        const double quantised = std::max(std::round(radius * scale * 2) / (2 * scale), 0.5 / scale);
        QByteArray key("glow");
        appendBytes(key, fill.rgba());
        appendBytes(key, quantised);
        const auto paint = [&](QPainter& p) {
            QRadialGradient glow(QPointF(), quantised);
            glow.setColorAt(0.0, withAlpha(fill, 0.55 * fill.alphaF()));
            glow.setColorAt(0.4, withAlpha(fill, 0.16 * fill.alphaF()));
            glow.setColorAt(1.0, withAlpha(fill, 0.0));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QPointF(), quantised, quantised);
        };
        if (drawSprite(painter, at, quantised, key, paint, 2))
            return;
    }
    // Large enough that a glow on a zoomed-in chart stays smooth; the gradient has no edge to blur.
    constexpr int side = 256;
    static QHash<QRgb, QImage> glows;
    const QRgb key = fill.rgba();
    auto it = glows.constFind(key);
    if (it == glows.constEnd()) {
        // Tested before the insert, so up to 513 colours are held before a clear.
        if (glows.size() > 512)
            glows.clear();
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter imagePainter(&image);
            QRadialGradient glow(QPointF(side / 2.0, side / 2.0), side / 2.0);
            glow.setColorAt(0.0, withAlpha(fill, 0.55 * fill.alphaF()));
            glow.setColorAt(0.4, withAlpha(fill, 0.16 * fill.alphaF()));
            glow.setColorAt(1.0, withAlpha(fill, 0.0));
            imagePainter.setPen(Qt::NoPen);
            imagePainter.setBrush(glow);
            imagePainter.drawEllipse(QRectF(0, 0, side, side));
        }
        it = glows.insert(key, image);
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius), *it);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void strokeRing(QPainter& painter, const QPointF& at, double radius, const QPen& pen)
{
    const double scale = std::abs(painter.worldTransform().m11()) *
                         (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // A cosmetic pen ignores the scale, so the width added to the extent below would not fit it.
    if (!pen.isCosmetic() && radius > 0 && scale > 0) {
        // The radius rounded to an eighth of a device pixel, so that rings of nearly one size share a picture; dashes
        // further round the ring move by up to the rounding times pi.
        const double quantised = std::round(radius * scale * 8) / (8 * scale);
        // Each pen setting that alters the stroke has to be in the key, or rings with different
        // pens would share a picture.
        QByteArray key("ring");
        appendBytes(key, pen.color().rgba());
        appendBytes(key, pen.widthF());
        appendBytes(key, int(pen.style()));
        appendBytes(key, int(pen.capStyle()));
        appendBytes(key, int(pen.joinStyle()));
        appendBytes(key, pen.dashOffset());
        for (const double d : pen.dashPattern())
            appendBytes(key, d);
        appendBytes(key, quantised);
        const auto paint = [&](QPainter& p) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(), quantised, quantised);
        };
        if (drawSprite(painter, at, quantised + pen.widthF(), key, paint)) {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            return;
        }
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

const QFont& font(ChartFont which)
{
    // The order must match ChartFont, whose value is the index. The fonts are made on the first
    // call, so a later change of the application font does not reach them.
    static const QFont fonts[] = {
        [] {
            QFont f = QGuiApplication::font();
            f.setPixelSize(10);
            f.setWeight(QFont::Medium);
            return f;
        }(),
        [] {
            QFont f = QGuiApplication::font();
            f.setPixelSize(9);
            f.setWeight(QFont::Medium);
            return f;
        }(),
        [] {
            QFont f = QGuiApplication::font();
            f.setPixelSize(10);
            f.setWeight(QFont::DemiBold);
            return f;
        }(),
        [] {
            QFont f = QGuiApplication::font();
            f.setPixelSize(9);
            f.setWeight(QFont::Medium);
            return f;
        }(),
        [] {
            QFont f = QGuiApplication::font();
            f.setPixelSize(9);
            f.setWeight(QFont::DemiBold);
            return f;
        }(),
    };
    return fonts[int(which)];
}

// The reference points into the hash and may dangle after the next insert, so use it at once. No
// entry is dropped here, which suits texts that recur.
const QStaticText& TextCache::prepared(const QString& text, ChartFont which)
{
    QHash<QString, QStaticText>& texts = m_texts[int(which)];
    auto it = texts.find(text);
    if (it == texts.end()) {
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared with the font the draw methods set on the painter; another font would force a
        // new layout.
        prepared.prepare(QTransform(), font(which));
        it = texts.insert(text, prepared);
    }
    return *it;
}

void TextCache::drawTopCentred(QPainter& painter, const QString& text, const QPointF& at, ChartFont which)
{
    if (text.isEmpty())
        return;
    const QStaticText& prepared = this->prepared(text, which);
    painter.setFont(font(which));
    // drawStaticText() takes the top left corner, not the baseline: a text 30 wide at (100, 40)
    // starts at (85, 40).
    painter.drawStaticText(QPointF(at.x() - prepared.size().width() / 2.0, at.y()), prepared);
}

void TextCache::drawCentred(QPainter& painter, const QString& text, const QPointF& at, ChartFont which)
{
    if (text.isEmpty())
        return;
    const QStaticText& prepared = this->prepared(text, which);
    painter.setFont(font(which));
    const QSizeF size = prepared.size();
    painter.drawStaticText(QPointF(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0), prepared);
}

} // namespace ConstellationCanvasSupport
