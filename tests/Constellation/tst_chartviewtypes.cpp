/*
 * Pins down the limits and the exactness of these types: the scales at which the detail level
 * changes, what makes two selections or gesture states equal, how label text is trimmed, cut and
 * upper-cased, and how colours mix through OKLab. The slots do not depend on one another. Colours
 * go in as packed hex values and are mostly compared as whole channels from 0 to 255, which
 * absorbs small floating-point errors, whereas gesture states must match exactly.
 */
#include "Constellation/ConstellationDetailLevel.h"
#include "Constellation/ConstellationGestureState.h"
#include "Constellation/ConstellationLabelText.h"
#include "Constellation/ConstellationSelection.h"
#include "Constellation/PerceptualColorMix.h"

#include <QSet>
#include <QtTest>

#include <cmath>

namespace {

// Unpacks 0xRRGGBB into channels from 0 to 1 with full opacity; 0x0b1026 gives 11/255, 16/255 and
// 38/255.
Color hex(quint32 rgb)
{
    return {double((rgb >> 16) & 0xff) / 255.0, double((rgb >> 8) & 0xff) / 255.0, double(rgb & 0xff) / 255.0, 1.0};
}

// Rounds to the nearest step. Truncating would turn a channel that comes back as 58.9999 into 58
// and fail a correct conversion.
int channel(double v)
{
    return int(std::lround(v * 255.0));
}

ConstellationViewport viewport(double scale, QPointF centre = {}, QSizeF size = {800, 600})
{
    ConstellationViewport v;
    v.scale = scale;
    v.center = centre;
    v.size = size;
    return v;
}

} // namespace

// The small value types of the chart's views: detail levels, selection, label text, the gesture state and the
// perceptual colour mix.
class TestChartViewTypes : public QObject
{
    Q_OBJECT

private slots:
    void detailLevelFollowsTheScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<ConstellationDetailLevel>("level");
        QTest::newRow("far out") << 0.05 << ConstellationDetailLevel::overview;
        // Each level includes its lower end: 0.55 is already context and 1.0 already detail, so
        // the rows sit on the limit and just below it.
        QTest::newRow("just below context") << 0.5499 << ConstellationDetailLevel::overview;
        QTest::newRow("context starts") << 0.55 << ConstellationDetailLevel::context;
        QTest::newRow("just below detail") << 0.9999 << ConstellationDetailLevel::context;
        QTest::newRow("actual size") << 1.0 << ConstellationDetailLevel::detail;
        QTest::newRow("zoomed in") << 4.0 << ConstellationDetailLevel::detail;
    }
    void detailLevelFollowsTheScale()
    {
        QFETCH(double, scale);
        QFETCH(ConstellationDetailLevel, level);
        QCOMPARE(ConstellationDetailLevels::forScale(scale), level);
    }

    void detailLevelsOrderAndRawValues()
    {
        QVERIFY(ConstellationDetailLevel::overview < ConstellationDetailLevel::context);
        QVERIFY(ConstellationDetailLevel::context < ConstellationDetailLevel::detail);
        QCOMPARE(ConstellationDetailLevels::allCases(),
                 (QList<ConstellationDetailLevel>{ConstellationDetailLevel::overview, ConstellationDetailLevel::context,
                                                  ConstellationDetailLevel::detail}));
        // Raw values run from 0 to 2. A number outside them, on either side, gives no level
        // instead of the nearest one.
        QCOMPARE(ConstellationDetailLevels::fromRawValue(2), ConstellationDetailLevel::detail);
        QCOMPARE(ConstellationDetailLevels::fromRawValue(0), ConstellationDetailLevel::overview);
        QCOMPARE(ConstellationDetailLevels::fromRawValue(3), std::nullopt);
        QCOMPARE(ConstellationDetailLevels::fromRawValue(-1), std::nullopt);
    }

    void selectionsCompareByKindAndID()
    {
        QVERIFY(ConstellationSelection::project(5) == ConstellationSelection::project(5));
        QVERIFY(ConstellationSelection::project(5) != ConstellationSelection::task(5));
        QVERIFY(ConstellationSelection::task(5) != ConstellationSelection::task(6));
        // The set relies on the hash agreeing with equality. Of three entries two remain: the
        // repeated project 5 collapses, while task 5 stays apart although it has the same number.
        const QSet<ConstellationSelection> set{ConstellationSelection::project(5), ConstellationSelection::task(5),
                                               ConstellationSelection::project(5)};
        QCOMPARE(set.size(), 2);
    }

    void labelText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("label");
        const QString x24 = QString(24, u'x');
        QTest::newRow("24 characters stay whole") << x24 << 24 << x24.toUpper();
        // The ellipsis takes up one of the allowed places: 23 characters and the ellipsis make 24.
        QTest::newRow("25 become 23 and an ellipsis") << QString(25, u'y') << 24 << QString(23, u'Y') + QChar(0x2026);
        // Blanks are trimmed before the length is measured; otherwise this text would exceed 24
        // and be cut.
        QTest::newRow("blanks and a line break around do not count")
            << QStringLiteral("  \n") + x24 + QStringLiteral(" \n\t") << 24 << x24.toUpper();
        QTest::newRow("empty") << QString() << 24 << QString();
        QTest::newRow("all blank") << QStringLiteral(" \n ") << 24 << QString();
        // A flag is one character of two code points each of two UTF-16 units.
        QTest::newRow("graphemes, not code units")
            << QString(QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")).repeated(3) << 3
            << QString(QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")).repeated(3);
        // Each accented e is two UTF-16 units but one character, so the text has four characters.
        // With a maximum of 3, two stay whole and the ellipsis takes the third place.
        QTest::newRow("a cut never splits a character")
            << QString::fromUtf8("e\xCC\x81") + QString::fromUtf8("e\xCC\x81") + QStringLiteral("ab") << 3
            << QString::fromUtf8("E\xCC\x81") + QString::fromUtf8("E\xCC\x81") + QChar(0x2026);
        // Upper-casing may lengthen; the count is taken before.
        QTest::newRow("counted before upper-casing")
            << QString::fromUtf8("stra\xC3\x9F") + QStringLiteral("e") << 6 << QStringLiteral("STRASSE");
        // The maximum is raised to 1, and three characters do not fit. The ellipsis needs the only
        // place, so no letter is left.
        QTest::newRow("a maximum below 1 counts as 1") << QStringLiteral("abc") << 0 << QString(QChar(0x2026));
        QTest::newRow("one character fits a maximum of 1") << QStringLiteral("a") << 0 << QStringLiteral("A");
        // Trimming leaves nothing to cut, so the result is empty and not a lone ellipsis, whatever
        // the maximum.
        QTest::newRow("negative maximum, blank text") << QStringLiteral("  ") << -5 << QString();
    }
    void labelText()
    {
        QFETCH(QString, text);
        QFETCH(int, maximum);
        QFETCH(QString, label);
        QCOMPARE(constellationLabelText(text, maximum), label);
    }

    // Nearly every block sets a single field and compares with the default state, so a field left
    // out of the comparison makes its own check fail.
    void gestureStateEquality()
    {
        QVERIFY(ConstellationGestureState() == ConstellationGestureState());

        ConstellationGestureState withStart;
        withStart.start = viewport(1.0);
        QVERIFY(withStart != ConstellationGestureState());
        ConstellationGestureState sameStart;
        sameStart.start = viewport(1.0);
        QVERIFY(withStart == sameStart);
        sameStart.start = viewport(1.0, QPointF(0, 1e-9));
        QVERIFY(withStart != sameStart); // exact, not fuzzy

        ConstellationGestureState withAnchor;
        // An anchor at the origin is not the same as having no anchor.
        withAnchor.magnifyAnchor = QPointF(0, 0);
        QVERIFY(withAnchor != ConstellationGestureState());

        ConstellationGestureState dragged;
        // The == of QSizeF itself allows a small tolerance. A translation this close to zero must
        // still count as a change.
        dragged.dragTranslation = QSizeF(0, 1e-12);
        QVERIFY(dragged != ConstellationGestureState());
        ConstellationGestureState magnified;
        magnified.magnification = 1.0000001;
        QVERIFY(magnified != ConstellationGestureState());
        ConstellationGestureState flags;
        flags.isMagnifying = true;
        QVERIFY(flags != ConstellationGestureState());
    }

    // At 0 and 1 the mix has to return its inputs to the nearest step: 0x0b1026 is 11, 16, 38 and
    // 0xe8edff is 232, 237, 255.
    void perceptualMixEnds()
    {
        const Color a = hex(0x0b1026);
        const Color b = hex(0xe8edff);
        const Color start = PerceptualColorMix::mixed(a, b, 0.0);
        const Color end = PerceptualColorMix::mixed(a, b, 1.0);
        QCOMPARE(channel(start.r), 11);
        QCOMPARE(channel(start.g), 16);
        QCOMPARE(channel(start.b), 38);
        QCOMPARE(channel(end.r), 232);
        QCOMPARE(channel(end.g), 237);
        QCOMPARE(channel(end.b), 255);
    }

    void perceptualMixKnownValues()
    {
        // White and black in OKLab, and the mid-point of the two: L 0.5 is far lighter than sRGB's linear middle.
        const PerceptualColorMix::OKLab white = PerceptualColorMix::toOKLab(hex(0xffffff));
        // White has lightness 1 and, like any grey, no colour part. The tolerance covers rounding
        // in the conversion.
        QVERIFY(std::abs(white.L - 1.0) < 1e-6 && std::abs(white.a) < 1e-6 && std::abs(white.b) < 1e-6);
        const Color middle = PerceptualColorMix::mixed(hex(0x000000), hex(0xffffff), 0.5);
        // Lightness 0.5 cubed is 0.125 in linear light, which the sRGB curve turns into about
        // 0.389; times 255 that is 99.1, so 99.
        QCOMPARE(channel(middle.r), 99);
        QCOMPARE(channel(middle.g), 99);
        QCOMPARE(channel(middle.b), 99);
        // A round trip keeps a saturated colour.
        const Color red = PerceptualColorMix::fromOKLab(PerceptualColorMix::toOKLab(hex(0xff3b30)));
        // The input channels 0xff, 0x3b and 0x30 in decimal. Red lies at the very edge of the
        // range, where a small conversion error could push it past 1.
        QCOMPARE(channel(red.r), 255);
        QCOMPARE(channel(red.g), 59);
        QCOMPARE(channel(red.b), 48);
        // Opacity mixes linearly.
        Color clear = hex(0x808080);
        // Both colours are the same grey, so only opacity changes: a quarter of the way from 0 to
        // 1 is 0.25.
        clear.a = 0.0;
        QCOMPARE(PerceptualColorMix::mixed(clear, hex(0x808080), 0.25).a, 0.25);
    }
};

QTEST_GUILESS_MAIN(TestChartViewTypes)
#include "tst_chartviewtypes.moc"
