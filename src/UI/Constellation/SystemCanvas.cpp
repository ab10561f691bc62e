/*
 * Paints one project's system: rings for the bands, a central star, the tasks as bodies, and the
 * labels. The frame is drawn from a single input that setInput replaces whole. Before replacing
 * it, setInput compares old and new through changedRegion and asks for a repaint of just the
 * bodies that differ, or of the whole widget when the difference reaches further. paintEvent then
 * skips bodies outside the repainted area. Both steps rely on extent, which has to enclose
 * whatever draw and its helpers paint for a body.
 */
#include "UI/Constellation/SystemCanvas.h"

#include "Constellation/ConstellationLabelText.h"
#include "Constellation/ConstellationTint.h"
#include "Constellation/PerceptualColorMix.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

using ConstellationCanvasSupport::labelLength;
using ConstellationCanvasSupport::withAlpha;

QColor mixed(const QColor& from, const QColor& to, double fraction)
{
    return ViewColors::toQColor(
        PerceptualColorMix::mixed(ViewColors::fromQColor(from), ViewColors::fromQColor(to), fraction));
}

// Clears the brush so that a fill left by earlier drawing does not flood the circle. The pen and
// brush stay changed afterwards, so later drawing sets its own.
void strokeCircle(QPainter& painter, const QPointF& at, double radius, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

// An arc from `startDegrees` to `endDegrees`, angles growing clockwise on screen from +x.
QPainterPath arc(const QPointF& at, double radius, double startDegrees, double endDegrees)
{
    const QRectF rect(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt's angles grow counter-clockwise.
    path.arcMoveTo(rect, -startDegrees);
    // The sweep is negated like the start. For -90 to 0, Qt gets a start of 90 and a sweep of -90,
    // which runs clockwise from the top to the right.
    path.arcTo(rect, -startDegrees, -(endDegrees - startDegrees));
    return path;
}

// A station is a rounded square of side 1.44 r standing on its corner; other kinds are circles of
// radius r. With the corner radius at 0.16 r, the station's tips end about 0.95 r from the centre,
// so it stays within the same circle.
QPainterPath bodyShape(SystemBodyKind kind, const QPointF& c, double r)
{
    QPainterPath path;
    if (kind == SystemBodyKind::station) {
        const double corner = std::max(0.16 * r, 1.0);
        path.addRoundedRect(QRectF(-0.72 * r, -0.72 * r, 1.44 * r, 1.44 * r), corner, corner);
        QTransform turn;
        // The square is built about the origin, and the transform turns it there before moving it
        // to c. With the two calls swapped, the centre itself would swing about the origin.
        turn.translate(c.x(), c.y());
        turn.rotate(45);
        return turn.map(path);
    }
    path.addEllipse(c, r, r);
    return path;
}

} // namespace

SystemCanvas::SystemCanvas(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not clear the background for an opaque widget, so paintEvent has to cover each pixel
    // it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Takes over the scene and requests the smallest repaint that covers the change. The label cache
// is emptied only when the visuals differ and it has outgrown the system: with 36 bodies, beyond 4
// * (36 + 64) = 400 entries.
void SystemCanvas::setInput(SystemCanvasInput input)
{
    // Prepared labels are found by their text, so they serve across changes of the scene; they are let go once
    // far more have piled up than the system shows (a shared hash compares at once).
    if (!(input.visuals == m_input.visuals) && m_texts.size() > 4 * (input.bodies.size() + 64))
        m_texts.clear();
    const double zoom = AppScaledSurface::zoomFactor(this);
    std::optional<QRegion> changed;
    // At another zoom the whole picture moves, so no comparison is made and `changed` stays
    // without a value, which means a full repaint. The comparison needs the old input and so must
    // come before the move below.
    if (zoom == m_zoom)
        changed = changedRegion(m_input, input);
    m_input = std::move(input);
    m_zoom = zoom;
    if (!changed) {
        m_pending = rect();
        update();
        return;
    }
    // An empty region means that both inputs draw alike. The new input is stored all the same, but
    // no repaint is requested.
    if (changed->isEmpty())
        return;
    // View points to pixels, rounded outwards.
    QRegion pixels;
    for (const QRect& area : *changed) {
        // At zoom 1.25, an area from 10 to 20 becomes 12.5 to 25, is rounded out to 12 to 25, and
        // ends as 11 to 26 with the extra pixel on each side.
        const QRectF scaled(area.x() * zoom, area.y() * zoom, area.width() * zoom, area.height() * zoom);
        pixels += scaled.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    pixels &= rect();
    // Added to, not replaced: several inputs may arrive before the next paintEvent, which empties
    // the region.
    m_pending += pixels;
    update(pixels);
}

// Returns the area, in view points, where the two inputs draw differently. No value stands for the
// whole frame and an empty region for no change at all. Bodies are compared pairwise by index, so
// the lists must agree in length and order for a partial repaint.
std::optional<QRegion> SystemCanvas::changedRegion(const SystemCanvasInput& from, const SystemCanvasInput& to) const
{
    // Anything but the bodies, or a frame of another time, paints the whole frame.
    if (from.animates != to.animates || from.time != to.time || !(from.viewport == to.viewport) ||
        from.level != to.level || from.isScanning != to.isScanning || from.projectTint != to.projectTint ||
        from.unsortedTitle != to.unsortedTitle || from.bodies.size() != to.bodies.size() ||
        !(from.model.bands == to.model.bands) || !(from.starField == to.starField) || from.bodies.isEmpty())
        return std::nullopt;
    // Two hashes that share their data are equal without a look inside. If they do not, that
    // proves nothing, and sameMarks compares the entries body by body.
    const bool sameStates = from.states.isSharedWith(to.states);
    const bool sameVisuals = from.visuals.isSharedWith(to.visuals);
    const auto sameEntry = [](const auto& a, const auto& b, qint64 id) {
        const auto x = a.constFind(id);
        const auto y = b.constFind(id);
        // An entry missing on both sides counts as equal; one missing on a single side is a
        // change.
        if (x == a.cend() || y == b.cend())
            return (x == a.cend()) == (y == b.cend());
        return *x == *y;
    };
    // Whether a body is drawn alike from both inputs, but for its own fields.
    const auto sameMarks = [&](qint64 id) {
        // Each side asks whether this body is the selected one, not whether the selection changed.
        // When it moves from task 3 to task 5, just those two bodies differ and are repainted.
        return (from.selectedID == id) == (to.selectedID == id) && (from.focusedID == id) == (to.focusedID == id) &&
               from.signalIDs.contains(id) == to.signalIDs.contains(id) &&
               (sameStates || sameEntry(from.states, to.states, id)) &&
               (sameVisuals || sameEntry(from.visuals, to.visuals, id));
    };
    const bool sameBodies = from.bodies.isSharedWith(to.bodies);
    const LabelBounds bounds = labelBounds();
    QRegion region;
    for (qsizetype i = 0; i < to.bodies.size(); ++i) {
        const SystemBody& a = from.bodies.at(i);
        const SystemBody& b = to.bodies.at(i);
        // Another task at the same index means that the list was reordered or exchanged, so the
        // bodies can no longer be paired.
        if (a.task.id != b.task.id)
            return std::nullopt;
        const qint64 id = b.task.id;
        if ((sameBodies || a == b) && sameMarks(id))
            continue;
        // Both places are needed: the old one to wipe the body from where it was, the new one to
        // show it where it is now.
        region += extent(a, from, bounds).toAlignedRect();
        region += extent(b, to, bounds).toAlignedRect();
    }
    return region;
}

// Gives upper bounds for a character's width and the height of a line in the two label fonts. With
// them extent can size a label from its character count, without laying out the text.
SystemCanvas::LabelBounds SystemCanvas::labelBounds()
{
    using ConstellationCanvasSupport::ChartFont;
    const QFontMetricsF label(ConstellationCanvasSupport::font(ChartFont::label));
    const QFontMetricsF small(ConstellationCanvasSupport::font(ChartFont::small));
    // A character from a fallback font may be wider than any of the font's own.
    return {std::max(label.maxWidth(), 2 * label.height()), std::max(small.maxWidth(), 2 * small.height()),
            label.height(), small.height()};
}

// The rectangle, in view points, that encloses a body with its marks and labels. It may be too
// large but must not be too small, or remains of the old drawing would stay on screen. A mark or
// label made larger in the drawing code needs the same change here.
QRectF SystemCanvas::extent(const SystemBody& body, const SystemCanvasInput& input, const LabelBounds& bounds)
{
    const ConstellationViewport& viewport = input.viewport;
    const double scale = viewport.scale;
    // The same floor as in draw; the two have to agree.
    const double r = std::max(scale * body.radius, 1.5);
    const QPointF c = viewport.viewPoint(body.position);
    // The widest of the pulse, the halo, the progress arc and the selection ring, with their pens.
    const double reach = std::max(2.4 * r, r + 7 * scale) + 3;
    QRectF area(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
    // The labels under the body, as `drawLabels` stacks them.
    const auto visualIt = input.visuals.constFind(body.task.id);
    const qsizetype titleLength =
        // Upper case may lengthen a title.
        visualIt != input.visuals.constEnd() ? visualIt->labelText.size() : 2 * body.task.title.size() + 1;
    const auto stateIt = input.states.constFind(body.task.id);
    // The tick row is counted at 10 points a tick, slightly more than it takes: three ticks span
    // 27 points and are given 30.
    const qsizetype ticks = stateIt != input.states.constEnd() ? stateIt->labelTicks.size() : 0;
    const qsizetype identifierLength = body.task.identifier.toString().size();
    const double width = std::max({10.0 * double(ticks), bounds.smallAdvance * double(identifierLength),
                                   bounds.labelAdvance * double(titleLength)}) +
                         8;
    // Room for the tick row, the identifier and the title, whether or not the body has them all.
    // The area starts 3 points below the body, while the labels start at 5.
    const double height = 7 + std::max(11.0, bounds.smallHeight) + bounds.labelHeight + 8;
    area |= QRectF(c.x() - width / 2, c.y() + r + 3, width, height);
    return area;
}

// Paints from back to front: backdrop, rings, central star, bodies, band labels. A body that
// merely overlaps the repainted area is drawn again too, because the backdrop has just covered
// that part of it.
void SystemCanvas::paintEvent(QPaintEvent* event)
{
    m_pending = QRegion();
    QPainter painter(this);
    beginChartFrame(painter, this, m_input.starField, m_input.viewport, m_input.time, m_input.animates);
    drawBandRings(painter);
    drawCentralStar(painter);
    // Bodies wholly outside what is painted again leave its pixels as they are.
    const QRectF painted = painter.worldTransform().inverted().mapRect(QRectF(event->rect()));
    const bool whole = event->rect().contains(rect());
    // The bounds are left at their defaults for a full frame, since the test in the loop then
    // stops at `whole` and extent is not called.
    const LabelBounds bounds = whole ? LabelBounds() : labelBounds();
    for (const SystemBody& body : m_input.bodies) {
        if (whole || extent(body, m_input, bounds).intersects(painted))
            draw(body, painter);
    }
    // The last body may have left the painter dimmed to 0.3 by the scanner.
    painter.setOpacity(1.0);
    drawBandLabels(painter);
}

// A limit below 1 means that the band has none. Reaching the limit is still within it: with a
// limit of 3, a count of 3 is not over and 4 is.
bool SystemCanvas::isOverLimit(const OrbitBand& band)
{
    return band.limit >= 1 && band.count > band.limit;
}

// A band titled "Doing" with 4 tasks and a limit of 3 reads "DOING · 4/3"; without a limit just
// "DOING".
QString SystemCanvas::bandLabelText(const OrbitBand& band, const QString& unsortedTitle)
{
    const QString title = band.isUnsorted() ? unsortedTitle : band.title;
    if (band.limit >= 1)
        return (title + QStringLiteral(" · ") + QString::number(band.count) + u'/' + QString::number(band.limit))
            .toUpper();
    return title.toUpper();
}

void SystemCanvas::drawBandRings(QPainter& painter) const
{
    const QPointF o = m_input.viewport.viewPoint(QPointF(0, 0));
    // A ring that passes nowhere through the view is left out: stroking a circle far larger than the view costs
    // more than the whole rest of a frame.
    const QSizeF size = m_input.viewport.size;
    // Clamping the centre to the view finds the view's closest point, at distance 0 if the centre
    // is inside. In a view of 800 by 600 with the centre at (-100, 300), `nearest` is 100 and
    // `farthest` about 949, so rings of radius 50 or 1000 are skipped.
    const double nearX = std::clamp(o.x(), 0.0, size.width()) - o.x();
    const double nearY = std::clamp(o.y(), 0.0, size.height()) - o.y();
    const double nearest = std::hypot(nearX, nearY);
    const double farX = std::max(std::abs(o.x()), std::abs(size.width() - o.x()));
    const double farY = std::max(std::abs(o.y()), std::abs(size.height() - o.y()));
    const double farthest = std::hypot(farX, farY);
    for (const OrbitBand& band : m_input.model.bands) {
        const double radius = m_input.viewport.scale * band.radius;
        // The 2 points of slack keep a ring whose centre line lies just outside the view but whose
        // pen still reaches in.
        if (radius + 2 < nearest || radius - 2 > farthest)
            continue;
        const QPen pen = isOverLimit(band) ? QPen(withAlpha(ConstellationPalette::dueSoon(), 0.75), 2)
                                           : QPen(ConstellationPalette::line(), 1);
        strokeCircle(painter, o, radius, pen);
    }
}

void SystemCanvas::drawCentralStar(QPainter& painter)
{
    const QPointF o = m_input.viewport.viewPoint(QPointF(0, 0));
    const double R = 46 * m_input.viewport.scale;
    const double reach = 2.8 * R;
    const QRectF view(QPointF(0, 0), m_input.viewport.size);
    // Out of view, the cached picture is neither drawn nor dropped, so it can serve again when the
    // star returns.
    if (!view.intersects(QRectF(o.x() - reach, o.y() - reach, 2 * reach, 2 * reach)))
        return;
    // Translucent discs cost more than the rest of a frame: the star is painted once for its colour, size and
    // place within a pixel, then copied.
    const double ratio = painter.device()->devicePixelRatioF() * painter.worldTransform().m11();
    // The part of the centre's position below one point belongs to the key. A pan by whole points
    // leaves it unchanged and reuses the picture; a change of scale alters R and paints a new one.
    const QPointF fraction(o.x() - std::floor(o.x()), o.y() - std::floor(o.y()));
    const StarKey key{m_input.projectTint, R, ratio, fraction};
    if (!(key == m_starKey) || m_star.isNull()) {
        // The halo's diameter plus 2 points: one of margin on the near side, the other for the
        // margin and the fraction, which is below 1, on the far side.
        const int side = int(std::ceil(2 * reach + 2));
        QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter star(&image);
        star.setRenderHint(QPainter::Antialiasing);
        // Matches the place where the picture is drawn below: its corner goes to floor(o) - reach
        // - 1, so this centre lands on floor(o) + fraction, which is o.
        const QPointF c(reach + 1 + fraction.x(), reach + 1 + fraction.y());
        const QColor tint = ViewColors::fromVikunjaHex(m_input.projectTint, ConstellationPalette::ink());
        star.setPen(Qt::NoPen);
        star.setBrush(withAlpha(tint, 0.12));
        star.drawEllipse(c, reach, reach);
        star.setBrush(withAlpha(tint, 0.28));
        star.drawEllipse(c, 1.6 * R, 1.6 * R);
        QRadialGradient core(QPointF(c.x() - 0.22 * R, c.y() - 0.22 * R), R);
        core.setColorAt(0.0, mixed(tint, ConstellationPalette::ink(), 0.55));
        core.setColorAt(1.0, tint);
        star.setBrush(core);
        star.drawEllipse(c, R, R);
        // The painter must let go of the image before it is moved into the pixmap.
        star.end();
        m_star = QPixmap::fromImage(std::move(image));
        m_starKey = key;
    }
    painter.drawPixmap(QPointF(std::floor(o.x()) - reach - 1, std::floor(o.y()) - reach - 1), m_star);
}

// Draws one body with its marks, from back to front: pulse, halo, shield arc, shape and shading,
// outline, progress arc, ring, labels. At the overview level just the halo, the shaded shape and
// the ring remain, with labels for a selected or focused body.
void SystemCanvas::draw(const SystemBody& body, QPainter& painter)
{
    using namespace ConstellationPalette;
    const ConstellationViewport& viewport = m_input.viewport;
    // The view is widened by the body's largest box side, so a body whose centre lies just outside
    // still shows the part that reaches in.
    const double m = body.box.largestSide();
    const QRectF grown = ConstellationCanvasSupport::visibleSceneRect(viewport).adjusted(-m, -m, m, m);
    if (viewport.scale > 0 && !grown.contains(body.position))
        return;

    const qint64 id = body.task.id;
    const auto stateIt = m_input.states.constFind(id);
    // Stands in for a body without a state: done and priority come from the task, the other fields
    // keep their defaults.
    BodyState fallback;
    if (stateIt == m_input.states.constEnd()) {
        fallback.settled = body.task.done;
        fallback.priority = body.task.priority;
    }
    const BodyState& state = stateIt != m_input.states.constEnd() ? *stateIt : fallback;
    const bool selected = m_input.selectedID == id;
    const bool focused = m_input.focusedID == id;
    const bool detailed = m_input.level != ConstellationDetailLevel::overview;

    // Set for each body, so one body's dimming does not carry over to the next. The selected body
    // stays bright even when it does not match the scanner.
    painter.setOpacity(m_input.isScanning && !m_input.signalIDs.contains(id) && !selected ? 0.3 : 1.0);

    const double scale = viewport.scale;
    // Zoomed far out, a body keeps a radius of 1.5 points instead of vanishing.
    const double r = std::max(scale * body.radius, 1.5);
    const QPointF c = viewport.viewPoint(body.position);

    if (state.pulse != TaskPulse::none && detailed)
        drawPulse(state.pulse, c, r, painter);

    if (state.settled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(settled(), 0.16));
        painter.drawEllipse(c, 2.2 * r, 2.2 * r);
    }

    if (state.shielded && detailed) {
        QPen pen(withAlpha(ink(), 0.7), 1.5, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt measures dashes in pen widths, hence the division by 1.5: dashes of 3 points and gaps
        // of 4, before the round caps lengthen each dash.
        pen.setDashPattern({3 / 1.5, 4 / 1.5});
        painter.strokePath(arc(c, 1.9 * r, -155, -25), pen);
    }

    const auto visualIt = m_input.visuals.constFind(id);
    const QColor bodyFill = visualIt != m_input.visuals.constEnd() ? visualIt->fill : fill(body, state.settled);
    const QPainterPath shape = bodyShape(body.kind, c, r);
    painter.fillPath(shape, bodyFill);
    // Darkens the shape away from a point up and left of its centre, which makes the flat fill
    // look like a lit ball.
    QRadialGradient shade(QPointF(c.x() - 0.3025 * r, c.y() - 0.3025 * r), 1.2 * r);
    shade.setColorAt(0.05, withAlpha(space(), 0.0));
    shade.setColorAt(0.6, withAlpha(space(), 0.22));
    shade.setColorAt(1.0, withAlpha(space(), 0.55));
    painter.fillPath(shape, shade);

    if (state.priority >= 3 && detailed)
        painter.strokePath(shape, QPen(ink(), 1.75));

    // No arc at exactly 0 or 1. In between it starts at the top and runs clockwise: 0.25 ends at 0
    // degrees, on the right.
    if (state.progress > 0 && state.progress < 1 && detailed) {
        QPen pen(withAlpha(ink(), 0.85), 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(arc(c, r + 5 * scale, -90, state.progress * 360 - 90), pen);
    }

    // Selection and focus share one ring radius, so a body that is both shows the selection ring
    // alone.
    if (selected)
        strokeCircle(painter, c, r + 7 * scale, QPen(ink(), 2));
    else if (focused)
        strokeCircle(painter, c, r + 7 * scale, QPen(withAlpha(ink(), 0.6), 1.5));

    if (detailed || selected || focused)
        drawLabels(body, state, c, r, painter);
}

// Without animation the pulse is one still ring. Otherwise two rings, 0.9 seconds apart, grow from
// radius to 2.4 times radius and fade out over 2.4 seconds.
void SystemCanvas::drawPulse(TaskPulse pulse, const QPointF& at, double radius, QPainter& painter) const
{
    const QColor& color =
        pulse == TaskPulse::overdue ? ConstellationPalette::overdue() : ConstellationPalette::dueSoon();
    if (!m_input.animates) {
        strokeCircle(painter, at, 1.6 * radius, QPen(withAlpha(color, 0.4), 1.5));
        return;
    }
    constexpr double period = 2.4;
    for (const double offset : {0.0, -0.9}) {
        // std::fmod keeps the sign of its first argument, so the delayed ring is negative in the
        // first 0.9 seconds and is shifted up by a period.
        double u = std::fmod(m_input.time + offset, period);
        if (u < 0)
            u += period;
        u /= period;
        // Fast at first, then slowing. At time 1.2 the first ring has u = 0.5 and e = 0.875, so it
        // stands at 2.225 times the radius with an alpha of about 0.07.
        const double e = 1.0 - std::pow(1.0 - u, 3.0);
        strokeCircle(painter, at, radius * (1.0 + 1.4 * e), QPen(withAlpha(color, (1.0 - e) * 0.55), 1.5));
    }
}

// Stacks ticks, identifier and title downwards from 5 points below the body. `y` moves on only for
// a row that is drawn, so the title moves up when one is absent: it starts at 23 points with both,
// at 5 with neither.
void SystemCanvas::drawLabels(const SystemBody& body, const BodyState& state, const QPointF& at, double radius,
                              QPainter& painter)
{
    using namespace ConstellationPalette;
    double y = at.y() + radius + 5;
    const qsizetype n = state.labelTicks.size();
    if (n > 0) {
        const double rowWidth = 7.0 * double(n) + 3.0 * double(n - 1);
        double x = at.x() - rowWidth / 2.0;
        painter.setPen(Qt::NoPen);
        for (const std::optional<QString>& tick : state.labelTicks) {
            // A tick without a colour of its own is still drawn, in the faint ink, so it keeps its
            // place in the row.
            painter.setBrush(tick ? ViewColors::fromVikunjaHex(*tick, ink()) : inkFaint());
            painter.drawRoundedRect(QRectF(x, y, 7, 3), 1.5, 1.5);
            x += 10;
        }
        y += 7;
    }
    if (!body.task.identifier.isEmpty()) {
        painter.setPen(inkFaint());
        m_texts.drawTopCentred(painter, body.task.identifier, QPointF(at.x(), y),
                               ConstellationCanvasSupport::ChartFont::small);
        y += 11;
    }
    const auto visualIt = m_input.visuals.constFind(body.task.id);
    const QString title = visualIt != m_input.visuals.constEnd() ? visualIt->labelText
                                                                 : constellationLabelText(body.task.title, labelLength);
    painter.setPen(m_input.selectedID == body.task.id ? ink() : inkMuted());
    m_texts.drawTopCentred(painter, title, QPointF(at.x(), y), ConstellationCanvasSupport::ChartFont::label);
}

void SystemCanvas::drawBandLabels(QPainter& painter)
{
    if (m_input.level == ConstellationDetailLevel::overview)
        return;
    const QPointF o = m_input.viewport.viewPoint(QPointF(0, 0));
    for (const OrbitBand& band : m_input.model.bands) {
        const QString text = bandLabelText(band, m_input.unsortedTitle);
        const double top = o.y() - m_input.viewport.scale * band.radius;
        // The plate's width is estimated from the character count, not measured: "DOING · 4/3" has
        // 11 characters and gets 75.6 points.
        const double width = double(text.size()) * 5.6 + 14;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ConstellationPalette::space(), 0.85));
        // The plate spans from 17 to 3 points above the ring's top, so the text centred at 10
        // above sits in its middle.
        painter.drawRoundedRect(QRectF(o.x() - width / 2, top - 17, width, 14), 7, 7);
        const bool over = isOverLimit(band);
        painter.setPen(over ? ConstellationPalette::dueSoon() : ConstellationPalette::inkMuted());
        m_texts.drawCentred(painter, text, QPointF(o.x(), top - 10),
                            over ? ConstellationCanvasSupport::ChartFont::bandLabelOverLimit
                                 : ConstellationCanvasSupport::ChartFont::bandLabel);
    }
}

// Picks the colour of a body: the task's own if it has one, else the palette's for its kind. An
// empty text and a lone "#" both count as having none.
QColor SystemCanvas::fill(const SystemBody& body, bool settled)
{
    const QString& hex = body.task.hexColor;
    QColor color;
    if (!hex.isEmpty() && hex != u"#") {
        const std::optional<ConstellationTint::RGB> rgb = ConstellationTint::rgb(hex);
        // A colour that can be parsed is rewritten as six hex digits; one that cannot is passed on
        // as it stands.
        const QString text = rgb ? QString::asprintf("#%02x%02x%02x", rgb->red, rgb->green, rgb->blue) : hex;
        color = ViewColors::fromVikunjaHex(text, ConstellationPalette::ink());
    } else {
        color = ConstellationPalette::bodyFill(body.kind);
    }
    if (settled) {
        // Our neutral grey.
        color = mixed(color, QColor(0x80, 0x80, 0x80), 0.55);
        // Set after the mixing, so the transparency applies to the finished colour.
        color.setAlphaF(0.78f);
    }
    return color;
}

// Prepares fill and label for each task id, so that draw need not work them out in each frame. If
// an id occurs twice, the later body's entry replaces the earlier one.
QHash<qint64, SystemBodyVisual> SystemCanvas::resolveVisuals(const QList<SystemBody>& bodies)
{
    QHash<qint64, SystemBodyVisual> visuals;
    visuals.reserve(bodies.size());
    for (const SystemBody& body : bodies)
        visuals.insert(body.task.id, resolveVisual(body));
    return visuals;
}

// Takes the settled look from task.done, as no state is at hand here. Since draw prefers this fill
// to computing one, it must be resolved again when the task's title, colour or done flag changes.
SystemBodyVisual SystemCanvas::resolveVisual(const SystemBody& body)
{
    return {fill(body, body.task.done), constellationLabelText(body.task.title, labelLength)};
}
