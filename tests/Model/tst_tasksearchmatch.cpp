/*
 * Checks that priorities are clamped to 0 through 5, and that numbers in search texts and task
 * identifiers are read and matched to tasks. Qt Test calls each `_data` slot first and then runs
 * the slot of the same name once per row; QFETCH pulls columns by name, so names and types must
 * agree between the two. Parser rows carry a `present` flag because a text without a number gives
 * an empty optional, which must stay distinct from a parsed zero. The final test joins both
 * readings: a search may be answered by a task's id or by the number in its identifier.
 */
#include "Model/TaskPriority.h"
#include "Model/TaskSearchMatch.h"

#include <QtTest>

class TestTaskSearchMatch : public QObject
{
    Q_OBJECT

private slots:
    void clampsPriorities_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<qint64>("clamped");
        // `named` says whether the raw number is itself a priority: 6 clamps to 5, yet
        // fromRawValue(6) must be empty.
        QTest::addColumn<bool>("named");
        QTest::newRow("below range") << qint64(-1) << qint64(0) << false;
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << qint64(0) << false;
        QTest::newRow("unset") << qint64(0) << qint64(0) << true;
        QTest::newRow("high") << qint64(3) << qint64(3) << true;
        QTest::newRow("do now") << qint64(5) << qint64(5) << true;
        QTest::newRow("above range") << qint64(6) << qint64(5) << false;
        // Clamping has to look at all 64 bits: cut down to 32, this value would turn into -1 and
        // clamp to 0 instead of 5.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << qint64(5) << false;
    }
    void clampsPriorities()
    {
        QFETCH(qint64, raw);
        QFETCH(qint64, clamped);
        QFETCH(bool, named);
        QCOMPARE(TaskPriority::clamping(raw).rawValue(), clamped);
        const std::optional<TaskPriority> exact = TaskPriority::fromRawValue(raw);
        QCOMPARE(exact.has_value(), named);
        if (exact)
            QCOMPARE(exact->rawValue(), raw);
    }

    void prioritiesInOrder()
    {
        QList<qint64> raw;
        for (TaskPriority priority : TaskPriority::allCases())
            raw.append(priority.rawValue());
        QCOMPARE(raw, QList<qint64>({0, 1, 2, 3, 4, 5}));
        QCOMPARE(TaskPriority(TaskPriority::doNow).rawValue(), 5);
    }

    void readsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("hash number") << "#42" << true << qint64(42);
        QTest::newRow("bare number") << "42" << true << qint64(42);
        // White space is dropped at both ends before the hash is read. Inside the number, as in
        // `#4 2`, it makes the whole text fail rather than yield 4.
        QTest::newRow("spaces and line breaks") << " \n#42\t\r\n" << true << qint64(42);
        QTest::newRow("negative") << "#-3" << true << qint64(-3);
        QTest::newRow("plus") << "#+7" << true << qint64(7);
        QTest::newRow("hash alone") << "#" << false << qint64(0);
        QTest::newRow("empty") << "  " << false << qint64(0);
        QTest::newRow("letters") << "#abc" << false << qint64(0);
        QTest::newRow("inner space") << "#4 2" << false << qint64(0);
        QTest::newRow("two hashes") << "##42" << false << qint64(0);
        // One more than the largest qint64, so the overflow must give no value instead of wrapping
        // to a negative number.
        QTest::newRow("too large") << "#9223372036854775808" << false << qint64(0);
    }
    void readsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const std::optional<qint64> number = TaskSearchMatch::numericValue(text);
        QCOMPARE(number.has_value(), present);
        // In rows without a number the value column is only a filler, and dereferencing an empty
        // optional would be undefined.
        if (present)
            QCOMPARE(*number, value);
    }

    void readsIdentifierNumbers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("value");
        QTest::newRow("project") << "PROJ-42" << true << qint64(42);
        // The number is what follows the last dash, so this gives 7. A text without a dash, like
        // `#42`, is read whole.
        QTest::newRow("several dashes") << "A-B-7" << true << qint64(7);
        QTest::newRow("hash form") << "#42" << true << qint64(42);
        QTest::newRow("hash after dash") << "PROJ-#9" << true << qint64(9);
        QTest::newRow("trailing dash") << "PROJ-" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("dashes only") << "--" << false << qint64(0);
        QTest::newRow("not a number") << "PROJ-4a" << false << qint64(0);
    }
    void readsIdentifierNumbers()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, present);
        QFETCH(qint64, value);
        const std::optional<qint64> number = TaskSearchMatch::identifierNumber(identifier);
        QCOMPARE(number.has_value(), present);
        if (present)
            QCOMPARE(*number, value);
    }

    void matchesHashIDs_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("matches");
        QTest::newRow("by id") << "#42" << qint64(42) << "" << true;
        QTest::newRow("by identifier") << "#42" << qint64(7) << "PROJ-42" << true;
        // The prefix plays no part: `#42` finds PROJ-42 and OTHER-42 alike.
        QTest::newRow("by another project's identifier") << "#42" << qint64(7) << "OTHER-42" << true;
        QTest::newRow("by hash identifier") << "#42" << qint64(7) << "#42" << true;
        QTest::newRow("surrounded by white space") << "\n  #42 \t" << qint64(42) << "" << true;
        // The hash is required here, although numericValue() also reads a bare `42`.
        QTest::newRow("no hash") << "42" << qint64(42) << "PROJ-42" << false;
        QTest::newRow("other number") << "#43" << qint64(42) << "PROJ-42" << false;
        QTest::newRow("offline id") << "#-3" << qint64(-3) << "" << true;
        QTest::newRow("plus sign") << "#+7" << qint64(7) << "" << true;
        // Id 0 would match if a failed reading were taken as zero, so an unreadable search has to
        // end without a match.
        QTest::newRow("hash alone") << "#" << qint64(0) << "" << false;
        QTest::newRow("letters") << "#abc" << qint64(0) << "abc" << false;
        QTest::newRow("inner space") << "#4 2" << qint64(42) << "" << false;
        QTest::newRow("two hashes") << "##42" << qint64(42) << "PROJ-42" << false;
    }
    void matchesHashIDs()
    {
        QFETCH(QString, search);
        QFETCH(qint64, id);
        QFETCH(QString, identifier);
        QFETCH(bool, matches);
        VikunjaTask task;
        task.id = id;
        task.identifier = identifier;
        QCOMPARE(TaskSearchMatch::matchesHashID(search, task), matches);
    }
};

// The `.moc` include that follows is needed because a Q_OBJECT class is defined in this source
// file, and the generated code must see that definition.
QTEST_GUILESS_MAIN(TestTaskSearchMatch)
#include "tst_tasksearchmatch.moc"
