/*
 * Paints the star chart of all projects and finds the star under a point. The static functions
 * turn a GalaxyModel into link segments, fills, rims and label texts. setInput stores such
 * prepared values with the viewport and asks for a repaint, and paintEvent draws the frame, then
 * the links, then the stars, so that the discs cover the line ends. Positions stay in scene
 * coordinates until painting, where the viewport maps them to the widget; the hit test works in
 * scene coordinates too.
 */
#include "UI/Constellation/GalaxyCanvas.h"

#include "Constellation/ConstellationLabelText.h"
#include "Constellation/ConstellationTint.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Style/ViewColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

using ConstellationCanvasSupport::labelLength;
using ConstellationCanvasSupport::withAlpha;

QPen dashedPen(const QColor& color, double width, double dash, double gap, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(color, width, Qt::CustomDashLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({dash / width, gap / width});
    return pen;
}

// The disc's shading: darker towards its edge, least at its upper left.
QRadialGradient shading(const QPointF& c, double r)
{
    // The gradient's centre sits about 0.39 r from the disc's centre, so the upper left edge is
    // reached at 0.61 r, with an alpha near 0.24. The lower right edge lies beyond the gradient's
    // radius and keeps the last stop, 0.5.
    QRadialGradient shade(QPointF(c.x() - 0.275 * r, c.y() - 0.275 * r), r);
    shade.setColorAt(0.05, withAlpha(ConstellationPalette::space(), 0.0));
    shade.setColorAt(0.55, withAlpha(ConstellationPalette::space(), 0.2));
    shade.setColorAt(1.0, withAlpha(ConstellationPalette::space(), 0.5));
    return shade;
}

// The pictures are shared by all callers and keyed by the fill with its alpha, so a colour is
// shaded once and then only scaled to 2 r.
void drawSmallDisc(QPainter& painter, const QPointF& c, double r, const QColor& fill)
{
    constexpr int side = 32;
    static QHash<QRgb, QImage> discs;
    const QRgb key = fill.rgba();
    auto it = discs.constFind(key);
    if (it == discs.constEnd()) {
        // Clearing comes before the insert, so the iterator taken from the insert stays valid. The
        // cache holds at most 513 pictures of 4 KB each, about 2 MB.
        if (discs.size() > 512)
            discs.clear();
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without this the corners around the disc would show
        // them.
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is copied into the hash.
            QPainter imagePainter(&image);
            imagePainter.setRenderHint(QPainter::Antialiasing);
            imagePainter.setPen(Qt::NoPen);
            const QPointF middle(side / 2.0, side / 2.0);
            imagePainter.setBrush(fill);
            imagePainter.drawEllipse(middle, side / 2.0, side / 2.0);
            imagePainter.setBrush(shading(middle, side / 2.0));
            imagePainter.drawEllipse(middle, side / 2.0, side / 2.0);
        }
        it = discs.insert(key, image);
    }
    // The hint is put back afterwards because the caller goes on drawing with the same painter.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), *it);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace

GalaxyCanvas::GalaxyCanvas(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not erase the widget before paintEvent, so each frame has to cover the whole area
    // being painted itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GalaxyCanvas::setInput(GalaxyCanvasInput input)
{
    // Prepared labels stay while the labels do (a shared hash compares at once).
    if (!(input.visuals == m_input.visuals))
        m_texts.clear();
    // The comparison above needs the previous visuals, so the input is replaced only after it.
    m_input = std::move(input);
    update();
}

void GalaxyCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginChartFrame(painter, this, m_input.starField, m_input.viewport, m_input.time, m_input.animates);
    drawLinks(painter);
    drawStars(painter);
}

void GalaxyCanvas::drawLinks(QPainter& painter) const
{
    if (m_input.links.isEmpty())
        return;
    QRectF grown = ConstellationCanvasSupport::visibleSceneRect(m_input.viewport);
    // The margin is in scene units: at scale 0.5 it reaches 200 units of the view. A link is drawn
    // when either end lies inside.
    if (m_input.viewport.scale > 0)
        grown.adjust(-400, -400, 400, 400);
    QPainterPath path;
    for (const GalaxyLinkSegment& segment : m_input.links) {
        if (!grown.contains(segment.from) && !grown.contains(segment.to))
            continue;
        path.moveTo(m_input.viewport.viewPoint(segment.from));
        path.lineTo(m_input.viewport.viewPoint(segment.to));
    }
    painter.strokePath(path, QPen(ConstellationPalette::line(), 1));
}

void GalaxyCanvas::drawStars(QPainter& painter)
{
    const QRectF visible = ConstellationCanvasSupport::visibleSceneRect(m_input.viewport);
    for (const GalaxyStar& star : m_input.model.stars) {
        // The largest side serves as half the square's side, so a box of 100 is tested as a square
        // of 200, leaving room for what is drawn around the disc.
        const double m = star.box.largestSide();
        const QRectF square(star.position.x() - m, star.position.y() - m, 2 * m, 2 * m);
        if (!square.intersects(visible))
            continue;
        draw(star, painter);
    }
    // draw leaves the painter at the last star's opacity.
    painter.setOpacity(1.0);
}

// Layers go from the glow up to the label, each over the one before. A star without a prepared
// visual still gets its fill and label, worked out here, but no rim.
void GalaxyCanvas::draw(const GalaxyStar& star, QPainter& painter)
{
    using namespace ConstellationPalette;
    const qint64 id = star.project.id;
    const double scale = m_input.viewport.scale;
    const auto visualIt = m_input.visuals.constFind(id);
    const bool hasVisual = visualIt != m_input.visuals.constEnd();
    const QColor fill = hasVisual ? visualIt->fill : ViewColors::fromVikunjaHex(star.tint, ink());
    const int signal = m_input.signalCounts.value(id, 0);
    const bool selected = m_input.selectedID == id;
    const bool focused = m_input.focusedID == id;

    double opacity = 1.0;
    // Selection exempts a star from the scan's dimming but not from the archive's. An archived
    // star without signal is drawn at 0.3 * 0.55 = 0.165 during a scan.
    if (m_input.isScanning && signal == 0 && !selected)
        opacity = 0.3;
    if (star.project.isArchived)
        opacity *= 0.55;
    painter.setOpacity(opacity);

    // The floor keeps a star visible when zoomed far out.
    const double r = std::max(scale * star.radius, 1.0);
    const QPointF c = m_input.viewport.viewPoint(star.position);

    ConstellationCanvasSupport::drawGlow(painter, c, 3.2 * r, fill);

    if (star.project.isArchived)
        ConstellationCanvasSupport::strokeRing(painter, c, r + 5 * scale, dashedPen(line(), 1, 2, 4));

    // A small disc is drawn from a picture of the shaded disc, as the glow is: the same look at a fraction of the
    // cost when a thousand stars are in view.
    const double devicePixels = r * std::abs(painter.worldTransform().m11());
    if (devicePixels <= 6.0) {
        drawSmallDisc(painter, c, r, fill);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(c, r, r);
        painter.setBrush(shading(c, r));
        painter.drawEllipse(c, r, r);
    }

    // The first ring, in the space colour, parts the fill from the coloured rim. At scale 1 it
    // spans r + 0.6 to r + 2.2, and the rim drawn over it r + 1.975 to r + 3.225.
    if (hasVisual && visualIt->rim) {
        ConstellationCanvasSupport::strokeRing(painter, c, r + 1.4 * scale, QPen(space(), 1.6));
        ConstellationCanvasSupport::strokeRing(painter, c, r + 2.6 * scale, QPen(*visualIt->rim, 1.25));
    }

    // The beacon sits just outside the disc's upper left edge, 1.13 r from its centre. Its size
    // stops shrinking at 3.5, once r falls below about 8.3.
    if (star.project.isFavorite && m_input.level != ConstellationDetailLevel::overview)
        drawBeacon(painter, QPointF(c.x() - 0.8 * r, c.y() - 0.8 * r), std::max(0.42 * r, 3.5));

    if (signal >= 1) {
        ConstellationCanvasSupport::strokeRing(painter, c, r + 9 * scale, dashedPen(ink(), 1.25, 3, 5));
        drawBadge(painter, badgeText(signal), QPointF(c.x() + 0.4 * r, c.y() - r - 18), space());
    }

    // Only one of the two rings is drawn, as they share a radius; selection wins over focus.
    if (selected)
        ConstellationCanvasSupport::strokeRing(painter, c, r + 6 * scale, QPen(ink(), 2));
    else if (focused)
        ConstellationCanvasSupport::strokeRing(painter, c, r + 6 * scale, QPen(withAlpha(ink(), 0.6), 1.5));

    // At overview level only stars with a signal, the selection or the focus are labelled. The
    // label's gap of 8 does not scale with the zoom.
    if (signal > 0 || m_input.level != ConstellationDetailLevel::overview || selected || focused) {
        const QString text = hasVisual ? visualIt->labelText : constellationLabelText(star.project.title, labelLength);
        painter.setPen(signal > 0 || selected || focused ? ink() : inkMuted());
        m_texts.drawTopCentred(painter, text, QPointF(c.x(), c.y() + r + 8),
                               ConstellationCanvasSupport::ChartFont::label);
    }
}

// Draws a four-pointed star with its tips at distance s from p. The control points lie close to
// the centre, so each side bends inwards: its middle is 0.38 s out on both axes, where a straight
// side would be at 0.5 s.
void drawBeacon(QPainter& painter, const QPointF& p, double s)
{
    const double k = 0.26 * s;
    QPainterPath path;
    path.moveTo(p.x(), p.y() - s);
    path.quadTo(p.x() + k, p.y() - k, p.x() + s, p.y());
    path.quadTo(p.x() + k, p.y() + k, p.x(), p.y() + s);
    path.quadTo(p.x() - k, p.y() + k, p.x() - s, p.y());
    path.quadTo(p.x() - k, p.y() - k, p.x(), p.y() - s);
    path.closeSubpath();
    painter.fillPath(path, ConstellationPalette::ink());
}

QString GalaxyCanvas::badgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

// A star with an inherited colour always gets a rim, made from that colour. Any other star gets
// one from its own tint, and only if the tint's contrast with the background is below 3 or cannot
// be worked out. Stars missing from the result have no rim.
QHash<qint64, QString> GalaxyCanvas::rimTints(const GalaxyModel& model)
{
    const QString background = ConstellationTint::spaceBackground.toString();
    QHash<qint64, QString> rims;
    // Background and ratio are the same for all stars, so the source colour alone identifies a
    // tint and each is computed once.
    QHash<QString, QString> byKey;
    for (const GalaxyStar& star : model.stars) {
        QString key;
        if (star.inheritedFrom) {
            key = *star.inheritedFrom;
        } else {
            key = star.tint;
            const std::optional<double> contrast = ConstellationTint::contrastRatio(star.tint, background);
            if (contrast && *contrast >= 3.0)
                continue;
        }
        auto it = byKey.constFind(key);
        if (it == byKey.constEnd())
            it = byKey.insert(key, ConstellationTint::structuralTint(key, background, 3.0));
        rims.insert(star.project.id, *it);
    }
    return rims;
}

// Does the colour parsing and label shortening once per model rather than on each paint. Every
// star gets an entry; its rim stays unset unless rimTints names one.
QHash<qint64, GalaxyStarVisual> GalaxyCanvas::resolveVisuals(const GalaxyModel& model)
{
    const QHash<qint64, QString> rims = rimTints(model);
    const QColor& ink = ConstellationPalette::ink();
    QHash<qint64, GalaxyStarVisual> visuals;
    visuals.reserve(model.stars.size());
    for (const GalaxyStar& star : model.stars) {
        GalaxyStarVisual visual;
        visual.fill = ViewColors::fromVikunjaHex(star.tint, ink);
        const auto rim = rims.constFind(star.project.id);
        if (rim != rims.constEnd())
            visual.rim = ViewColors::fromVikunjaHex(*rim, ink);
        visual.labelText = constellationLabelText(star.project.title, labelLength);
        visuals.insert(star.project.id, visual);
    }
    return visuals;
}

// Links with an end that has no star in the model are dropped, so the result can be shorter than
// the model's links.
QList<GalaxyLinkSegment> GalaxyCanvas::linkSegments(const GalaxyModel& model)
{
    const QHash<qint64, GalaxyStar> stars = model.starsByID();
    QList<GalaxyLinkSegment> segments;
    segments.reserve(model.links.size());
    for (const GalaxyLink& link : model.links) {
        const auto from = stars.constFind(link.fromID);
        const auto to = stars.constFind(link.toID);
        if (from != stars.constEnd() && to != stars.constEnd())
            segments.append({from->position, to->position});
    }
    return segments;
}

std::optional<GalaxyStar> GalaxyCanvas::star(const QPointF& at, const GalaxyModel& model, double scale)
{
    // The reach around a disc is 14 units of the view: 7 scene units at scale 2, 28 at 0.5. The
    // lower bound on the scale caps it at 280 and avoids dividing by zero.
    const double tolerance = 14.0 / std::max(scale, 0.05);
    const GalaxyStar* best = nullptr;
    double bestDistance = 0.0;
    for (const GalaxyStar& star : model.stars) {
        const double d = std::hypot(at.x() - star.position.x(), at.y() - star.position.y());
        if (d > tolerance + star.radius)
            continue;
        // Distances are measured to the centres, whatever the radii; on a tie the earlier star in
        // the model wins.
        if (!best || d < bestDistance) {
            best = &star;
            bestDistance = d;
        }
    }
    if (!best)
        return std::nullopt;
    // Returns a copy, so the result does not depend on the model staying alive.
    return *best;
}
