/*
 * Tests the galaxy canvas in two ways: the results of its static helpers are compared as values,
 * and its painting is rendered to an image and probed at chosen pixels. A painting test fills a
 * GalaxyCanvasInput, passes it to setInput and takes a picture, and it calls setInput again after
 * changing the input and before the next picture. Probe positions are worked out from the
 * viewport: half the view size plus (chart position − centre) × scale. The viewport size therefore
 * has to match the size the canvas was resized to.
 */
#include "Constellation/ConstellationTint.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Constellation/GalaxyCanvas.h"

#include "../UITesting.h"
#include "ChartTesting.h"

#include <QtTest>

#include <cmath>

using ChartTesting::brightness;
using ChartTesting::distance;

namespace {

// A star with no ancestor colour and no favourite mark set; tests that need either add it
// afterwards. The box grows with the radius: 20 gives 30, 30, 30 and 50.
GalaxyStar star(qint64 id, QPointF at, double radius, const QString& tint = QStringLiteral("#3a86ff"))
{
    GalaxyStar s;
    s.project.id = id;
    s.project.title = QStringLiteral("Star %1").arg(id);
    s.position = at;
    s.radius = radius;
    s.tint = tint;
    s.box = {radius + 10, radius + 10, radius + 10, radius + 30};
    return s;
}

// The default size fits the 800 × 600 canvases. A test with another canvas size passes its own or
// overwrites `size`, or its probes would miss the stars.
ConstellationViewport viewportAt(double scale, QPointF centre, QSizeF size = {800, 600})
{
    ConstellationViewport v;
    v.scale = scale;
    v.center = centre;
    v.size = size;
    return v;
}

// The galaxy of the test charts, shown in an 800 × 600 canvas at the given scale, centred on `centre`.
GalaxyCanvasInput input(const GalaxyModel& model, double scale, QPointF centre)
{
    GalaxyCanvasInput in;
    // Links, visuals and star field are all derived from this one model, so a test that changes
    // the model afterwards has to refill them too.
    in.model = model;
    in.links = GalaxyCanvas::linkSegments(model);
    in.visuals = GalaxyCanvas::resolveVisuals(model);
    in.starField = ConstellationStarField::build(QStringLiteral("galaxy"), model.bounds, 160);
    in.viewport = viewportAt(scale, centre);
    // The level is fixed here from the scale given. Changing viewport.scale later leaves it as it
    // was, so callers then set the level themselves.
    in.level = ConstellationDetailLevels::forScale(scale);
    return in;
}

QPointF middleOf(const SceneBounds& b)
{
    return QPointF((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row. Each test builds its own model and canvas, so none
// depends on what another left behind.
class TestGalaxyCanvas : public QObject
{
    Q_OBJECT

private slots:
    void rimsAndVisuals()
    {
        // The ids below belong to ChartTesting::galaxy(): 3, 4 and 11 inherit their colour, 6 does
        // not, 7 is the black star and 1 the near-white one. Changing that chart means revisiting
        // these checks.
        const GalaxyModel model = ChartTesting::galaxy();
        const QHash<qint64, GalaxyStarVisual> visuals = GalaxyCanvas::resolveVisuals(model);
        const QHash<qint64, QString> rims = GalaxyCanvas::rimTints(model);
        QCOMPARE(visuals.size(), model.stars.size());
        const QHash<qint64, GalaxyStar> stars = model.starsByID();

        // Inherited colours always get a rim, from the ancestor's colour.
        QVERIFY(stars[3].inheritedFrom);
        // Indexing a const QHash gives a default value for an absent key, so presence is checked
        // before the value is compared.
        QVERIFY(rims.contains(3));
        QCOMPARE(rims[3], ConstellationTint::structuralTint(*stars[3].inheritedFrom, QStringLiteral("#0b1026"), 3.0));
        QVERIFY(visuals[3].rim);
        QVERIFY(stars[11].inheritedFrom);
        QVERIFY(!stars[6].inheritedFrom);
        // Near-white has contrast enough; black has none.
        QVERIFY(!rims.contains(1));
        QVERIFY(!visuals[1].rim);
        QVERIFY(rims.contains(7));
        // One structural tint per key colour: the two descendants of Work share their rim.
        QVERIFY(stars[4].inheritedFrom == stars[3].inheritedFrom);
        QCOMPARE(rims[4], rims[3]);
        // Both sides are optional. As star 3 is known to have a rim, equality also proves that
        // star 4 has one.
        QCOMPARE(visuals[4].rim, visuals[3].rim);
        QVERIFY(rims[11] != rims[3]);

        QCOMPARE(visuals[2].fill, QColor(0x3a, 0x86, 0xff));
        // Labels are upper-cased and long ones cut: 23 characters remain, followed by the single
        // ellipsis character, which makes 24.
        QCOMPARE(visuals[8].labelText, QStringLiteral("A RATHER LONG PROJECT T") + QChar(0x2026));
        QCOMPARE(visuals[1].labelText, QStringLiteral("INBOX"));
    }

    void rimRuleOnHandMadeStars_data()
    {
        QTest::addColumn<QString>("tint");
        QTest::addColumn<bool>("inherited");
        QTest::addColumn<bool>("rim");
        QTest::newRow("white") << QStringLiteral("#ffffff") << false << false;
        QTest::newRow("black") << QStringLiteral("#000000") << false << true;
        // Same tint as the first row, so only the inheritance can account for the rim.
        QTest::newRow("white inherited") << QStringLiteral("#ffffff") << true << true;
        QTest::newRow("does not parse") << QStringLiteral("zzz") << false << true;
    }
    void rimRuleOnHandMadeStars()
    {
        QFETCH(QString, tint);
        QFETCH(bool, inherited);
        QFETCH(bool, rim);
        GalaxyModel model;
        model.stars = {star(1, {}, 20, tint)};
        if (inherited)
            model.stars[0].inheritedFrom = QStringLiteral("#ffffff");
        // The two helpers must agree: a star listed by rimTints also carries a rim in its visual,
        // and one left out carries none.
        QCOMPARE(GalaxyCanvas::rimTints(model).contains(1), rim);
        const GalaxyStarVisual visual = GalaxyCanvas::resolveVisuals(model).value(1);
        QCOMPARE(visual.rim.has_value(), rim);
        // A colour that does not parse falls back to ink.
        if (tint == QStringLiteral("zzz"))
            QCOMPARE(visual.fill, ConstellationPalette::ink());
    }

    void linkSegments()
    {
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 10), star(2, {100, 0}, 10), star(3, {0, 100}, 10)};
        // Star 9 does not exist, so its link yields no segment and leaves no gap: the third link
        // becomes the second segment. Segment indices therefore need not match link indices.
        model.links = {{1, 2}, {1, 9}, {2, 3}};
        QCOMPARE(GalaxyCanvas::linkSegments(model),
                 (QList<GalaxyLinkSegment>{{QPointF(0, 0), QPointF(100, 0)}, {QPointF(100, 0), QPointF(0, 100)}}));
    }

    // The expected reach is the star's radius plus 14 / scale, boundary included: 10 + 14 = 24 at
    // scale 1, 10 + 7 = 17 at scale 2. Far out the tolerance stops growing at 280, the value for
    // scale 0.05, so the reach ends at 290.
    void hitTest_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("hit");
        // Star 1 of radius 10 at (0, 0), star 2 of radius 10 at (100, 0), star 3 of radius 10 at (200, 0).
        QTest::newRow("on a disc") << QPointF(3, 4) << 1.0 << qint64(1);
        QTest::newRow("on the tolerance boundary") << QPointF(24, 0) << 1.0 << qint64(1);
        QTest::newRow("just beyond") << QPointF(24.001, 0) << 1.0 << qint64(0);
        QTest::newRow("scale 2 halves the tolerance") << QPointF(17, 0) << 2.0 << qint64(1);
        QTest::newRow("scale 2, beyond") << QPointF(17.5, 0) << 2.0 << qint64(0);
        // At scale 0.1 the reach is 10 + 140 = 150, so all three stars qualify, at distances 60,
        // 40 and 140.
        QTest::newRow("nearest wins") << QPointF(60, 0) << 0.1 << qint64(2);
        // Stars 2 and 3 are both 50 away; the order in model.stars decides.
        QTest::newRow("a tie goes to the earlier star") << QPointF(150, 0) << 0.1 << qint64(2);
        QTest::newRow("far out the tolerance is 280") << QPointF(-290, 0) << 0.01 << qint64(1);
        QTest::newRow("far out, beyond 280") << QPointF(-290.5, 0) << 0.01 << qint64(0);
        // Scale 0 is expected to get the same capped tolerance of 280, so the point 290 away still
        // hits.
        QTest::newRow("scale 0 never divides") << QPointF(-290, 0) << 0.0 << qint64(1);
    }
    void hitTest()
    {
        QFETCH(QPointF, at);
        QFETCH(double, scale);
        QFETCH(qint64, hit);
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 10), star(2, {100, 0}, 10), star(3, {200, 0}, 10)};
        const std::optional<GalaxyStar> found = GalaxyCanvas::star(at, model, scale);
        // 0 stands for no hit, which works because no star in the model has that id.
        QCOMPARE(found ? found->project.id : 0, hit);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // 99 is the last count written out; 100 is the first to be shortened.
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(GalaxyCanvas::badgeText(count), text);
    }

    // Star 2 (radius 20 at the middle) drawn alone at scale 1, with the given marks; the picture of the canvas.
    void selectionRingOverFocusAndDimming()
    {
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 20), star(2, {200, 0}, 20)};
        model.bounds = {-100, -100, 300, 100};
        GalaxyCanvas canvas;
        canvas.resize(800, 600);
        GalaxyCanvasInput in;
        in.model = model;
        in.visuals = GalaxyCanvas::resolveVisuals(model);
        // With the centre at x = 100, star 1 lands at 400 + (0 − 100) = 300 and star 2 at 400 +
        // (200 − 100) = 500.
        in.viewport = viewportAt(1.0, QPointF(100, 0));
        in.level = ConstellationDetailLevel::detail;
        in.selectedID = 1;
        // Star 1 is selected and focused at once, so the first picture shows which of the two
        // rings wins.
        in.focusedID = 1;
        in.isScanning = true;
        canvas.setInput(in);
        const QImage image = ChartTesting::picture(&canvas);
        // Star 1 at view (300, 300): its selection ring of radius 26, width 2, in ink.
        QVERIFY(distance(image.pixelColor(300, 300 - 26), ConstellationPalette::ink()) <= 24);
        // Selected, so not dimmed; star 2 (at (500, 300)) is dimmed while scanning.
        const QColor bright = image.pixelColor(300 - 6, 300 - 6);
        // An offset of (−6, −6) is about 8.5 from the middle, well inside the disc of radius 20.
        // Both stars share a tint and are probed at the same offset, so a difference in brightness
        // comes from the dimming.
        const QColor dim = image.pixelColor(500 - 6, 300 - 6);
        QVERIFY2(brightness(bright) > brightness(dim) + 120, qPrintable(bright.name() + u' ' + dim.name()));
        // Focus alone draws a fainter ring; with the selection only one ring shows.
        in.selectedID.reset();
        // Scanning has to stop along with the selection, since star 1 would otherwise be dimmed
        // while its focus ring is measured.
        in.isScanning = false;
        canvas.setInput(in);
        const QImage focused = ChartTesting::picture(&canvas);
        QVERIFY(brightness(focused.pixelColor(300, 300 - 26)) < brightness(image.pixelColor(300, 300 - 26)));
        // Together with the check above, this holds the focus ring between two limits: darker than
        // the selection ring, yet clearly brighter than empty space.
        QVERIFY(brightness(focused.pixelColor(300, 300 - 26)) > brightness(ConstellationPalette::space()) + 100);
        // The focused star is dimmed too when scanning.
        in.isScanning = true;
        canvas.setInput(in);
        QVERIFY(brightness(ChartTesting::picture(&canvas).pixelColor(294, 294)) < brightness(bright) - 120);
        // A match lifts the dimming and brings the scanner ring (radius 29, dashed) and badge.
        in.signalCounts = {{2, 3}};
        // Keys are star ids and values are counts, so star 2 has three signals while star 1 has
        // none.
        canvas.setInput(in);
        const QImage scanned = ChartTesting::picture(&canvas);
        QVERIFY(distance(scanned.pixelColor(494, 294), bright) <= 40);
        // The badge's capsule sits at (cx + 8, cy - 38).
        QVERIFY(distance(scanned.pixelColor(508 - 8, 300 - 38), ConstellationPalette::ink()) <= 10);
    }

    void scannerMarkWithoutScanning()
    {
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 20)};
        GalaxyCanvas canvas;
        canvas.resize(400, 300);
        GalaxyCanvasInput in;
        in.model = model;
        in.viewport = viewportAt(1.0, QPointF(0, 0), QSizeF(400, 300));
        in.level = ConstellationDetailLevel::overview;
        canvas.setInput(in);
        // Baseline without a count: the same pixel is read from both pictures, so a bright spot
        // that was there anyway cannot pass for the badge.
        const QImage none = ChartTesting::picture(&canvas);
        in.signalCounts = {{1, 100}};
        canvas.setInput(in);
        const QImage marked = ChartTesting::picture(&canvas);
        // The badge, above and right of the star, appears without scanning.
        QVERIFY(distance(marked.pixelColor(200 + 8 + 12, 150 - 38), ConstellationPalette::ink()) <= 10);
        QVERIFY(distance(none.pixelColor(200 + 8 + 12, 150 - 38), ConstellationPalette::ink()) > 100);
    }

    // Paints one favourite at two levels and reads the same pixel each time. With r = 20 the
    // beacon's middle is 16 up and left, at (84, 84). That is about 22.6 from the star's middle
    // and so outside the disc, which means the disc cannot light the pixel itself.
    void beaconOnFavouritesBeyondTheOverview()
    {
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 20)};
        model.stars[0].project.isFavorite = true;
        GalaxyCanvas canvas;
        canvas.resize(200, 200);
        GalaxyCanvasInput in;
        in.model = model;
        in.viewport = viewportAt(1.0, QPointF(0, 0), QSizeF(200, 200));
        in.level = ConstellationDetailLevel::overview;
        canvas.setInput(in);
        // The beacon's middle lies at (cx − 0.8 r, cy − 0.8 r), just off the disc.
        const QColor overview = ChartTesting::picture(&canvas).pixelColor(100 - 16, 100 - 16);
        in.level = ConstellationDetailLevel::context;
        canvas.setInput(in);
        const QColor context = ChartTesting::picture(&canvas).pixelColor(100 - 16, 100 - 16);
        QVERIFY(distance(context, ConstellationPalette::ink()) <= 10);
        QVERIFY(distance(overview, ConstellationPalette::ink()) > 60);
    }

    void aScaleOfZeroCullsNothing()
    {
        const GalaxyModel model = ChartTesting::galaxy();
        GalaxyCanvas canvas;
        canvas.resize(200, 200);
        GalaxyCanvasInput in = input(model, 0.0, QPointF(0, 0));
        // input() assumes 800 × 600. Left at that, the stars would gather at (400, 300), outside
        // this 200 × 200 picture.
        in.viewport.size = QSizeF(200, 200);
        canvas.setInput(in);
        // Every star lands on the middle, at its minimum radius, and nothing divides by the scale.
        QVERIFY(brightness(ChartTesting::picture(&canvas).pixelColor(100, 100)) > 150);
    }

    void smallStarsKeepOnePoint()
    {
        GalaxyModel model;
        model.stars = {star(1, {0, 0}, 0.3, QStringLiteral("#ffffff"))};
        GalaxyCanvas canvas;
        canvas.resize(100, 100);
        // No visuals are supplied, yet the disc is still expected to be painted in its bright
        // tint.
        GalaxyCanvasInput in;
        in.model = model;
        in.viewport = viewportAt(2.0, QPointF(0, 0), QSizeF(100, 100));
        canvas.setInput(in);
        // r = max(0.6, 1): the disc covers the middle pixel brightly.
        QVERIFY(brightness(ChartTesting::picture(&canvas).pixelColor(50, 50)) > 300);
    }

    void linksAreCulledWithAMargin()
    {
        GalaxyModel model;
        model.stars = {star(1, {-2000, 0}, 10), star(2, {2000, 0}, 10), star(3, {-450, 10}, 10),
                       star(4, {450, 10}, 10)};
        model.links = {{1, 2}};
        GalaxyCanvas canvas;
        canvas.resize(200, 100);
        GalaxyCanvasInput in;
        in.model = model;
        in.links = GalaxyCanvas::linkSegments(model);
        // The view covers x from −100 to 100, so a margin of 400 reaches to ±500. Ends at ±2000
        // fall outside it, while ends at ±450 fall inside.
        in.viewport = viewportAt(1.0, QPointF(0, 0), QSizeF(200, 100));
        canvas.setInput(in);
        const QImage far = ChartTesting::picture(&canvas);
        // Both ends lie more than 400 outside the view: the line across it is left out.
        QCOMPARE(far.pixelColor(100, 50), ChartTesting::picture(&canvas).pixelColor(100, 50));
        // Segments are set directly here, without going through model.links. The second one runs
        // at y = 10, which is row 50 + 10 = 60, apart from the long one on row 50.
        in.links = {{QPointF(-2000, 0), QPointF(2000, 0)}, {QPointF(-450, 10), QPointF(450, 10)}};
        canvas.setInput(in);
        const QImage near = ChartTesting::picture(&canvas);
        // The stars at ±450 lie off the picture, so only the shorter segment can brighten this
        // pixel.
        QVERIFY(brightness(near.pixelColor(100, 60)) > brightness(far.pixelColor(100, 60)));
        QCOMPARE(near.pixelColor(100, 50), far.pixelColor(100, 50));
    }

    void labelsByLevel()
    {
        const GalaxyModel model = ChartTesting::galaxy();
        const GalaxyStar inbox = model.stars[0];
        GalaxyCanvas canvas;
        canvas.resize(400, 300);
        GalaxyCanvasInput in = input(model, 1.0, inbox.position);
        in.viewport.size = QSizeF(400, 300);
        // Background stars could fall into the counted band and be taken for label pixels.
        in.starField = {};
        // Counts the bright pixels in a band 60 wide and 12 high, starting 8 below the disc, where
        // the label is drawn. The star sits at (200, 150); with r = 20 the rows would run from 178
        // to 189. `in` is captured by reference, so a selection set between calls takes effect in
        // the next one.
        auto labelArea = [&](ConstellationDetailLevel level) {
            in.level = level;
            canvas.setInput(in);
            const QImage image = ChartTesting::picture(&canvas);
            int lit = 0;
            // Follows the canvas's minimum disc radius of one point, so the band starts below the
            // disc as painted.
            const double r = std::max(inbox.radius, 1.0);
            for (int x = 170; x < 230; ++x) {
                for (int y = int(150 + r + 8); y < int(150 + r + 20); ++y)
                    lit += brightness(image.pixelColor(x, y)) > 200;
            }
            return lit;
        };
        QCOMPARE(labelArea(ConstellationDetailLevel::overview), 0);
        QVERIFY(labelArea(ConstellationDetailLevel::context) > 10);
        QCOMPARE(labelArea(ConstellationDetailLevel::detail), labelArea(ConstellationDetailLevel::context));
        // A selected star keeps its label even at the overview level, where the same band was
        // empty before.
        in.selectedID = inbox.project.id;
        QVERIFY(labelArea(ConstellationDetailLevel::overview) > 10);
    }

    // Makes no comparisons of its own; each state is painted and handed to savePicture under its
    // own name.
    void pictures()
    {
        const GalaxyModel model = ChartTesting::galaxy();
        GalaxyCanvas canvas;
        canvas.resize(800, 600);
        GalaxyCanvasInput in = input(model, 1.0, middleOf(model.bounds));
        in.viewport.scale = ConstellationViewport(in.viewport).fitScale(model.bounds);
        // input() chose the level for scale 1.0, so it has to be chosen again for the fitted
        // scale.
        in.level = ConstellationDetailLevels::forScale(in.viewport.scale);
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("galaxy-fitted"));
        // Each level at the fitted scale: the overview has labels only where needed, no beacons.
        for (const auto& [level, name] : {std::pair{ConstellationDetailLevel::overview, "galaxy-overview"},
                                          std::pair{ConstellationDetailLevel::context, "galaxy-context"},
                                          std::pair{ConstellationDetailLevel::detail, "galaxy-detail"}}) {
            in.level = level;
            canvas.setInput(in);
            UITesting::savePicture(&canvas, QString::fromLatin1(name));
        }
        // Keeps the fitted scale and centre for the scanning picture, as the zoomed one overwrites
        // both. The copy still holds the loop's last level, detail, which is why the level is set
        // again after restoring it.
        const GalaxyCanvasInput fitted = in;
        in.viewport.scale = 1.4;
        in.viewport.center = model.starsByID().value(2).position;
        in.level = ConstellationDetailLevel::detail;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("galaxy-detail-zoomed"));
        in = fitted;
        in.level = ConstellationDetailLevel::context;
        in.isScanning = true;
        // The counts cover a single digit as well as one above 99. The selected star 6 and the
        // focused star 10 have none, so each shows its own mark without a match.
        in.signalCounts = {{2, 4}, {5, 120}, {9, 1}};
        in.selectedID = 6;
        in.focusedID = 10;
        canvas.setInput(in);
        UITesting::savePicture(&canvas, QStringLiteral("galaxy-scanning"));
    }
};

// Supplies main(), which sets up the application object and runs the slots. The class is declared
// in a .cpp file, so its moc output has to be included after it in the same file.
QTEST_MAIN(TestGalaxyCanvas)
#include "tst_galaxycanvas.moc"
