/*
 * Checks the geometry of the viewport and the movement of keyboard focus between nodes. A viewport
 * holds a scale, the scene point at the middle of the view, and the view's size; fitting, zooming
 * and panning give back a changed copy. The scale limits depend on both view and scene, so the
 * zoom tests pass the scene's bounds along. Numbers are mostly compared exactly, so a change in
 * the order of arithmetic can already fail a test.
 */
#include "Constellation/ConstellationViewport.h"

#include <QtTest>

#include <limits>

namespace {

ConstellationViewport view(double w, double h, double scale = 1, QPointF center = {})
{
    return ConstellationViewport{scale, center, QSizeF(w, h)};
}

using Direction = ConstellationSpatialNavigation::Direction;
using Node = ConstellationNavigationNode;

// 4000 by 2000 units. In a view of 800 by 600 its fit scale is 0.176, the lower limit that the
// clamping and zoom tests count on.
const SceneBounds wide{-2000, -1000, 2000, 1000};

} // namespace

// Makes Direction usable as a test column, since addColumn and QFETCH go through Qt's meta-type
// system.
Q_DECLARE_METATYPE(Direction)

class TestConstellationViewport : public QObject
{
    Q_OBJECT

private slots:
    void fitsScenes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<SceneBounds>("bounds");
        QTest::addColumn<double>("fit");
        QTest::addColumn<double>("minimum");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A margin of 48 on each side is taken off the view before dividing: 704 / 200 is 3.52 and
        // 504 / 200 is 2.52, and the smaller wins. The minimum scale is the fit scale, but at most
        // 0.25.
        QTest::newRow("small scene") << 800.0 << 600.0 << SceneBounds{-100, -100, 100, 100} << 2.52 << 0.25;
        QTest::newRow("wide scene") << 800.0 << 600.0 << wide << 0.176 << 0.176;
        // The margins take 96, more than the width of 90, so the fit scale drops to its floor of
        // 0.01.
        QTest::newRow("view within the margin") << 90.0 << 600.0 << wide << 0.01 << 0.01;
        QTest::newRow("no view width") << 0.0 << 600.0 << wide << 1.0 << 0.25;
        QTest::newRow("NaN view") << nan << 600.0 << wide << 1.0 << 0.25;
        // A scene without extent puts no limit on the fit, so the largest scale of 4 applies.
        QTest::newRow("scene of zero size") << 800.0 << 600.0 << SceneBounds{5, 5, 5, 5} << 4.0 << 0.25;
        QTest::newRow("flat scene: the other side decides")
            << 800.0 << 600.0 << SceneBounds{0, 0, 1000, 0} << 0.704 << 0.25;
        QTest::newRow("huge scene") << 800.0 << 600.0 << SceneBounds{0, 0, 1e9, 1e9} << 0.01 << 0.01;
    }
    void fitsScenes()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(SceneBounds, bounds);
        QFETCH(double, fit);
        QFETCH(double, minimum);
        const ConstellationViewport v = view(width, height);
        QVERIFY(v.fitScale(bounds) == fit);
        QVERIFY(v.minimumScale(bounds) == minimum);
    }

    void clampsScales_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("clamped");
        QTest::newRow("below the minimum") << 0.1 << 0.176;
        QTest::newRow("above the maximum") << 10.0 << 4.0;
        QTest::newRow("within") << 1.5 << 1.5;
        // A scale that is not finite cannot be clamped sensibly, so the current scale, here 2, is
        // kept.
        QTest::newRow("not a number keeps the scale") << std::numeric_limits<double>::quiet_NaN() << 2.0;
        QTest::newRow("infinity keeps the scale") << std::numeric_limits<double>::infinity() << 2.0;
    }
    void clampsScales()
    {
        QFETCH(double, requested);
        QFETCH(double, clamped);
        QVERIFY(view(800, 600, 2.0).clamping(requested, wide) == clamped);
    }

    void fitsToBounds()
    {
        const ConstellationViewport v = view(800, 600, 3, {9, 9});
        // The width decides: 704 / 400 is 1.76, below 504 / 200. The old scale of 3 and centre of
        // (9, 9) have no influence.
        const ConstellationViewport fitted = v.fitted({-100, -100, 300, 100}, 0);
        QVERIFY(fitted.scale == 1.76);
        QVERIFY(exactlyEqual(fitted.center, QPointF(100, 0)));
        QVERIFY(fitted.size == v.size);
        // A minimum above the fit scale wins, still centred.
        const ConstellationViewport atLeast = v.fitted(wide, 1.0);
        QVERIFY(atLeast.scale == 1.0);
        QVERIFY(exactlyEqual(atLeast.center, QPointF(0, 0)));
    }

    void zoomsAboutTheCursor()
    {
        // A negative delta zooms in, by exp(0.0015 * 100), about 1.1618. The cursor is 200 right
        // of the middle, over scene x 200, so the new centre is 200 - 200 / 1.1618, about 27.86.
        const ConstellationViewport zoomed = view(800, 600).zoomed(-100, {600, 300}, wide);
        QVERIFY(zoomed.scale == 1.161834242728283);
        QVERIFY(zoomed.center.x() == 27.85840471498844);
        QVERIFY(zoomed.center.y() == 0);
        // This calls only std::exp, not the viewport: if it fails, the math library rounds
        // differently from what the exact numbers here expect.
        QVERIFY(std::exp(-0.0015 * 100) == 0.8607079764250578);
        // The scene point under the cursor stays under it.
        const QPointF before = view(800, 600).scenePoint({600, 300});
        QVERIFY(std::abs(zoomed.scenePoint({600, 300}).x() - before.x()) < 1e-9);
    }

    void zoomLeavesTheViewportAlone_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("delta");
        QTest::newRow("zero delta") << 1.0 << 0.0;
        QTest::newRow("already at the maximum") << 4.0 << -500.0;
        QTest::newRow("already at the minimum") << 0.176 << 500.0;
        QTest::newRow("no scale") << 0.0 << -100.0;
    }
    void zoomLeavesTheViewportAlone()
    {
        QFETCH(double, scale);
        QFETCH(double, delta);
        const ConstellationViewport v = view(800, 600, scale, {12, -7});
        // The cursor is away from the middle, so a centre recomputed in spite of the unchanged
        // scale would show up here.
        QVERIFY(v.zoomed(delta, {700, 100}, wide) == v);
    }

    void zoomAboutTheMiddleKeepsTheCentre()
    {
        const ConstellationViewport zoomed = view(800, 600, 1, {40, 30}).zoomed(250, {400, 300}, wide);
        QVERIFY(zoomed.scale < 1);
        QVERIFY(exactlyEqual(zoomed.center, QPointF(40, 30)));
    }

    void mapsBetweenViewAndScene()
    {
        const ConstellationViewport v = view(800, 600, 2, {100, 50});
        // The view point is 100 right of and below the middle, which is 50 scene units at scale 2,
        // added to the centre (100, 50).
        QVERIFY(exactlyEqual(v.scenePoint({500, 400}), QPointF(150, 100)));
        QVERIFY(exactlyEqual(v.viewPoint({150, 100}), QPointF(500, 400)));
        // Half the width is 400 / 2 = 200 scene units, so the visible area ends at x 300.
        QVERIFY(v.isVisible({299, 50}) && !v.isVisible({301, 50}));
        // At scale 0 no visible area can be worked out, and every point counts as visible.
        QVERIFY(view(800, 600, 0).isVisible({1e12, -1e12}));
        // A shifted arrow moves the visible area 60 view points that way.
        QVERIFY(exactlyEqual(panned(v, Direction::right).center, QPointF(130, 50)));
        // 60 view points are 30 scene units at scale 2. Up lowers y, as y grows downward.
        QVERIFY(exactlyEqual(panned(v, Direction::up).center, QPointF(100, 20)));
    }

    void findsTheNearestNode()
    {
        const QList<Node> nodes{{9, {10, 0}}, {4, {0, 10}}, {7, {50, 50}}};
        // Nodes 9 and 4 are both 10 away. The smaller id wins, although it comes later in the
        // list.
        QCOMPARE(ConstellationSpatialNavigation::nearest({0, 0}, nodes), 4);
        QCOMPARE(ConstellationSpatialNavigation::nearest({48, 40}, nodes), 7);
        QCOMPARE(ConstellationSpatialNavigation::nearest({0, 0}, {}), std::nullopt);
    }

    void stepsInADirection_data()
    {
        QTest::addColumn<QList<Node>>("nodes");
        QTest::addColumn<qint64>("focused"); // 0: none
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<qint64>("target"); // 0: none
        const QList<Node> cross{{1, {0, 0}}, {2, {0, -100}}, {3, {0, 100}}, {4, {-100, 0}}, {5, {100, 0}}};
        QTest::newRow("up") << cross << qint64(1) << Direction::up << qint64(2);
        QTest::newRow("down") << cross << qint64(1) << Direction::down << qint64(3);
        QTest::newRow("left") << cross << qint64(1) << Direction::left << qint64(4);
        QTest::newRow("right") << cross << qint64(1) << Direction::right << qint64(5);
        QTest::newRow("nothing further up") << cross << qint64(2) << Direction::up << qint64(0);
        // Level with the focus: never reached going up or down.
        QTest::newRow("level is no candidate")
            << QList<Node>{{1, {0, 0}}, {2, {300, 0}}} << qint64(1) << Direction::up << qint64(0);
        // Straight ahead at 100 (score 100) beats 40 ahead and 40 aside (score 120).
        QTest::newRow("straight beats diagonal")
            << QList<Node>{{1, {0, 0}}, {2, {100, 0}}, {3, {40, 40}}} << qint64(1) << Direction::right << qint64(2);
        // The distance aside counts double, so both nodes score 50 + 2 * 10 = 70 and the id
        // decides.
        QTest::newRow("equal scores: smaller id")
            << QList<Node>{{1, {0, 0}}, {8, {50, 10}}, {6, {50, -10}}} << qint64(1) << Direction::right << qint64(6);
        // Without a usable focus the direction plays no part: the node nearest to the given centre
        // (1, 1) is taken, which is node 1 at the origin.
        QTest::newRow("no focus: nearest to the centre") << cross << qint64(0) << Direction::right << qint64(1);
        QTest::newRow("focus gone: nearest to the centre") << cross << qint64(99) << Direction::down << qint64(1);
        QTest::newRow("no nodes") << QList<Node>{} << qint64(1) << Direction::left << qint64(0);
        QTest::newRow("no nodes, no focus") << QList<Node>{} << qint64(0) << Direction::left << qint64(0);
    }
    void stepsInADirection()
    {
        QFETCH(QList<Node>, nodes);
        QFETCH(qint64, focused);
        QFETCH(Direction, direction);
        QFETCH(qint64, target);
        // The value 0 stands for "none" in the table and is turned into an empty optional here and
        // in the check below, which works because no node has the id 0.
        const std::optional<qint64> result = ConstellationSpatialNavigation::step(
            focused ? std::optional<qint64>(focused) : std::nullopt, direction, nodes, {1, 1});
        QCOMPARE(result, target ? std::optional<qint64>(target) : std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestConstellationViewport)
#include "tst_constellationviewport.moc"
