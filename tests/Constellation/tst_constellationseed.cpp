#include "Constellation/ConstellationSeed.h"

#include <QtTest>

class TestConstellationSeed : public QObject
{
    Q_OBJECT

private slots:
    void hashesUTF16Units_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        QTest::newRow("empty") << QString() << quint32(5381);
        QTest::newRow("abc") << QStringLiteral("abc") << quint32(193485963);
        // One unit: 5381 × 33 + 0xE9.
        QTest::newRow("precomposed é") << QStringLiteral("\u00e9") << quint32(5381 * 33 + 0xe9);
        QTest::newRow("decomposed é") << QStringLiteral("e\u0301") << quint32((5381 * 33 + 0x65) * 33 + 0x301);
        // Outside the Basic Multilingual Plane: the two surrogates, each a unit.
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x8C\x9F") << quint32((5381 * 33 + 0xd83c) * 33 + 0xdf1f);
    }
    void hashesUTF16Units()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(ConstellationSeed::stringHash(text), hash);
    }

    void wrapsModulo2To32()
    {
        // Long enough to wrap many times; computed the slow way in 64 bits.
        const QString text(200, QChar(u'\uffff'));
        quint64 h = 5381;
        for (int i = 0; i < 200; ++i)
            h = (h * 33 + 0xffff) % 4294967296ULL;
        QCOMPARE(ConstellationSeed::stringHash(text), quint32(h));
    }

    void drawsTheWorkedExample()
    {
        QVERIFY(ConstellationSeed::seededUnit(u"abc") == 0.09983268519863486);
        QVERIFY(ConstellationSeed::floatValue(u"abc", 0, 1) == 0.09983268519863486);
        QVERIFY(ConstellationSeed::floatValue(u"abc", -3, 3) == -2.401003888808191);
        ConstellationSeed::Sequence sequence(u"abc");
        QVERIFY(sequence.next() == 0.09983268519863486);
        QVERIFY(sequence.next() == 0.7333039296790957);
        QVERIFY(sequence.next() == 0.784669290529564);
    }

    void unitStaysBelowOne()
    {
        // The state whose mixing gives all 32 bits set is not easy to name; the mixing of the final value is
        // what matters: out / 2^32 with out = 2^32 − 1.
        QVERIFY(double(quint32(0xffffffffu)) / 4294967296.0 < 1.0);
        for (quint32 state = 0; state < 200000; ++state) {
            const double u = ConstellationSeed::unit(state * 2654435761u);
            QVERIFY(u >= 0.0 && u < 1.0);
        }
    }

    void equalEndsGiveTheEnd_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        QTest::newRow("abc") << QStringLiteral("abc");
        QTest::newRow("body") << QStringLiteral("body-17-size");
    }
    void equalEndsGiveTheEnd()
    {
        QFETCH(QString, key);
        QVERIFY(ConstellationSeed::floatValue(key, 2.5, 2.5) == 2.5);
        // Reversed ends: the value lies in (hi, lo].
        const double v = ConstellationSeed::floatValue(key, 3, -3);
        QVERIFY(v <= 3 && v > -3);
    }

    // Draw n mixes hash + n × increment: the star field reaches later draws directly.
    void reachesADrawDirectly()
    {
        const QString key = QStringLiteral("starfield-galaxy");
        ConstellationSeed::Sequence sequence(key);
        const quint32 hash = ConstellationSeed::stringHash(key);
        const quint32 multiples[] = {1831565813u, 3663131626u, 1199730143u, 3031295956u, 567894473u};
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(quint32(quint32(n) * ConstellationSeed::increment), multiples[n - 1]);
            const double drawn = sequence.next();
            QVERIFY(drawn == ConstellationSeed::unitOfMixed(hash + multiples[n - 1]));
        }
    }

    void keysOfNegativeIDsKeepTheirSign()
    {
        const QString key = QStringLiteral("body-") + QString::number(qint64(-5)) + QStringLiteral("-size");
        QCOMPARE(key, QStringLiteral("body--5-size"));
        QVERIFY(ConstellationSeed::seededUnit(key) != ConstellationSeed::seededUnit(u"body-5-size"));
    }
};

QTEST_GUILESS_MAIN(TestConstellationSeed)
#include "tst_constellationseed.moc"
