/*
 * Pins down the order that LocalizedCompare gives to texts: numbers by value, letters before case
 * and width, and the locale's own alphabet. Comparisons return exactly -1, 0 or 1, and most tests
 * check those values directly. The last two tests use compare() as the reference instead, checking
 * that precomputed sort keys and sorts run on several threads lead to the same order.
 */
#include "Core/LocalizedCompare.h"

#include <QtTest>

#include <algorithm>
#include <thread>

namespace {

// Passed explicitly so that results don't depend on the machine's locale. Worker threads share it
// too, which works because it is const and only read.
const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

} // namespace

class TestTextComparison : public QObject
{
    Q_OBJECT

private slots:
    // Each row lists one direction only, since orders() also checks the swapped pair.
    void orders_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("digits by value") << "Task 9"
                                         << "Task 10" << -1;
        QTest::newRow("digits by value, case differs") << "plan 2"
                                                       << "Plan 10" << -1;
        QTest::newRow("letters before case") << "apple"
                                             << "Banana" << -1;
        QTest::newRow("case only breaks ties") << "apple"
                                               << "Apple" << -1;
        QTest::newRow("width only breaks ties") << "Task" << u"Ｔａｓｋ"_qs << -1;
        // The full-width digit has to count as 9, so 9 < 10 decides before width is considered.
        QTest::newRow("full-width digits by value") << u"Task ９"_qs << "Task 10" << -1;
        QTest::newRow("accent after plain") << "resume" << u"résumé"_qs << -1;
        QTest::newRow("identical") << "Same"
                                   << "Same" << 0;
        QTest::newRow("empty first") << ""
                                     << "a" << -1;
        // Canonically equivalent forms collate equal; code points still tell them apart.
        QTest::newRow("composed and decomposed") << u"e\u0301"_qs << u"\u00e9"_qs << -1;
    }
    void orders()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(LocalizedCompare::compare(a, b, englishUS), expected);
        // Swapping the arguments must flip the sign: "Task 9" against "Task 10" gives -1, the
        // reverse 1. An expected 0 stays 0.
        QCOMPARE(LocalizedCompare::compare(b, a, englishUS), -expected);
    }

    void ignoringCaseSeesCaseAndWidthAsEqual()
    {
        QCOMPARE(LocalizedCompare::compareIgnoringCase(u"apple", u"APPLE", englishUS), 0);
        QCOMPARE(LocalizedCompare::compareIgnoringCase(u"abc", u"ＡＢＣ", englishUS), 0);
        QCOMPARE(LocalizedCompare::compareIgnoringCase(u"Item 9", u"Item 10", englishUS), -1);
        // Only inequality is required here; the direction is covered by the "case only breaks
        // ties" row.
        QVERIFY(LocalizedCompare::compareCaseSensitively(u"apple", u"APPLE", englishUS) != 0);
    }

    void cLocaleFallsBackToEnglish()
    {
        // The C locale's collation would put "Item 10" before "Item 9".
        QCOMPARE(LocalizedCompare::compare(u"Item 9", u"Item 10", QLocale::c()), -1);
    }

    void followsTheLocale()
    {
        // Swedish sorts "ö" after "z"; German sorts it with "o".
        QCOMPARE(LocalizedCompare::compare(u"öl", u"zebra", QLocale(QLocale::Swedish, QLocale::Sweden)), 1);
        QCOMPARE(LocalizedCompare::compare(u"öl", u"zebra", QLocale(QLocale::German, QLocale::Germany)), -1);
    }

    void codePointOrderPutsSupplementaryLast()
    {
        // UTF-16 units would put U+1F600 (a surrogate pair) before U+FF21.
        QCOMPARE(LocalizedCompare::compareCodePoints(u"\U0001F600", u"\uFF21"), 1);
        QCOMPARE(LocalizedCompare::compareCodePoints(u"ab", u"abc"), -1);
        QCOMPARE(LocalizedCompare::compareCodePoints(u"abc", u"abc"), 0);
    }

    void sortKeysAgreeWithCompare()
    {
        // Mixes near ties with a true duplicate ("alpha" twice), so the keys must reproduce both
        // tie-breaking and equality. Keys are addressed by position in this list.
        QList<QString> texts{"Task 10", "task 9", "Task 9", u"Ｔａｓｋ 9"_qs, "",           "Zeta",
                             "alpha",   "Alpha",  "alpha",  u"e\u0301"_qs,    u"\u00e9"_qs, "Item 2b",
                             "Item 2a", "10",     "9"};
        const LocalizedSortKeys keys(texts, englishUS);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            for (qsizetype j = 0; j < texts.size(); ++j)
                QCOMPARE(keys.compare(i, j), LocalizedCompare::compare(texts[i], texts[j], englishUS));
        }
    }

    void sortsTheSameOnEveryThread()
    {
        QList<QString> titles;
        // Because 37 is odd, each number meets both letters, giving 74 distinct titles, each
        // repeated at least 27 times. std::sort may reorder equal elements, but identical strings
        // leave the result unchanged.
        for (int i = 0; i < 2000; ++i)
            titles.append(QStringLiteral("Task %1 %2").arg(i % 37).arg(i % 2 ? "a" : "A"));
        auto sortedCopy = [titles] {
            QList<QString> copy = titles;
            std::sort(copy.begin(), copy.end(),
                      [](const QString& a, const QString& b) { return LocalizedCompare::isBefore(a, b, englishUS); });
            return copy;
        };
        const QList<QString> here = sortedCopy();
        // Sized before any thread starts, so the references the threads hold stay valid and each
        // thread writes its own element.
        std::vector<QList<QString>> results(4);
        std::vector<std::thread> threads;
        for (QList<QString>& result : results)
            threads.emplace_back([&result, &sortedCopy] { result = sortedCopy(); });
        // Joining must come before the results are read, and a std::thread destroyed while still
        // joinable would terminate the program.
        for (std::thread& thread : threads)
            thread.join();
        for (const QList<QString>& result : results)
            QCOMPARE(result, here);
        // Lower case first among texts that differ only in case.
        QCOMPARE(here.first(), QStringLiteral("Task 0 a"));
    }
};

QTEST_GUILESS_MAIN(TestTextComparison)
#include "tst_localizedcompare.moc"
