/*
 * Checks the texts LocalizedText builds for people: byte counts with a unit, and lists joined into
 * a phrase. Data tables drive both under the C locale, and a separate case checks that the decimal
 * separator follows the locale.
 */
#include "Core/LocalizedText.h"

#include <QtTest>

class TestLocalizedText : public QObject
{
    Q_OBJECT

private slots:
    // Values are wrapped in qint64 because Qt Test requires a row's data to match the column's
    // type exactly.
    void byteCounts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("bytes") << qint64(999) << "999 bytes";
        QTest::newRow("kilobytes are whole") << qint64(1'499) << "1 kB";
        // 12.5 kB is a tie, and it has to round up.
        QTest::newRow("kilobytes round") << qint64(12'500) << "13 kB";
        // 999.999 kB rounds to 1000 kB, so the unit must take rounding into account.
        QTest::newRow("rounding up reaches the next unit") << qint64(999'999) << "1 MB";
        QTest::newRow("megabytes keep one decimal") << qint64(209'715'200) << "209.7 MB";
        QTest::newRow("one past the limit") << qint64(209'715'201) << "209.7 MB";
        QTest::newRow("no trailing zero") << qint64(300'000'000) << "300 MB";
        // 1.254 GB is cut to two decimals, while megabytes keep one: 209.7152 becomes 209.7.
        QTest::newRow("gigabytes keep two decimals") << qint64(1'254'000'000) << "1.25 GB";
        QTest::newRow("gigabytes drop a trailing zero") << qint64(1'500'000'000) << "1.5 GB";
        QTest::newRow("petabytes") << qint64(1'234'000'000'000'000) << "1.23 PB";
        // Negative counts are shown as zero rather than with a minus sign.
        QTest::newRow("negative") << qint64(-5) << "0 bytes";
    }
    void byteCounts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(LocalizedText::byteCount(bytes, QLocale::c()), expected);
    }

    void byteCountsFollowTheLocale()
    {
        QCOMPARE(LocalizedText::byteCount(209'715'200, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("209,7 MB"));
    }

    void lists_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"Too big"} << "Too big";
        QTest::newRow("two") << QStringList{"a", "b"} << "a and b";
        // The comma before "and" appears from three items on; two items are joined without one.
        QTest::newRow("three") << QStringList{"a", "b", "c"} << "a, b, and c";
    }
    void lists()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, expected);
        QCOMPARE(LocalizedText::list(items, QLocale::c()), expected);
    }
};

QTEST_GUILESS_MAIN(TestLocalizedText)
#include "tst_localizedtext.moc"
