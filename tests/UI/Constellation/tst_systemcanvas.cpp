/*
 * Renders SystemCanvas into images without a visible window and checks pixels, whole frames and
 * the functions that choose fills and label text. The helpers build bodies, bands and a complete
 * SystemCanvasInput; each test changes a few fields, calls setInput and only then takes a picture,
 * because the canvas draws what it was last given. Sample points are worked out from the viewport:
 * a chart point lands at half the canvas size plus its offset from the viewport's centre times the
 * scale. The repaint test also asks the canvas which region a new input has made stale, and
 * compares a patched frame with a fresh one.
 */
#include "Constellation/PerceptualColorMix.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Constellation/SystemCanvas.h"
#include "UI/Style/ViewColors.h"

#include "../UITesting.h"
#include "ChartTesting.h"

#include <QtTest>

#include <cmath>
#include <functional>

using ChartTesting::brightness;
using ChartTesting::distance;

namespace {

// The radius of 10 and the box are relied on by the pixel tests: marks are sampled at distances
// chosen around 10, and bodiesAreCulledByTheirExtent takes the largest box value, 40, as the
// body's reach.
SystemBody body(qint64 id, SystemBodyKind kind, const QString& hex = {}, bool done = false)
{
    SystemBody b;
    b.task = VikunjaTask(id, QStringLiteral("Task %1").arg(id));
    b.task.hexColor = hex;
    b.task.done = done;
    b.kind = kind;
    b.radius = 10;
    b.box = {20, 20, 20, 40};
    return b;
}

// With `unsorted` the bucket stays unset, and that, not the title, is what makes bandLabelText use
// the unsorted title passed to it.
OrbitBand band(qint64 count, qint64 limit, const QString& title = QStringLiteral("Doing"), bool unsorted = false)
{
    OrbitBand b;
    if (!unsorted)
        b.bucket = Bucket();
    b.title = title;
    b.count = count;
    b.limit = limit;
    b.radius = 200;
    return b;
}

// The colour expected for a settled body: a perceptual mix with mid grey at 0.55, then an opacity
// of 0.78. QColor compares its channels exactly, so both numbers must match the canvas's own or
// the greyed rows fail.
QColor greyed(const QColor& color)
{
    QColor mixed = ViewColors::toQColor(PerceptualColorMix::mixed(
        ViewColors::fromQColor(color), ViewColors::fromQColor(QColor(0x80, 0x80, 0x80)), 0.55));
    mixed.setAlphaF(0.78f);
    return mixed;
}

ConstellationViewport viewportAt(double scale, QPointF centre, QSizeF size)
{
    ConstellationViewport v;
    v.scale = scale;
    v.center = centre;
    v.size = size;
    return v;
}

// The view is centred on the chart's origin, so the star sits in the middle of the canvas, at
// (400, 300) for the default size. Selection, focus, scanning and animation keep their defaults
// until a test sets them.
SystemCanvasInput input(const ChartTesting::System& s, double scale, QSizeF size = {800, 600})
{
    SystemCanvasInput in;
    in.model = s.model;
    in.bodies = s.bodies;
    in.states = s.states;
    // Visuals are derived from the bodies once, here. A test that edits a title or the done flag
    // afterwards has to resolve them again, or the input carries the old fill and label.
    in.visuals = SystemCanvas::resolveVisuals(s.bodies);
    in.starField = ConstellationStarField::build(QStringLiteral("system-1"), s.model.bounds, 160);
    in.viewport = viewportAt(scale, QPointF(0, 0), size);
    // The level is taken from the scale given here and does not follow later changes to
    // viewport.scale; tests that change the scale keep this level or set one themselves.
    in.level = ConstellationDetailLevels::forScale(scale);
    in.projectTint = QStringLiteral("ffbe0b");
    in.unsortedTitle = QStringLiteral("Unsorted");
    return in;
}

// A lone body drawn at scale 1 in the middle of a 200 × 200 canvas, with no rings.
QImage lone(SystemBody b, BodyState state, ConstellationDetailLevel level, bool animates = false, double time = 0)
{
    SystemCanvas canvas;
    canvas.resize(200, 200);
    SystemCanvasInput in;
    // The body stands far from the origin and the view is centred on it, so it is drawn at pixel
    // (100, 100) while the star at the chart's origin stays outside the 200 units in view.
    b.position = QPointF(1000, 1000);
    in.bodies = {b};
    in.states = {{b.task.id, state}};
    in.viewport = viewportAt(1.0, QPointF(1000, 1000), QSizeF(200, 200));
    in.level = level;
    in.projectTint = QStringLiteral("ffbe0b");
    in.animates = animates;
    in.time = time;
    canvas.setInput(in);
    return ChartTesting::picture(&canvas);
}

} // namespace

class TestSystemCanvas : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the order of the rule: a colour of the task's own wins, an empty one or a bare
    // # falls back to the kind's, and text that is no colour gives ink rather than the kind's
    // fill. Greying for a settled task comes last, on whichever colour was chosen.
    void fillRule_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QColor>("fill");
        const QColor planet = ConstellationPalette::bodyFill(SystemBodyKind::planet);
        const QColor moon = ConstellationPalette::bodyFill(SystemBodyKind::moon);
        QTest::newRow("own colour") << QStringLiteral("3a86ff") << int(SystemBodyKind::planet) << false
                                    << QColor(0x3a, 0x86, 0xff);
        // Each digit is doubled: f80 becomes ff, 88, 00.
        QTest::newRow("three digits expand")
            << QStringLiteral("#f80") << int(SystemBodyKind::station) << false << QColor(0xff, 0x88, 0x00);
        // A station has no default of its own to expect here: it shares the planet's.
        QTest::newRow("empty: the kind's") << QString() << int(SystemBodyKind::station) << false << planet;
        QTest::newRow("a lone #: the kind's") << QStringLiteral("#") << int(SystemBodyKind::moon) << false << moon;
        QTest::newRow("does not parse: ink")
            << QStringLiteral("zzz") << int(SystemBodyKind::planet) << false << ConstellationPalette::ink();
        QTest::newRow("done with a colour")
            << QStringLiteral("3a86ff") << int(SystemBodyKind::planet) << true << greyed(QColor(0x3a, 0x86, 0xff));
        QTest::newRow("done without") << QString() << int(SystemBodyKind::moon) << true << greyed(moon);
    }
    void fillRule()
    {
        QFETCH(QString, hex);
        QFETCH(int, kind);
        QFETCH(bool, settled);
        QFETCH(QColor, fill);
        // The body's own done flag stays false in every row, so the `settled` argument alone must
        // bring the grey.
        QCOMPARE(SystemCanvas::fill(body(1, SystemBodyKind(kind), hex), settled), fill);
    }

    // resolveVisuals receives no states, so the grey fill expected for task 1 has to come from the
    // task's done flag.
    void visualsAndBandLabels()
    {
        QList<SystemBody> bodies{body(1, SystemBodyKind::planet, QStringLiteral("3a86ff"), true),
                                 body(2, SystemBodyKind::moon)};
        // The spaces and the line break at the ends must be trimmed before the title is cut,
        // otherwise they would use up part of the 24 characters.
        bodies[1].task.title = QStringLiteral("  a title that is longer than twenty-four\n");
        const QHash<qint64, SystemBodyVisual> visuals = SystemCanvas::resolveVisuals(bodies);
        QCOMPARE(visuals[1].fill, greyed(QColor(0x3a, 0x86, 0xff)));
        QCOMPARE(visuals[1].labelText, QStringLiteral("TASK 1"));
        // The 23 characters kept, the last of them a space, and the ellipsis make 24 in all.
        QCOMPARE(visuals[2].labelText, QStringLiteral("A TITLE THAT IS LONGER ") + QChar(0x2026));

        // The count appears only together with a limit; a limit of 0 means there is none, so the
        // next label is the bare title.
        QCOMPARE(SystemCanvas::bandLabelText(band(4, 3), {}), QStringLiteral("DOING · 4/3"));
        QCOMPARE(SystemCanvas::bandLabelText(band(3, 0), {}), QStringLiteral("DOING"));
        QCOMPARE(SystemCanvas::bandLabelText(band(3, 0, {}, true), QStringLiteral("Unsorted")),
                 QStringLiteral("UNSORTED"));
        // Over the limit means strictly more: 4 of 3 is over, 3 of 3 is not, and with a limit of 0
        // no count is.
        QVERIFY(SystemCanvas::isOverLimit(band(4, 3)));
        QVERIFY(!SystemCanvas::isOverLimit(band(3, 3)));
        QVERIFY(!SystemCanvas::isOverLimit(band(4, 0)));
    }

    void ringOverItsLimitIsOrange()
    {
        const ChartTesting::System s = ChartTesting::system();
        // Checked before the bands are indexed below, since bands 1 and 2 are used by position.
        QCOMPARE(s.model.bands.size(), 4);
        const OrbitBand& doing = s.model.bands[1];
        QVERIFY(SystemCanvas::isOverLimit(doing));
        SystemCanvas canvas;
        canvas.resize(800, 600);
        SystemCanvasInput in = input(s, 0.25);
        // Stars and bodies are taken out so that neither can cover the ring pixels sampled below.
        in.starField = {};
        in.bodies.clear();
        canvas.setInput(in);
        const QImage image = ChartTesting::picture(&canvas);
        // Left of the centre, on each ring (no band label there).
        const QColor over = image.pixelColor(qRound(400 - 0.25 * doing.radius), 300);
        // At scale 0.25 a ring of radius r crosses the middle row at 400 - r / 4, so a radius of
        // 200 would be read at column 350.
        const QColor normal = image.pixelColor(qRound(400 - 0.25 * s.model.bands[2].radius), 300);
        // The margins are wide because a thin antialiased line is blended with the background;
        // only the hue is tested: clearly more red than blue over the limit, more blue than red
        // otherwise.
        QVERIFY2(over.red() > 150 && over.red() > over.blue() + 80, qPrintable(over.name()));
        QVERIFY2(normal.blue() > normal.red(), qPrintable(normal.name()));
        UITesting::savePicture(&canvas, QStringLiteral("system-rings"));
    }

    void marksByLevel()
    {
        BodyState state;
        state.priority = 4;
        // Half a turn clockwise from the top covers the right side only: three o'clock is a
        // quarter of the way round and lies on the arc, nine o'clock is three quarters round and
        // does not.
        state.progress = 0.5;
        state.shielded = true;
        const SystemBody b = body(1, SystemBodyKind::station);
        const QImage overview = lone(b, state, ConstellationDetailLevel::overview);
        const QImage context = lone(b, state, ConstellationDetailLevel::context);
        QCOMPARE(lone(b, state, ConstellationDetailLevel::detail), context);
        // The progress arc (radius 15, from the top, clockwise) and the shield (radius 19 over the top) show from
        // context on; a finished task has no arc.
        QVERIFY(brightness(context.pixelColor(115, 100)) > brightness(overview.pixelColor(115, 100)) + 150);
        QVERIFY(brightness(context.pixelColor(85, 100)) < 300); // the arc is half a circle: not on the left
        // Pixel (100, 81) is 19 above the centre, at the top of the shield.
        QVERIFY(brightness(context.pixelColor(100, 81)) > brightness(overview.pixelColor(100, 81)) + 100);
        // The shield is switched off as well, so only the missing arc is judged at the point that
        // was bright at half progress.
        state.progress = 1;
        state.shielded = false;
        QVERIFY(brightness(lone(b, state, ConstellationDetailLevel::detail).pixelColor(115, 100)) < 200);
    }

    void doneHaloAndDiamond()
    {
        BodyState state;
        // The settled state is separate from the task's done flag, and the bodies below set both,
        // as a finished task in a loaded system would have.
        state.settled = true;
        const QImage done = lone(body(1, SystemBodyKind::station, {}, true), state, ConstellationDetailLevel::detail);
        // The halo of radius 22 is green.
        const QColor halo = done.pixelColor(100 + 18, 100);
        // At 18 from the centre the point is clear of the body, which has radius 10, and still
        // inside the halo.
        QVERIFY2(halo.green() > halo.red() + 10, qPrintable(halo.name()));
        // The diamond stands on a corner: where a planet's disc covers the diagonal, it leaves it to the halo.
        const QImage planet = lone(body(1, SystemBodyKind::planet, {}, true), state, ConstellationDetailLevel::detail);
        // A diamond reaching 10 along its axes covers only points whose two offsets add up to 10
        // or less; 7 and 7 make 14, so the halo shows. The tolerance of 2 allows for slight
        // differences in blending.
        QVERIFY(distance(done.pixelColor(100 - 7, 100 - 7), halo) <= 2);
        // For a disc the distance counts: 6 and 6 give about 8.5, which is inside radius 10.
        QVERIFY(planet.pixelColor(100 - 6, 100 - 6) != halo);
        // Nine to the left is within the diamond's corner, which proves that a station is drawn
        // there at all.
        QVERIFY(done.pixelColor(100 - 9, 100) != halo);
    }

    void pulses()
    {
        BodyState state;
        state.pulse = TaskPulse::overdue;
        const SystemBody b = body(1, SystemBodyKind::planet);
        // Steady: one red ring of radius 16.
        const QImage steady = lone(b, state, ConstellationDetailLevel::detail, false, 0);
        // Without animation the time must have no influence, so 0 and 1.3 give the same image.
        QCOMPARE(lone(b, state, ConstellationDetailLevel::detail, false, 1.3), steady);
        const QColor ring = steady.pixelColor(100, 100 - 16);
        QVERIFY2(ring.red() > ring.blue() + 30, qPrintable(ring.name()));
        // Animated: the picture moves with time and repeats every 2.4 seconds.
        const QImage first = lone(b, state, ConstellationDetailLevel::detail, true, 0.3);
        QVERIFY(first != lone(b, state, ConstellationDetailLevel::detail, true, 1.0));
        // The images are compared exactly, so the phase must depend only on the time within the
        // period: 2.7 seconds has to look like 0.3.
        QCOMPARE(lone(b, state, ConstellationDetailLevel::detail, true, 0.3 + 2.4), first);
        // No pulse at the overview.
        QCOMPARE(lone(b, state, ConstellationDetailLevel::overview, true, 0.3),
                 lone(b, BodyState(), ConstellationDetailLevel::overview, true, 0.3));
    }

    void scanningDimsOthersButNotTheRings()
    {
        const ChartTesting::System s = ChartTesting::system();
        SystemCanvas canvas;
        canvas.resize(800, 600);
        SystemCanvasInput in = input(s, 1.0);
        // Only the scale is fitted to the canvas; the centre stays at the origin and the level
        // stays that of scale 1.0.
        in.viewport.scale = in.viewport.fitScale(s.model.bounds);
        in.starField = {};
        canvas.setInput(in);
        const QImage plain = ChartTesting::picture(&canvas);
        in.isScanning = true;
        // Task 4 is the only match, so every other body counts as one to fade.
        in.signalIDs = {4};
        canvas.setInput(in);
        const QImage scanning = ChartTesting::picture(&canvas);
        const auto viewOf = [&](qint64 id) {
            for (const SystemBody& b : s.bodies) {
                if (b.task.id == id)
                    return in.viewport.viewPoint(b.position).toPoint();
            }
            return QPoint();
        };
        // A match keeps its look; a moon (off the rings) that does not match fades.
        QCOMPARE(scanning.pixelColor(viewOf(4)), plain.pixelColor(viewOf(4)));
        // Both colours go into the failure message, because a drop in brightness says little
        // without the two values.
        QVERIFY2(brightness(scanning.pixelColor(viewOf(2))) < brightness(plain.pixelColor(viewOf(2))) - 40,
                 qPrintable(scanning.pixelColor(viewOf(2)).name() + u' ' + plain.pixelColor(viewOf(2)).name()));
        QVERIFY(QRect(0, 0, 800, 600).contains(viewOf(2)));
        // The central star is never dimmed.
        QCOMPARE(scanning.pixelColor(400, 300), plain.pixelColor(400, 300));
    }

    void bodiesAreCulledByTheirExtent()
    {
        SystemBody b = body(1, SystemBodyKind::planet);
        b.task.hexColor = QStringLiteral("ffffff");
        SystemCanvas canvas;
        canvas.resize(200, 200);
        SystemCanvasInput in;
        // The view runs from -100 to 100 in chart units, so the right edge is at x = 100. A body
        // at 139 with an extent of 40 reaches back to 99 and is drawn; one at 141 reaches only 101
        // and is skipped.
        in.viewport = viewportAt(1.0, QPointF(0, 0), QSizeF(200, 200));
        in.level = ConstellationDetailLevel::detail;
        in.projectTint = QStringLiteral("000000");
        // 39 beyond the right edge with an extent of 40: its label still shows; 41 beyond: nothing is drawn.
        b.position = QPointF(139, -50);
        // The disc of radius 10 ends at 129 and cannot be seen, so only a label this wide can
        // reach back over the edge and make the picture differ from the empty one.
        b.task.title = QString(24, u'W');
        in.bodies = {b};
        canvas.setInput(in);
        const QImage near = ChartTesting::picture(&canvas);
        b.position = QPointF(141, -50);
        in.bodies = {b};
        canvas.setInput(in);
        const QImage far = ChartTesting::picture(&canvas);
        in.bodies.clear();
        canvas.setInput(in);
        const QImage empty = ChartTesting::picture(&canvas);
        QCOMPARE(far, empty);
        QVERIFY(near != empty);
    }

    // A change of some bodies paints again only where they were and are, and that gives the frame a whole paint
    // gives; any other change paints the whole frame.
    void partialRepaintMatchesAWholeOne_data()
    {
        QTest::addColumn<QString>("change");
        // True when the pending region's bounding box must be smaller than the canvas, false when
        // it must be the whole of it.
        QTest::addColumn<bool>("partial");
        QTest::newRow("completed") << QStringLiteral("complete") << true;
        QTest::newRow("renamed, longer") << QStringLiteral("rename") << true;
        QTest::newRow("selection moved") << QStringLiteral("select") << true;
        QTest::newRow("focus moved") << QStringLiteral("focus") << true;
        QTest::newRow("scanner marks") << QStringLiteral("signals") << true;
        QTest::newRow("while animating, at the same time") << QStringLiteral("animatedComplete") << true;
        QTest::newRow("a later time") << QStringLiteral("time") << false;
        QTest::newRow("the view moved") << QStringLiteral("pan") << false;
        QTest::newRow("a band's count") << QStringLiteral("band") << false;
    }
    void partialRepaintMatchesAWholeOne()
    {
        QFETCH(QString, change);
        QFETCH(bool, partial);
        const ChartTesting::System s = ChartTesting::system();
        SystemCanvasInput in = input(s, 1.3);
        for (const SystemBody& b : s.bodies) {
            // Places body 5, which most of the changes touch, 60 right and 40 below the centre: at
            // scale 1.3 that is pixel (478, 352), well inside the canvas.
            if (b.task.id == 5)
                in.viewport.center = b.position - QPointF(60, 40);
        }
        in.level = ConstellationDetailLevel::detail;
        // The selection, focus and scanner marks start on bodies other than those they move to, so
        // both the old and the new place must be painted again.
        in.selectedID = 4;
        in.focusedID = 6;
        in.isScanning = true;
        in.signalIDs = {1, 4};
        // A change of time matters only while animating, so the row for a later time needs
        // animation on; in the animated completion the time stays at 0.7.
        in.animates = change.startsWith(u"animated") || change == u"time";
        in.time = 0.7;
        SystemCanvas canvas;
        canvas.resize(800, 600);
        canvas.setInput(in);
        // The pixmap plays the part of the screen. It starts without defined contents, so the
        // first render must fill all of it before a partial one can be laid over it.
        QPixmap shown(canvas.size());
        canvas.render(&shown);

        // A moon can be held inside its planet as well as in the list itself, so every copy with
        // the id is changed to keep the input consistent.
        const auto edit = [&in](qint64 id, const std::function<void(SystemBody&)>& apply) {
            for (SystemBody& b : in.bodies) {
                if (b.task.id == id)
                    apply(b);
                for (SystemBody& moon : b.moons) {
                    if (moon.task.id == id)
                        apply(moon);
                }
            }
        };
        if (change == u"complete" || change == u"animatedComplete") {
            edit(5, [](SystemBody& b) { b.task.done = true; });
            // Done flag, state and visuals are separate parts of the input, and a completion has
            // to change all three.
            in.states[5].settled = true;
            in.states[5].pulse = TaskPulse::none;
            in.visuals = SystemCanvas::resolveVisuals(in.bodies);
        } else if (change == u"rename") {
            edit(5, [](SystemBody& b) { b.task.title = QStringLiteral("A much longer title than before, cut"); });
            in.visuals = SystemCanvas::resolveVisuals(in.bodies);
        } else if (change == u"select") {
            in.selectedID = 5;
        } else if (change == u"focus") {
            in.focusedID = 2;
        } else if (change == u"signals") {
            // Task 1 stays a match, 4 loses its mark and 5 gains one.
            in.signalIDs = {1, 5};
        } else if (change == u"time") {
            in.time = 1.1;
        } else if (change == u"pan") {
            in.viewport.center += QPointF(3, 0);
        } else if (change == u"band") {
            ++in.model.bands[0].count;
        }
        canvas.setInput(in);
        const QRegion region = canvas.pendingRegion();
        QCOMPARE(region.boundingRect() != canvas.rect(), partial);
        // This must hold before the render below: QWidget::render takes an empty region to mean
        // the whole widget, which would hide a change that was missed.
        QVERIFY(!region.isEmpty());
        // The region's corner lands on the offset.
        canvas.render(&shown, region.boundingRect().topLeft(), region);

        // A new canvas has no earlier frame to build on, so it gives the reference picture for the
        // same input.
        SystemCanvas whole;
        whole.resize(800, 600);
        whole.setInput(in);
        QCOMPARE(shown.toImage(), ChartTesting::picture(&whole));
    }

    void pictures()
    {
        const ChartTesting::System s = ChartTesting::system();
        SystemCanvas canvas;
        canvas.resize(800, 600);
        SystemCanvasInput in = input(s, 1.0);
        in.viewport.scale = in.viewport.fitScale(s.model.bounds);
        // Centres on the middle of the bounds rather than on the star, as the two need not
        // coincide.
        in.viewport.center =
            QPointF((s.model.bounds.minX + s.model.bounds.maxX) / 2, (s.model.bounds.minY + s.model.bounds.maxY) / 2);
        in.level = ConstellationDetailLevel::overview;
        in.selectedID = 4;
        in.focusedID = 6;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("system-overview"));
        in.level = ConstellationDetailLevel::detail;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("system-detail-fitted"));
        in.viewport.scale = 1.3;
        for (const SystemBody& b : s.bodies) {
            if (b.task.id == 5)
                in.viewport.center = b.position - QPointF(60, 40);
        }
        // The same input is carried from picture to picture, so selection and focus stay on to the
        // end. The times 0.2 and 1.1 are two phases within one pulse period of 2.4 seconds.
        in.animates = true;
        in.time = 0.2;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("system-pulses-at-0.2s"));
        in.time = 1.1;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("system-pulses-at-1.1s"));
        in.isScanning = true;
        in.signalIDs = {1, 4};
        // Turned off so that the scanning picture shows steady pulses, whatever time is left in
        // the input.
        in.animates = false;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("system-scanning"));
    }
};

QTEST_MAIN(TestSystemCanvas)
#include "tst_systemcanvas.moc"
