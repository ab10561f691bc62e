/*
 * Checks which words QuickAddMagic reads as a date and which local moment they give. A text is
 * split into words, matchDatePhrase tries them at one index against a given "now" and calendar,
 * and phraseAt() turns the result into a string such as "2026-03-14 00:00 /2", or "none". The
 * tables cover the accepted forms, the ends of weeks and months, the range of dates and the days
 * that time zones skip. The current time is always passed in, so no result depends on the day the
 * tests run. Ordinal days and the name tables are also checked directly.
 */
#include "Model/QuickAddMagic.h"

#include "CalendarTesting.h"

#include <QtTest>

using namespace CalendarTesting;

namespace {

QList<QuickAddMagic::Word> wordsOf(const QString& text)
{
    return QuickAddMagic::words(QuickAddMagic::Characters(text));
}

// The local moment and the number of words of the phrase at the first word, or "none".
QString phraseAt(const QString& text, qsizetype index, const QString& now, const Calendar& calendar)
{
    const QList<QuickAddMagic::Word> words = wordsOf(text);
    // Both the text of "now" and the result are local times of the calendar under test, so a test
    // never has to name a UTC offset.
    const std::optional<QuickAddMagic::DateMatch> match =
        QuickAddMagic::matchDatePhrase(words, index, local(calendar, now), calendar);
    if (!match)
        return QStringLiteral("none");
    qsizetype count = 0;
    // Only words that lie wholly inside the matched range count. In "march 15th" tried at index 1
    // the range covers just "15th", which gives 1.
    for (const QuickAddMagic::Word& word : words)
        count += word.range.start >= match->range.start && word.range.end <= match->range.end ? 1 : 0;
    return localText(calendar, match->moment) + QStringLiteral(" /") + QString::number(count);
}

// The time is not midnight, so the results show whether a phrase names a day, giving 00:00, or
// adds to now, keeping 10:30.
const QString wednesday = QStringLiteral("2026-03-11 10:30");

} // namespace

class TestQuickAddDatePhrases : public QObject
{
    Q_OBJECT

private slots:
    void recognisesPhrasesInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        const QString w = wednesday;
        QTest::newRow("today") << "today" << w << "2026-03-11 00:00 /1";
        // The result is the start of the day, the same as for "today", and not an evening hour.
        QTest::newRow("tonight") << "tonight" << w << "2026-03-11 00:00 /1";
        QTest::newRow("tomorrow") << "Tomorrow" << w << "2026-03-12 00:00 /1";
        // The weekend is given by its Saturday.
        QTest::newRow("this weekend") << "this weekend" << w << "2026-03-14 00:00 /2";
        // Two days on from Wednesday, which is Friday.
        QTest::newRow("later this week") << "later this week" << w << "2026-03-13 00:00 /3";
        // Nine days on: the two days of "later this week" and a further seven.
        QTest::newRow("later next week") << "later next week" << w << "2026-03-20 00:00 /3";
        // Seven days on, so again a Wednesday, not the first day of the week.
        QTest::newRow("next week") << "next week" << w << "2026-03-18 00:00 /2";
        // Unlike "next week", this goes to the first day and not to the same day a month later.
        QTest::newRow("next month") << "next month" << w << "2026-04-01 00:00 /2";
        QTest::newRow("end of month") << "end of month" << w << "2026-03-31 00:00 /3";
        QTest::newRow("friday") << "friday" << w << "2026-03-13 00:00 /1";
        // "next" does not skip a week: the result is that of "friday" alone, with one more word
        // matched.
        QTest::newRow("next friday") << "next friday" << w << "2026-03-13 00:00 /2";
        // Today's own weekday means today, not a week from now.
        QTest::newRow("wed is today") << "wed" << w << "2026-03-11 00:00 /1";
        QTest::newRow("next wednesday is today") << "next wednesday" << w << "2026-03-11 00:00 /2";
        QTest::newRow("monday") << "monday" << w << "2026-03-16 00:00 /1";
        // Words are compared whole, so punctuation at the end prevents the match.
        QTest::newRow("weekday with comma") << "friday," << w << "none";
        QTest::newRow("next anything else") << "next thing" << w << "none";
        // The "in" phrases add to the present moment and so keep the time of day.
        QTest::newRow("in 3 hours") << "in 3 hours" << w << "2026-03-11 13:30 /3";
        QTest::newRow("in 2 days") << "in 2 days" << w << "2026-03-13 10:30 /3";
        QTest::newRow("in 2 weeks") << "in 2 weeks" << w << "2026-03-25 10:30 /3";
        QTest::newRow("in 1 month") << "in 1 month" << w << "2026-04-11 10:30 /3";
        QTest::newRow("in 0 days") << "in 0 days" << w << "2026-03-11 10:30 /3";
        // A sign is part of the number, and a negative count goes back in time.
        QTest::newRow("in -1 day") << "in -1 day" << w << "2026-03-10 10:30 /3";
        QTest::newRow("in +2 hours") << "in +2 hours" << w << "2026-03-11 12:30 /3";
        QTest::newRow("in two days") << "in two days" << w << "none";
        // Hours, days, weeks and months are matched; years are not.
        QTest::newRow("in 2 years") << "in 2 years" << w << "none";
        QTest::newRow("in 2") << "in 2" << w << "none";
        QTest::newRow("iso") << "2026-04-05" << w << "2026-04-05 00:00 /1";
        // A date written with its year is never moved forward.
        QTest::newRow("iso in the past stays") << "2020-01-02" << w << "2020-01-02 00:00 /1";
        // The year has to come first with dashes; there is no day-first reading as there is with
        // slashes.
        QTest::newRow("dashes, short first piece") << "05-04-2026" << w << "none";
        QTest::newRow("dashes, two pieces") << "2026-04" << w << "none";
        // Both readings are possible here and the day wins: 5 April, not 4 May.
        QTest::newRow("day first") << "5/4" << w << "2026-04-05 00:00 /1";
        // There is no month 15, so the day-first reading fails and the month-first one is tried.
        QTest::newRow("month first") << "4/15" << w << "2026-04-15 00:00 /1";
        // 1 March 2026 lies before 11 March, so a date without a year moves to 2027.
        QTest::newRow("past rolls to next year") << "1/3" << w << "2027-03-01 00:00 /1";
        // The comparison is by day: midnight today is earlier than 10:30 but does not count as
        // past.
        QTest::newRow("today is not past") << "11/3" << w << "2026-03-11 00:00 /1";
        // April has 30 days and there is no month 31, so both readings fail.
        QTest::newRow("no such day either way") << "31/4" << w << "none";
        QTest::newRow("two-digit year") << "5/4/27" << w << "2027-04-05 00:00 /1";
        QTest::newRow("four-digit past year") << "5/4/1999" << w << "1999-04-05 00:00 /1";
        // Two-digit years up to 69 belong to the 2000s, and from 70 to the 1900s.
        QTest::newRow("year 69") << "5/4/69" << w << "2069-04-05 00:00 /1";
        QTest::newRow("year 70") << "5/4/70" << w << "1970-04-05 00:00 /1";
        // Only two-digit years get a century added; 100 is taken as it stands.
        QTest::newRow("three-digit year") << "5/4/100" << w << "0100-04-05 00:00 /1";
        // A year that is not a number is dropped, and the date is then treated as one without a
        // year.
        QTest::newRow("non-numeric year ignored") << "5/4/xx" << w << "2026-04-05 00:00 /1";
        QTest::newRow("dotted with point") << "15.3." << w << "2026-03-15 00:00 /1";
        // Without a year the dotted form needs its closing point.
        QTest::newRow("dotted without point") << "15.3" << w << "none";
        QTest::newRow("dotted with year") << "15.3.27" << w << "2027-03-15 00:00 /1";
        // Month 15 does not exist, and dotted dates do not fall back to the other order as slashes
        // do.
        QTest::newRow("dotted, never month first") << "3.15.27" << w << "none";
        QTest::newRow("month name then day") << "march 15" << w << "2026-03-15 00:00 /2";
        QTest::newRow("day then month name") << "15 march" << w << "2026-03-15 00:00 /2";
        QTest::newRow("jan 5 next year") << "jan 5" << w << "2027-01-05 00:00 /2";
        // Neither 2026 nor 2027 has this day, and the search does not go on to 2028.
        QTest::newRow("feb 29 of a common year") << "feb 29" << w << "none";
        // After a month name the day must be a plain number, so nothing matches at the first word.
        QTest::newRow("month name with ordinal") << "march 15th" << w << "none";
        QTest::newRow("ordinal this month") << "15th" << w << "2026-03-15 00:00 /1";
        // The 5th of March has passed, so the next month is used.
        QTest::newRow("ordinal past, next month") << "5th" << w << "2026-04-05 00:00 /1";
        QTest::newRow("ordinal today") << "11th" << w << "2026-03-11 00:00 /1";
        QTest::newRow("ordinal 31") << "31st" << w << "2026-03-31 00:00 /1";
        // The suffix need not fit the number.
        QTest::newRow("ordinal with any suffix") << "2st" << w << "2026-04-02 00:00 /1";
        QTest::newRow("ordinal 0") << "0th" << w << "none";
        QTest::newRow("ordinal 32") << "32nd" << w << "none";
        // A month name needs a day beside it, while a weekday name such as "sat" in the next row
        // is enough by itself.
        QTest::newRow("abbreviation alone") << "may" << w << "none";
        QTest::newRow("sat alone") << "sat" << w << "2026-03-14 00:00 /1";
    }
    void recognisesPhrasesInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        QCOMPARE(phraseAt(text, 0, now, zone("Europe/Berlin")), expected);
    }

    void followsTheWeekdayAndMonthEdges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("this weekend on saturday") << "this weekend"
                                                  << "2026-03-14 09:00"
                                                  << "2026-03-14 00:00 /2";
        // On a Sunday the weekend is still running, so the result is today and neither the
        // Saturday before nor the one after.
        QTest::newRow("this weekend on sunday") << "this weekend"
                                                << "2026-03-15 09:00"
                                                << "2026-03-15 00:00 /2";
        QTest::newRow("this weekend on friday") << "this weekend"
                                                << "2026-03-13 09:00"
                                                << "2026-03-14 00:00 /2";
        // From Friday to Sunday there is no later day to offer and the phrase means today. On
        // Monday it is again two days on, the 18th.
        QTest::newRow("later this week on friday") << "later this week"
                                                   << "2026-03-13 09:00"
                                                   << "2026-03-13 00:00 /3";
        QTest::newRow("later this week on sunday") << "later this week"
                                                   << "2026-03-15 09:00"
                                                   << "2026-03-15 00:00 /3";
        QTest::newRow("later this week on monday") << "later this week"
                                                   << "2026-03-16 09:00"
                                                   << "2026-03-18 00:00 /3";
        // On a Saturday only the seven days are added, 14 to 21; on the Thursday below it is nine,
        // 12 to 21.
        QTest::newRow("later next week on saturday") << "later next week"
                                                     << "2026-03-14 09:00"
                                                     << "2026-03-21 00:00 /3";
        QTest::newRow("later next week on thursday") << "later next week"
                                                     << "2026-03-12 09:00"
                                                     << "2026-03-21 00:00 /3";
        // Going to the 1st avoids the trap of a 31 February, which could end up in March.
        QTest::newRow("next month on 31 january") << "next month"
                                                  << "2026-01-31 10:30"
                                                  << "2026-02-01 00:00 /2";
        // The day is shortened to the last one of the shorter month, and the time is kept.
        QTest::newRow("in 1 month on 31 january") << "in 1 month"
                                                  << "2026-01-31 10:30"
                                                  << "2026-02-28 10:30 /3";
        QTest::newRow("in 1 month on 31 january, leap year") << "in 1 month"
                                                             << "2028-01-31 10:30"
                                                             << "2028-02-29 10:30 /3";
        QTest::newRow("next month in december") << "next month"
                                                << "2026-12-15 10:30"
                                                << "2027-01-01 00:00 /2";
        QTest::newRow("end of month, leap february") << "end of month"
                                                     << "2028-02-10 10:30"
                                                     << "2028-02-29 00:00 /3";
        QTest::newRow("end of december") << "end of month"
                                         << "2026-12-10 10:30"
                                         << "2026-12-31 00:00 /3";
        // April has no 31st, so the search moves on to May instead of settling for the 30th.
        QTest::newRow("ordinal 31 in april") << "31st"
                                             << "2026-04-10 10:30"
                                             << "2026-05-31 00:00 /1";
        // Moving on from December also has to raise the year.
        QTest::newRow("ordinal 5 in december") << "5th"
                                               << "2026-12-10 10:30"
                                               << "2027-01-05 00:00 /1";
        QTest::newRow("ordinal 30 from february") << "30th"
                                                  << "2026-02-10 10:30"
                                                  << "2026-03-30 00:00 /1";
        QTest::newRow("ordinal 29 in a common february") << "29th"
                                                         << "2026-02-10 10:30"
                                                         << "2026-03-29 00:00 /1";
        // 2028 is a leap year and the day is still ahead, so the phrase that fails in 2026 matches
        // here.
        QTest::newRow("february 29 of a leap year") << "feb 29"
                                                    << "2028-01-10 10:30"
                                                    << "2028-02-29 00:00 /2";
        QTest::newRow("29 february given with its year") << "29/2/2028" << wednesday << "2028-02-29 00:00 /1";
        // The year was given, so no other year is tried.
        QTest::newRow("29 february of a common year") << "29/2/2027" << wednesday << "none";
    }
    void followsTheWeekdayAndMonthEdges()
    {
        QFETCH(QString, text);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        QCOMPARE(phraseAt(text, 0, now, zone("Europe/Berlin")), expected);
    }

    void matchesAtTheGivenIndexOnly()
    {
        const Calendar calendar = zone("Europe/Berlin");
        // Tried from the second word, "15th" stands alone as an ordinal, although the whole phrase
        // does not match from the first word.
        QCOMPARE(phraseAt("march 15th", 1, wednesday, calendar), "2026-03-15 00:00 /1");
        // A later match is not searched for; the caller has to try each index.
        QCOMPARE(phraseAt("pay rent friday", 1, wednesday, calendar), "none");
        QCOMPARE(phraseAt("pay rent friday", 2, wednesday, calendar), "2026-03-13 00:00 /1");
        // An index past the end or below zero gives no match instead of reading outside the list.
        QCOMPARE(phraseAt("friday", 1, wednesday, calendar), "none");
        QCOMPARE(phraseAt("friday", -1, wednesday, calendar), "none");
    }

    // Dates that stored tasks cannot hold are days that do not exist; an addition past them leaves now.
    void keepsDatesWithinWhatCanBeStored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // This number can be read but lies past the year 9999, so the phrase fails as a whole.
        QTest::newRow("five-digit year") << "5/4/12026"
                                         << "none";
        QTest::newRow("five-digit year, dotted") << "5.4.99999"
                                                 << "none";
        QTest::newRow("negative year") << "5/4/-999"
                                       << "none";
        QTest::newRow("year 0") << "5/4/0000"
                                << "none";
        QTest::newRow("largest year") << "9999-12-31"
                                      << "9999-12-31 00:00 /1";
        QTest::newRow("smallest year") << "0001-01-02"
                                       << "0001-01-02 00:00 /1";
        // This one is too long for a 64-bit integer, so it counts as no number. The year is
        // dropped and the result is the next 5 April.
        QTest::newRow("huge year") << "5/4/99999999999999999999"
                                   << "2026-04-05 00:00 /1";
        // The phrase still matches with its three words, but the sum lies far past the year 9999
        // and the moment stays at now.
        QTest::newRow("days past the range") << "in 9999999 days"
                                             << "2026-03-11 10:30 /3";
        QTest::newRow("hours past 64 bits") << "in 9223372036854775807 hours"
                                            << "2026-03-11 10:30 /3";
        QTest::newRow("hours below 64 bits") << "in -9223372036854775808 hours"
                                             << "2026-03-11 10:30 /3";
        // One more than the largest 64-bit value cannot be read as a number, so here the phrase
        // itself fails.
        QTest::newRow("count past 64 bits") << "in 9223372036854775808 hours"
                                            << "none";
        // The count fits into 64 bits, but seven times as many days would not, so the
        // multiplication has to be guarded.
        QTest::newRow("weeks past 64 bits") << "in 9223372036854775807 weeks"
                                            << "2026-03-11 10:30 /3";
        QTest::newRow("months past the range") << "in 120000 months"
                                               << "2026-03-11 10:30 /3";
        // 24312 months are 2026 years, which would lead from March 2026 to the year 0, just below
        // the smallest year.
        QTest::newRow("months back past year 1") << "in -24312 months"
                                                 << "2026-03-11 10:30 /3";
    }
    void keepsDatesWithinWhatCanBeStored()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // UTC has no clock changes, so these results depend on the range of dates alone.
        QCOMPARE(phraseAt(text, 0, wednesday, zone("UTC")), expected);
    }

    void skipsDaysThatDaylightSavingOmits()
    {
        // Santiago's clocks jumped from 00:00 to 01:00 on 8 September 2024: that day starts at 01:00.
        const Calendar santiago = zone("America/Santiago");
        // A day begins at its first existing moment, so the result is 01:00 and not a midnight
        // that never was.
        QCOMPARE(phraseAt("tomorrow", 0, "2024-09-07 10:00", santiago), "2024-09-08 01:00 /1");
        QCOMPARE(phraseAt("8/9", 0, "2024-09-07 10:00", santiago), "2024-09-08 01:00 /1");
        QCOMPARE(phraseAt("8th", 0, "2024-09-07 10:00", santiago), "2024-09-08 01:00 /1");
        // Apia left out 30 December 2011 altogether.
        const Calendar apia = zone("Pacific/Apia");
        // The day was asked for by its full date, and a day that does not exist gives no match.
        QCOMPARE(phraseAt("30/12/2011", 0, "2011-12-20 10:00", apia), "none");
        // An ordinal may move on: December has no 30th here, so the 30th of January is used.
        QCOMPARE(phraseAt("30th", 0, "2011-12-20 10:00", apia), "2012-01-30 00:00 /1");
        QCOMPARE(phraseAt("31/12/2011", 0, "2011-12-20 10:00", apia), "2011-12-31 00:00 /1");
        // Adding a day into Berlin's spring gap gives the first time after it; elapsed hours run across it.
        const Calendar berlin = zone("Europe/Berlin");
        // 02:30 does not exist on 29 March, and the result is the end of the gap, 03:00, not
        // 03:30.
        QCOMPARE(phraseAt("in 1 day", 0, "2026-03-28 02:30", berlin), "2026-03-29 03:00 /3");
        // 01:30 is 00:30 UTC. Two hours later it is 02:30 UTC, which is 04:30 in summer time.
        QCOMPARE(phraseAt("in 2 hours", 0, "2026-03-29 01:30", berlin), "2026-03-29 04:30 /3");
        // Weeks are added on the calendar, so the local time stays 02:30 although the clocks go
        // back that night.
        QCOMPARE(phraseAt("in 1 week", 0, "2026-10-18 02:30", berlin), "2026-10-25 02:30 /3");
    }

    void readsOrdinalDays_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint64>("day");
        QTest::newRow("1st") << "1st" << qint64(1);
        QTest::newRow("22nd") << "22nd" << qint64(22);
        QTest::newRow("3rd") << "3rd" << qint64(3);
        QTest::newRow("+4th") << "+4th" << qint64(4);
        // A day of 0 in this table stands for no result, which is possible because valid days
        // begin at 1.
        QTest::newRow("th alone") << "th" << qint64(0);
        // Everything before the suffix has to be a number, and "4x" is not.
        QTest::newRow("4 th") << "4xth" << qint64(0);
        QTest::newRow("no suffix") << "4" << qint64(0);
        QTest::newRow("32nd") << "32nd" << qint64(0);
    }
    void readsOrdinalDays()
    {
        QFETCH(QString, word);
        QFETCH(qint64, day);
        QCOMPARE(QuickAddMagic::parseOrdinalDay(word).value_or(0), day);
    }

    void nameTablesHoldEveryName()
    {
        QCOMPARE(QuickAddMagic::weekdayNames().size(), 18);
        QCOMPARE(QuickAddMagic::monthNames().size(), 24);
        // Thursday is 5 here, while Qt::Thursday is 4, so these numbers cannot be mixed with Qt's
        // weekday numbers without converting them.
        QCOMPARE(QuickAddMagic::weekdayNames().value("thurs"), 5);
        QCOMPARE(QuickAddMagic::monthNames().value("sept"), 9);
    }
};

// Nothing here needs a GUI, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestQuickAddDatePhrases)
#include "tst_quickadddatephrases.moc"
