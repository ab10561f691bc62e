/*
 * Checks the star field that ConstellationStarField::build makes from a text key, scene bounds and
 * a budget of specks. One test compares a small field with literal numbers; the others check rules
 * on larger fields: how many specks pulse, which values stay the same when the budget grows, and
 * how sizes and positions follow the bounds. QtTest runs a slot whose name ends in _data first,
 * then the slot of the same name once per row, with QFETCH reading that row's columns.
 */
#include "Constellation/ConstellationStarField.h"

#include <QtTest>

#include <limits>

using Speck = ConstellationStarField::Speck;

class TestConstellationStarField : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheWorkedExample()
    {
        const ConstellationStarField field = ConstellationStarField::build("galaxy", {0, 0, 700, 700}, 4);
        QCOMPARE(field.specks.size(), 4);
        // The values are position, radius, opacity, glow opacity, period and phase. The first
        // speck pulses, with a period of about 8.47; the other three are steady, so both opacities
        // agree and period and phase are 0.
        const Speck expected[] = {
            {{-92.07780587021261, 17.149008135311306},
             1.3,
             0.41673065726179626,
             0.7993580833310261,
             8.473737690597773,
             0.6188236644957215},
            {{763.9807565836236, -64.74834200926125}, 2.2, 0.42, 0.42, 0, 0},
            {{-164.78138599777594, 281.13153361482546}, 3.4, 0.36, 0.36, 0, 0},
            {{121.06645976891741, 418.39473040308803}, 1.3, 0.5, 0.5, 0, 0},
        };
        for (int i = 0; i < 4; ++i)
            QVERIFY2(field.specks[i] == expected[i], qPrintable(QString::number(i)));
    }

    void degenerateInputGivesNoSpecks_data()
    {
        QTest::addColumn<SceneBounds>("bounds");
        QTest::addColumn<int>("budget");
        // A NaN edge makes the width NaN, and a NaN compares false with everything, so a plain
        // "width <= 0" check would let this row through.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("budget 0") << SceneBounds{0, 0, 100, 100} << 0;
        QTest::newRow("negative budget") << SceneBounds{0, 0, 100, 100} << -5;
        QTest::newRow("no width") << SceneBounds{10, 0, 10, 100} << 10;
        QTest::newRow("no height") << SceneBounds{0, 10, 100, 10} << 10;
        QTest::newRow("inverted") << SceneBounds{100, 0, 0, 100} << 10;
        QTest::newRow("NaN width") << SceneBounds{nan, 0, 100, 100} << 10;
    }
    void degenerateInputGivesNoSpecks()
    {
        QFETCH(SceneBounds, bounds);
        QFETCH(int, budget);
        QVERIFY(ConstellationStarField::build("galaxy", bounds, budget) == ConstellationStarField::empty());
    }

    void capsPulsingSpecks_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("cap");
        // The listed caps equal three tenths of the budget, rounded down and held at 48: 3 gives
        // 0.9 and so 0, 56 gives 16.8 and so 16, 160 gives exactly 48.
        QTest::newRow("3") << 3 << 0;
        QTest::newRow("56") << 56 << 16;
        QTest::newRow("160") << 160 << 48;
        QTest::newRow("1000") << 1000 << 48;
    }
    void capsPulsingSpecks()
    {
        QFETCH(int, budget);
        QFETCH(int, cap);
        const ConstellationStarField field = ConstellationStarField::build("system-7", {0, 0, 1000, 800}, budget);
        int pulsing = 0;
        int lastPulsing = -1;
        for (int i = 0; i < field.specks.size(); ++i) {
            const Speck& s = field.specks[i];
            // A period above 0 is what marks a speck as pulsing.
            if (s.period > 0) {
                ++pulsing;
                lastPulsing = i;
                QVERIFY(s.period >= 6 && s.period < 14 && s.phase >= 0 && s.phase < 1);
                QVERIFY(s.glowOpacity <= 1 && s.glowOpacity > s.opacity);
            } else {
                QVERIFY(s.opacity == s.glowOpacity && s.phase == 0);
            }
        }
        QVERIFY(pulsing <= cap);
        // The exact count is required from 160 specks on; below that the cap is only an upper
        // limit. At 60 % a cap of 48 is used up after about 80 specks, well under index 120.
        if (budget >= 160) {
            QCOMPARE(pulsing, cap);
            // About 60 % of the early specks pulse, so the cap is reached well before the end.
            QVERIFY(lastPulsing < 120);
        }
    }

    void positionsDoNotDependOnPulsing()
    {
        const SceneBounds bounds{-300, -200, 900, 400};
        const ConstellationStarField few = ConstellationStarField::build("galaxy", bounds, 55);
        const ConstellationStarField more = ConstellationStarField::build("galaxy", bounds, 56);
        const ConstellationStarField many = ConstellationStarField::build("galaxy", bounds, 200);
        QVERIFY(ConstellationStarField::build("galaxy", bounds, 55) == few);
        for (int i = 0; i < 55; ++i) {
            // QPointF's own == is fuzzy, hence exactlyEqual. Opacity and pulse are not compared
            // with the larger field, whose higher cap can let later specks pulse.
            QVERIFY(exactlyEqual(few.specks[i].position, many.specks[i].position));
            QVERIFY(few.specks[i].radius == many.specks[i].radius);
            // 55 and 56 share the cap of 16: the pulses agree too.
            QVERIFY(few.specks[i] == more.specks[i]);
        }
        QVERIFY(ConstellationStarField::build("system-1", bounds, 55) != few);
    }

    void scalesWithTheScene_data()
    {
        QTest::addColumn<SceneBounds>("bounds");
        QTest::addColumn<double>("scale");
        QTest::newRow("floor") << SceneBounds{0, 0, 10, 10} << 0.35;
        QTest::newRow("1400 × 2000") << SceneBounds{0, 0, 1400, 2000} << 2.0;
    }
    void scalesWithTheScene()
    {
        QFETCH(SceneBounds, bounds);
        QFETCH(double, scale);
        const ConstellationStarField field = ConstellationStarField::build("galaxy", bounds, 300);
        for (int i = 0; i < field.specks.size(); ++i) {
            const Speck& s = field.specks[i];
            // Sizes repeat in a cycle of three, so speck 4 uses step 1. The comparison is exact:
            // the radius must be this very product.
            QVERIFY(s.radius == scale * ConstellationStarField::sizeSteps[size_t(i % 3)]);
            // A quarter of the size beyond each edge at most.
            const double w = bounds.maxX - bounds.minX;
            const double h = bounds.maxY - bounds.minY;
            // The range is half open. For a width of 1400 it runs from -350 up to but not
            // including 1750.
            QVERIFY(s.position.x() >= bounds.minX - 0.25 * w && s.position.x() < bounds.maxX + 0.25 * w);
            QVERIFY(s.position.y() >= bounds.minY - 0.25 * h && s.position.y() < bounds.maxY + 0.25 * h);
        }
    }
};

// A QCoreApplication is enough to run these tests. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConstellationStarField)
#include "tst_constellationstarfield.moc"
