/*
 * Checks that parseInteger yields a number only when the whole text is an optional sign followed
 * by ASCII digits and the result fits the target type, and std::nullopt otherwise. One table of
 * texts drives a test that parses each text as UTF-16 and again as UTF-8 bytes; a second test
 * steps across the limits of other integer types.
 */
#include "Core/IntegerParsing.h"

#include <QtTest>

class TestIntegerParsing : public QObject
{
    Q_OBJECT

private slots:
    void parsesWholeSignedIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        // In the rows marked false the last column is only a filler: it is compared for valid rows
        // alone.
        QTest::newRow("plain") << "42" << true << qint64(42);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("minus") << "-3" << true << qint64(-3);
        QTest::newRow("minus zero") << "-0" << true << qint64(0);
        QTest::newRow("leading zeros") << "007" << true << qint64(7);
        QTest::newRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        // The magnitude here is 2^63, one more than the largest qint64, so reading the digits as a
        // positive qint64 and negating afterwards would overflow.
        QTest::newRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("one past largest") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("one past smallest") << "-9223372036854775809" << false << qint64(0);
        QTest::newRow("far too long") << "123456789012345678901234567890" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign alone") << "-" << false << qint64(0);
        QTest::newRow("two signs") << "+-1" << false << qint64(0);
        QTest::newRow("leading space") << " 1" << false << qint64(0);
        QTest::newRow("trailing space") << "1 " << false << qint64(0);
        QTest::newRow("inner space") << "4 2" << false << qint64(0);
        QTest::newRow("grouping") << "1,000" << false << qint64(0);
        QTest::newRow("fraction") << "1.0" << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٤٢") << false << qint64(0);
        QTest::newRow("full-width digits") << QString::fromUtf8("４２") << false << qint64(0);
    }
    void parsesWholeSignedIntegers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const std::optional<qint64> parsed = parseInteger<qint64>(QStringView(text));
        // QCOMPARE leaves the test on a mismatch, so the dereference below is reached only when a
        // value is present.
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
        // Header values arrive as bytes and follow the same rule.
        const QByteArray bytes = text.toUtf8();
        // Compares the optionals themselves, so a refused text must be refused as bytes too.
        QCOMPARE(parseInteger<qint64>(QByteArrayView(bytes)), parsed);
    }

    void fitsTheTargetWidth()
    {
        QCOMPARE(parseInteger<int>(u"2147483647"), std::optional<int>(2147483647));
        QCOMPARE(parseInteger<int>(u"2147483648"), std::nullopt);
        QCOMPARE(parseInteger<int>(u"-2147483648"), std::optional<int>(std::numeric_limits<int>::min()));
        // qint8 ends at -128, so this is one below it.
        QCOMPARE(parseInteger<qint8>(u"-129"), std::nullopt);
        QCOMPARE(parseInteger<quint64>(u"18446744073709551615"), std::optional<quint64>(~quint64(0)));
        QCOMPARE(parseInteger<quint64>(u"18446744073709551616"), std::nullopt);
        // A minus sign is no error for an unsigned type; the value decides: -1 is out of range,
        // while -0 is 0 and fits.
        QCOMPARE(parseInteger<quint32>(u"-1"), std::nullopt);
        QCOMPARE(parseInteger<quint32>(u"-0"), std::optional<quint32>(0));
    }
};

QTEST_GUILESS_MAIN(TestIntegerParsing)
#include "tst_integerparsing.moc"
