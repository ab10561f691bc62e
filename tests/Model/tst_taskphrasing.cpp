/*
 * Checks the English wording of task durations, reminders and repeat rules against fixed strings.
 * The tests are table driven: Qt Test runs a slot once per row of the slot with the same name plus
 * _data, and QFETCH reads the columns back by name, so names and types must agree in both.
 * Reminder rows vary the period and relation, while the instant, time zone and locale stay fixed.
 */
#include "Model/TaskDurationPhrasing.h"
#include "Model/TaskReminderPhrasing.h"
#include "Model/TaskRepeatPhrasing.h"

#include <QtTest>

namespace {

const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

// The instant is the same for each reminder made here, so a row's result depends on its period and
// relation alone.
TaskReminder relative(qint64 period, TaskReminderRelation relation)
{
    TaskReminder reminder;
    reminder.reminder = *JSONCoding::parseInstant("2027-03-05T15:30:00Z");
    reminder.relativePeriod = period;
    reminder.relativeTo = relation;
    return reminder;
}

} // namespace

// Lets the enum travel in a test column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TaskReminderRelation)

class TestTaskPhrasing : public QObject
{
    Q_OBJECT

private slots:
    void phrasesDurations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one hour") << qint64(3600) << "1 hour";
        QTest::newRow("two hours") << qint64(7200) << "2 hours";
        // The largest unit that divides the period evenly wins: 5400 seconds is not a whole number
        // of hours, so it reads as 5400 / 60 = 90 minutes.
        QTest::newRow("ninety minutes") << qint64(5400) << "90 minutes";
        QTest::newRow("ninety seconds") << qint64(90) << "90 seconds";
        QTest::newRow("zero is one second") << qint64(0) << "1 second";
        QTest::newRow("two weeks") << qint64(14 * 86400) << "2 weeks";
        QTest::newRow("fourteen weeks") << qint64(14 * 604800) << "14 weeks";
        QTest::newRow("two days") << qint64(2 * 86400) << "2 days";
        QTest::newRow("negative day") << qint64(-86400) << "1 day";
        QTest::newRow("week and a minute") << qint64(604800 + 60) << "10081 minutes";
        QTest::newRow("no grouping") << qint64(1234567) << "1234567 seconds";
        // The magnitude 9223372036854775808 does not fit a qint64, so the expected text stops at
        // the largest value that does.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "9223372036854775807 seconds";
    }
    void phrasesDurations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TaskDurationPhrasing::quantity(seconds), expected);
    }

    void phrasesReminders_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<TaskReminderRelation>("relation");
        QTest::addColumn<QString>("expected");
        // 15:30 UTC is 10:30 in New York, five hours behind in early March. U+202F is the narrow
        // no-break space before AM.
        const QString absolute = QStringLiteral("Friday, March 5, 2027 at 10:30") + QChar(0x202F) + "AM";
        QTest::newRow("before due") << qint64(-3600) << TaskReminderRelation::dueDate << "1 hour before due";
        QTest::newRow("after start") << qint64(86400) << TaskReminderRelation::startDate << "1 day after start";
        QTest::newRow("before end") << qint64(-2 * 604800) << TaskReminderRelation::endDate << "2 weeks before end";
        QTest::newRow("period zero") << qint64(0) << TaskReminderRelation::dueDate << absolute;
        QTest::newRow("no reference") << qint64(-3600) << TaskReminderRelation::none << absolute;
    }
    void phrasesReminders()
    {
        QFETCH(qint64, period);
        QFETCH(TaskReminderRelation, relation);
        QFETCH(QString, expected);
        const Calendar newYork(QTimeZone("America/New_York"));
        QCOMPARE(TaskReminderPhrasing::phrase(relative(period, relation), newYork, englishUS), expected);
    }

    void phrasesRepeats_data()
    {
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<qint64>("repeatMode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("daily") << qint64(86400) << qint64(0) << "Every 1 day";
        QTest::newRow("every two days") << qint64(2 * 86400) << qint64(0) << "Every 2 days";
        QTest::newRow("from completion") << qint64(604800) << qint64(2) << "Every 1 week, from the completion date";
        QTest::newRow("monthly without interval") << qint64(0) << qint64(1) << "Monthly";
        // Mode 1 wins over the interval, so the 3600 seconds leave no trace in the text.
        QTest::newRow("monthly with interval") << qint64(3600) << qint64(1) << "Monthly";
        QTest::newRow("unknown mode reads as interval") << qint64(3600) << qint64(7) << "Every 1 hour";
        QTest::newRow("no interval") << qint64(0) << qint64(0) << "";
        QTest::newRow("no interval from completion") << qint64(0) << qint64(2) << "";
        QTest::newRow("negative interval") << qint64(-86400) << qint64(0) << "";
    }
    void phrasesRepeats()
    {
        QFETCH(qint64, repeatAfter);
        QFETCH(qint64, repeatMode);
        QFETCH(QString, expected);
        const std::optional<QString> phrase = TaskRepeatPhrasing::phrase(repeatAfter, repeatMode);
        QCOMPARE(phrase.value_or(QString()), expected);
        // value_or hides the difference between no phrase and an empty one; this line insists on
        // no phrase at all.
        QCOMPARE(phrase.has_value(), !expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTaskPhrasing)
#include "tst_taskphrasing.moc"
