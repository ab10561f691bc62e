/*
 * Checks the colours and drawing code of the constellation chart by rendering into off-screen
 * images and reading pixels back, or by calling the geometry and opacity functions directly. Small
 * helpers build specks, viewports and pictures with known numbers, and the expected values in the
 * test tables are worked out from those. For rings, glows and badges one helper draws the same
 * mark by two routes, and a second helper measures how far the two pictures differ. Each test
 * makes its own images and painters, so the tests can run in any order.
 */
#include "UI/Constellation/ConstellationCanvasSupport.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Style/ViewColors.h"

#include "ChartTesting.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QtTest>

#include <cmath>

using ChartTesting::distance;

namespace {

// The expected opacities further down rest on these values: 0.4 at rest, 0.9 at full glow, hence
// 0.65 midway. Changing them here means changing the opacity table too. The default period of 0
// gives a steady speck.
ConstellationStarField::Speck speck(QPointF at, double period = 0, double phase = 0)
{
    ConstellationStarField::Speck s;
    s.position = at;
    s.radius = 2.0;
    s.opacity = 0.4;
    s.glowOpacity = 0.9;
    s.period = period;
    s.phase = phase;
    return s;
}

// The centre is the chart point shown in the middle of the view. With scale 1, centre (0, 0) and
// size 100 × 80, the visible x runs from -50 to 50 and y from -40 to 40.
ConstellationViewport viewport(double scale, QPointF centre, QSizeF size)
{
    ConstellationViewport v;
    v.scale = scale;
    v.center = centre;
    v.size = size;
    return v;
}

// The two rings share one branch in `markImage` and differ by their pen. A badge takes its extent
// from its text, so the size given with it goes unused.
enum class Mark { dashedRing, solidRing, glow, badge };

// One mark on black at the painter's zoom and opacity, through the support functions (`cached`) or painted directly.
QImage markImage(Mark mark, QPointF at, double size, double zoom, double opacity, bool cached)
{
    QImage image(QSize(80, 80), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Position and size are given before zoom: a mark at (18.3, 20.7) with zoom 2 lands on pixel
    // (36.6, 41.4). Marks must stay small enough for the 80 × 80 picture, whose size does not grow
    // with the zoom.
    painter.scale(zoom, zoom);
    painter.setOpacity(opacity);
    QPen dashed(ConstellationPalette::ink(), 1.25, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dash patterns in pen widths, so the lengths are divided by 1.25: 2.4 widths of
    // 1.25 make a dash of 3, and 4 widths make a gap of 5.
    dashed.setDashPattern({3 / 1.25, 5 / 1.25});
    const QPen pen = mark == Mark::dashedRing ? dashed : QPen(QColor(80, 160, 255), 1.25);
    const QColor fill(230, 60, 120);
    switch (mark) {
    case Mark::dashedRing:
    case Mark::solidRing:
        if (cached) {
            ConstellationCanvasSupport::strokeRing(painter, at, size, pen);
        } else {
            painter.setPen(pen);
            painter.drawEllipse(at, size, size);
        }
        break;
    case Mark::glow:
        if (cached) {
            ConstellationCanvasSupport::drawGlow(painter, at, size, fill);
        } else {
            QRadialGradient glow(at, size);
            // The cut to an integer gives alpha 140 here (0.55 × 255 = 140.25) and 40 at the next
            // stop (40.8). A change to the stops of the kept glow has to be repeated here, or the
            // comparison drifts.
            glow.setColorAt(0.0, QColor(fill.red(), fill.green(), fill.blue(), int(0.55 * 255)));
            glow.setColorAt(0.4, QColor(fill.red(), fill.green(), fill.blue(), int(0.16 * 255)));
            glow.setColorAt(1.0, QColor(fill.red(), fill.green(), fill.blue(), 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(at, size, size);
        }
        break;
    case Mark::badge:
        // Turned by a hair the badge is painted, not copied.
        if (!cached)
            painter.rotate(0.0001);
        // The turn for the painted variant is in degrees about the origin. Across the whole
        // picture it shifts a point by less than a thousandth of a pixel, so it selects the other
        // route without moving the badge visibly.
        drawBadge(painter, QStringLiteral("7"), at, ConstellationPalette::space());
        break;
    }
    return image;
}

// The mean and the largest difference of any channel between two pictures of one size.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size, because the loops run over `a` and read `b` at the
    // same place. For 80 × 80 there are 19,200 channel values: a single pixel off by 96 in red,
    // green and blue adds 288, so the mean is 0.015 while the largest is 96. That is why both
    // numbers are returned.
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            for (const int d : {p.red() - q.red(), p.green() - q.green(), p.blue() - q.blue()}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return {sum / (3.0 * a.width() * a.height()), largest};
}

// The image is not filled first, so a repeatable result depends on the backdrop covering every
// pixel.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawConstellationBackdrop(painter, QSizeF(size));
    return image;
}

} // namespace

// The chart's palette and the drawing both canvases share.
class TestChartDrawingSupport : public QObject
{
    Q_OBJECT

private slots:
    void paletteValuesAndOpacities()
    {
        // Read before `ink` ever was: still ink at 0.62.
        const QColor muted = ConstellationPalette::inkMuted();
        // `rgb()` leaves the alpha out, so colour and opacity are checked apart. The tolerance of
        // 1e-4 absorbs float rounding but not an alpha rounded to 8 bits: 0.62 would become
        // 158/255 = 0.6196, which is off by about 0.0004.
        QCOMPARE(muted.rgb(), QColor(232, 237, 255).rgb());
        QVERIFY(std::abs(muted.alphaF() - 0.62) < 1e-4);
        QCOMPARE(ConstellationPalette::inkFaint().rgb(), QColor(232, 237, 255).rgb());
        QVERIFY(std::abs(ConstellationPalette::inkFaint().alphaF() - 0.28) < 1e-4);
        QCOMPARE(ConstellationPalette::ink(), QColor(232, 237, 255));
        QCOMPARE(ConstellationPalette::space(), QColor(11, 16, 38));
        QCOMPARE(ConstellationPalette::nebula(), QColor(20, 27, 60));
        QCOMPARE(ConstellationPalette::line().rgb(), QColor(140, 160, 220).rgb());
        QVERIFY(std::abs(ConstellationPalette::line().alphaF() - 0.25) < 1e-4);
        // The three status colours must equal the shared view colours, so the chart follows when
        // those change.
        QCOMPARE(ConstellationPalette::settled(), ViewColors::green());
        QCOMPARE(ConstellationPalette::overdue(), ViewColors::red());
        QCOMPARE(ConstellationPalette::dueSoon(), ViewColors::orange());
    }

    void bodyFills()
    {
        const QColor planet = ConstellationPalette::bodyFill(SystemBodyKind::planet);
        const QColor station = ConstellationPalette::bodyFill(SystemBodyKind::station);
        const QColor moon = ConstellationPalette::bodyFill(SystemBodyKind::moon);
        QCOMPARE(planet, station);
        // The literal is a float because `alphaF()` returns one in Qt 6 and `QCOMPARE` wants both
        // sides of the same type. Planet and moon differ in how far they are mixed towards ink,
        // not in transparency.
        QCOMPARE(planet.alphaF(), 1.0f);
        QVERIFY(ChartTesting::brightness(moon) > ChartTesting::brightness(planet));
        // Between space and ink, by the OKLab mix (values worked out apart from the code).
        QVERIFY(ChartTesting::brightness(planet) > ChartTesting::brightness(ConstellationPalette::space()));
        QVERIFY(distance(planet, QColor(84, 91, 113)) <= 1);
        QVERIFY(distance(moon, QColor(124, 131, 152)) <= 1);
    }

    void backdrop()
    {
        // The leading `::` is needed: inside the class the plain name means this test slot, not
        // the helper.
        const QImage image = ::backdrop(QSize(1000, 800));
        // The first nebula's centre is lighter than space; the corners darker through the vignette.
        const QColor glow = image.pixelColor(240, 160);
        // Pixel (240, 160) is (0.24 w, 0.20 h). The expected colour stays slightly short of the
        // full nebula colour (20, 27, 60).
        QVERIFY(distance(glow, QColor(19, 26, 57)) <= 3);
        const QColor corner = image.pixelColor(999, 0);
        QVERIFY(ChartTesting::brightness(corner) < ChartTesting::brightness(ConstellationPalette::space()) + 6);
        QVERIFY(ChartTesting::brightness(corner) < ChartTesting::brightness(glow));
        // The second glow at (0.78 w, 0.76 h).
        QVERIFY(distance(image.pixelColor(780, 608), glow) <= 3);
        // The cached picture is the one painted directly.
        QImage direct(QSize(1000, 800), QImage::Format_RGB32);
        {
            // The inner scope ends the painter before the pixels are read. Both ways of drawing
            // may differ by 2 through rounding, whereas a second drawing by the same way, checked
            // last, must match exactly.
            QPainter painter(&direct);
            painter.rotate(0.0001); // not a plain scale: painted, not cached
            drawConstellationBackdrop(painter, QSizeF(1000, 800));
        }
        QVERIFY(distance(direct.pixelColor(500, 400), image.pixelColor(500, 400)) <= 2);
        QVERIFY(distance(::backdrop(QSize(1000, 800)).pixelColor(10, 10), image.pixelColor(10, 10)) == 0);
    }

    // The expected opacity is 0.4 at whole periods, 0.9 at half periods and 0.65 at a quarter.
    // Phase counts in periods, so 0.5 of a period of 4 acts like 2 units of time. Time -2 is half
    // a period back and glows as well. A period of 0 must give the resting opacity rather than
    // divide by it.
    void speckOpacityOverAPeriod_data()
    {
        QTest::addColumn<double>("period");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("animates");
        QTest::addColumn<double>("opacity");
        QTest::newRow("start of the period") << 4.0 << 0.0 << 0.0 << true << 0.4;
        QTest::newRow("half-way glows") << 4.0 << 0.0 << 2.0 << true << 0.9;
        QTest::newRow("a full period later") << 4.0 << 0.0 << 4.0 << true << 0.4;
        QTest::newRow("a quarter") << 4.0 << 0.0 << 1.0 << true << 0.65;
        QTest::newRow("phase moves the wave") << 4.0 << 0.5 << 0.0 << true << 0.9;
        QTest::newRow("negative time") << 4.0 << 0.0 << -2.0 << true << 0.9;
        QTest::newRow("period 0 is steady") << 0.0 << 0.3 << 2.0 << true << 0.4;
        QTest::newRow("still when not animating") << 4.0 << 0.0 << 2.0 << false << 0.4;
    }
    void speckOpacityOverAPeriod()
    {
        QFETCH(double, period);
        QFETCH(double, phase);
        QFETCH(double, time);
        QFETCH(bool, animates);
        QFETCH(double, opacity);
        QVERIFY(std::abs(ConstellationCanvasSupport::speckOpacity(speck({}, period, phase), time, animates) - opacity) <
                1e-12);
    }

    void speckCullingEdges_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("drawn");
        // View 100 × 80 at scale 1 about (0, 0): visible x in [-50, 50), grown by 8.
        QTest::newRow("left edge") << QPointF(-58, 0) << true;
        QTest::newRow("top edge") << QPointF(0, -48) << true;
        // The bounds are half-open: 50 + 8 = 58 is already outside on the right, while -58 on the
        // left is inside. Vertically the same holds for 40 + 8 = 48, with the top included and the
        // bottom not.
        QTest::newRow("right edge") << QPointF(58, 0) << false;
        QTest::newRow("bottom edge") << QPointF(0, 48) << false;
        QTest::newRow("just inside the right edge") << QPointF(57.999, 0) << true;
        QTest::newRow("beyond the left edge") << QPointF(-58.001, 0) << false;
    }
    void speckCullingEdges()
    {
        QFETCH(QPointF, at);
        QFETCH(bool, drawn);
        const ConstellationViewport v = viewport(1.0, {}, QSizeF(100, 80));
        QCOMPARE(ConstellationCanvasSupport::holds(ConstellationCanvasSupport::speckRect(v), at), drawn);
        // A scale of 0 culls nothing and never divides.
        QVERIFY(
            ConstellationCanvasSupport::holds(ConstellationCanvasSupport::speckRect(viewport(0, {}, {100, 80})), at));
    }

    void starFieldDrawsVisibleSpecksAtAMinimumSize()
    {
        ConstellationStarField field;
        // At scale 0.01 the second speck is centred at 50 + 5000 × 0.01 = 100, just past the last
        // column, 99. The first one sits in the middle, on the pixel read below.
        field.specks = {speck(QPointF(0, 0)), speck(QPointF(5000, 0))};
        // Far out a speck of radius 2 would be 0.02 points: it stays 0.4 and shows.
        QImage image(QSize(100, 80), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawStarField(painter, field, viewport(0.01, {}, QSizeF(100, 80)), 0, false);
        }
        QVERIFY(ChartTesting::brightness(image.pixelColor(50, 40)) > 0);
    }

    void starFieldStillUnlessAnimating()
    {
        ConstellationStarField field;
        for (int i = 0; i < 20; ++i)
            field.specks.append(speck(QPointF(i * 10 - 100, (i % 5) * 10 - 20), 4.0, i / 20.0));
        // The specks have a period of 4 and phases spread from 0 to 0.95. Time 1.7 is no whole
        // period, so an animated picture must change, while time 4.0 brings back the very picture
        // of time 0. Without animation the time must have no effect.
        auto render = [&](double time, bool animates) {
            QImage image(QSize(200, 100), QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawStarField(painter, field, viewport(1.0, {}, QSizeF(200, 100)), time, animates);
            return image;
        };
        QCOMPARE(render(0, false), render(1.7, false));
        QVERIFY(render(0, true) != render(1.7, true));
        QCOMPARE(render(0, true), render(4.0, true));
    }

    // The widths follow 12 + 7 per character: 19, 26 and 33. The height stays 16, and the
    // rectangle is centred on the given point, so "7" at (100, 50) spans x from 90.5 to 109.5.
    void badgeSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::newRow("one character") << QStringLiteral("7") << 19.0;
        QTest::newRow("two") << QStringLiteral("42") << 26.0;
        QTest::newRow("three") << QStringLiteral("99+") << 33.0;
    }
    void badgeSizes()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        const QRectF rect = ConstellationCanvasSupport::badgeRect(text, QPointF(100, 50));
        QCOMPARE(rect.width(), width);
        QCOMPARE(rect.height(), 16.0);
        QCOMPARE(rect.center(), QPointF(100, 50));
    }

    // Small marks come from kept pictures: the same as painting them, to within what the eye can tell, in place to a
    // fraction of a pixel (also left of the canvas, where rounding goes the other way), and alike when drawn again.
    void markPicturesMatchPainting_data()
    {
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("opacity");
        QTest::newRow("dashed ring") << Mark::dashedRing << QPointF(30.37, 30.81) << 7.3 << 1.0 << 1.0;
        QTest::newRow("dashed ring, faded") << Mark::dashedRing << QPointF(41.6, 22.15) << 11.1 << 1.0 << 0.55;
        QTest::newRow("dashed ring over the left edge") << Mark::dashedRing << QPointF(-3.62, 40.2) << 9.0 << 1.0
                                                        << 1.0;
        QTest::newRow("solid ring, zoom 2") << Mark::solidRing << QPointF(18.3, 20.7) << 5.2 << 2.0 << 1.0;
        QTest::newRow("glow") << Mark::glow << QPointF(40.3, 39.6) << 19.4 << 1.0 << 1.0;
        QTest::newRow("glow, zoom 1.5") << Mark::glow << QPointF(25.1, 26.45) << 12.0 << 1.5 << 1.0;
        QTest::newRow("badge") << Mark::badge << QPointF(40.3, 40.6) << 0.0 << 1.0 << 1.0;
        // The centre lands at -2.4 × 1.5 = -3.6 pixels. The badge is 19 × 1.5 = 28.5 wide, so its
        // right part still reaches to about 10.65 and can be compared.
        QTest::newRow("badge, zoom 1.5") << Mark::badge << QPointF(-2.4, 20.35) << 0.0 << 1.5 << 1.0;
    }

    void markPicturesMatchPainting()
    {
        QFETCH(Mark, mark);
        QFETCH(QPointF, at);
        QFETCH(double, size);
        QFETCH(double, zoom);
        QFETCH(double, opacity);
        const QImage painted = markImage(mark, at, size, zoom, opacity, false);
        const QImage first = markImage(mark, at, size, zoom, opacity, true);
        // Drawing the mark again must give the identical picture, with no tolerance, whether or
        // not a kept picture was there before.
        QCOMPARE(markImage(mark, at, size, zoom, opacity, true), first);
        QImage black(painted.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        QVERIFY(difference(painted, black).first > 0.3); // something drawn
        const auto [mean, largest] = difference(painted, first);
        // The mean is held tight, while the largest difference may be big, since a single edge
        // pixel can change a lot when a mark is placed a fraction of a pixel away.
        QVERIFY2(mean < 0.6 && largest < 110,
                 qPrintable(QStringLiteral("mean %1, largest %2").arg(mean).arg(largest)));
        // Half a pixel off would show: the same mark moved so far differs by far more.
        const QImage moved = markImage(mark, at + QPointF(0.5, 0.5) / zoom, size, zoom, opacity, false);
        // Dividing by the zoom keeps the shift at half a device pixel: at zoom 1.5 it is 0.333
        // units, times 1.5 again 0.5.
        const double movedMean = difference(painted, moved).first;
        QVERIFY2(movedMean > 2 * mean, qPrintable(QStringLiteral("moved %1, cached %2").arg(movedMean).arg(mean)));
    }

    void badgeIsAnInkCapsule()
    {
        // "99+" is 33 × 16, so around (30, 15) it covers x from 13.5 to 46.5 and y from 7 to 23.
        // Column 16 is inside near the left end, column 12 is outside, and row 5 is above it.
        QImage image(QSize(60, 30), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawBadge(painter, QStringLiteral("99+"), QPointF(30, 15), ConstellationPalette::space());
        }
        // Inside the capsule near its end: ink. Outside it: untouched.
        QVERIFY(distance(image.pixelColor(16, 15), ConstellationPalette::ink()) <= 2);
        QCOMPARE(image.pixelColor(12, 15), QColor(Qt::black));
        QCOMPARE(image.pixelColor(30, 5), QColor(Qt::black));
    }
};

// The badge tests draw text, which needs the GUI application this macro creates. The moc include
// below is required because the class with `Q_OBJECT` is declared in a source file.
QTEST_MAIN(TestChartDrawingSupport)
#include "tst_chartdrawingsupport.moc"
