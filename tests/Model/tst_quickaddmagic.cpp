/*
 * Data-driven checks of the quick-add parser, which turns one typed line into a title, labels, a
 * project, a priority, assignees, a start date, a due date and a repeat. Most rows go through a
 * local parse helper that fixes the clock, the time zone and the known projects and labels, so the
 * expected values can be plain literals. Lists, ranges and dates are flattened to short strings
 * before comparison, which lets a failing row print something readable. The scanner, the time-word
 * reader and the repeat's display text are also called directly.
 */
#include "Model/QuickAddMagic.h"

#include "CalendarTesting.h"

#include <QtTest>

using QuickAddMagic::Characters;
using namespace CalendarTesting;

namespace {

// The path differs from the title on purpose. A row that types "+Parent" can then show that
// matching looks at the title and not at the path.
ProjectPath project(qint64 id, const QString& title)
{
    Project p;
    p.id = id;
    p.title = title;
    return {p, QStringLiteral("Parent / ") + title};
}

VikunjaLabel label(qint64 id, const QString& title)
{
    return {id, title, QStringLiteral("e8e8e8")};
}

// Order matters here: comparesWholeResults expects the project for "+Errands" at index 0.
const QList<ProjectPath> projects{project(1, "Errands"), project(2, "Homework"), project(3, "Home"),
                                  project(4, "Caf\u00e9")};
// Two labels share the title "home", so a match must settle on one of them. The rows expect id 10,
// the earlier one. The accented entry is stored precomposed, to be matched by text typed with
// combining marks.
const QList<VikunjaLabel> labels{label(10, "home"), label(11, "Urgent"), label(12, "home"), label(13, "\u00c9t\u00e9")};

// The static local builds the calendar on the first call and reuses it. That call comes from a
// default argument of parse, so nothing has to be set up beforehand.
const Calendar& berlin()
{
    static const Calendar calendar = zone("Europe/Berlin");
    return calendar;
}

// Wednesday 11 March 2026, 10:30 in Berlin.
Instant wednesday()
{
    return local(berlin(), "2026-03-11 10:30");
}

// Default arguments are evaluated at each call. A test that passes its own calendar must pass a
// matching "now" as well, because the default instant is meant for Berlin.
ParsedQuickAdd parse(const QString& text, Instant now = wednesday(), const Calendar& calendar = berlin())
{
    return QuickAddMagic::parse(text, now, calendar, projects, labels);
}

// Writes each token as start-end:value. The end is exclusive and the range covers the prefix and
// quotes, while the value leaves them out: "a *home b" gives "2-7:home".
QString tokensText(const QList<QuickAddMagic::PrefixToken>& tokens)
{
    QStringList parts;
    for (const QuickAddMagic::PrefixToken& token : tokens)
        parts.append(QStringLiteral("%1-%2:%3").arg(token.range.start).arg(token.range.end).arg(token.value));
    return parts.join(QLatin1Char(' '));
}

QString rangesText(const QList<QuickAddRange>& ranges)
{
    QStringList parts;
    for (const QuickAddRange& range : ranges)
        parts.append(QStringLiteral("%1-%2").arg(range.start).arg(range.end));
    return parts.join(QLatin1Char(' '));
}

// The id is included because the titles alone could not tell label 10 from label 12.
QStringList labelTitles(const QList<VikunjaLabel>& list)
{
    QStringList titles;
    for (const VikunjaLabel& l : list)
        titles.append(QStringLiteral("%1:%2").arg(l.id).arg(l.title));
    return titles;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// "_data", which supplies its rows. Rename both together, or the QFETCH calls find no data. The
// column names must also match the QFETCH variable names exactly.
class TestQuickAddMagic : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so code that falls back on the default locale gives the
    // same text on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Text that starts and ends with the same quote character becomes the title as it stands,
    // minus that outer pair. The "literal" column says that nothing else may be recognised.
    void takesAWholeQuotedTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("literal");
        QTest::newRow("double quotes") << "\"Buy *milk tomorrow !3\""
                                       << "Buy *milk tomorrow !3" << true;
        // Just the outermost pair is removed. The inner quotes stay, and so does the space before
        // the last quote, so a literal title is not trimmed.
        QTest::newRow("inner quotes kept") << "'it's 'fine' '"
                                           << "it's 'fine' " << true;
        QTest::newRow("just two quotes") << "\"\""
                                         << "" << true;
        // A single character cannot be both the opening and the closing quote, so it stays in the
        // title. The row counts as literal because nothing is consumed.
        QTest::newRow("one quote") << "\""
                                   << "\"" << true;
        QTest::newRow("different quotes") << "\"Buy *milk'"
                                          << "\"Buy" << false;
        // The quote must be the very first character. With a space in front, the line is parsed
        // normally and the star starts a label.
        QTest::newRow("space before") << " \"Buy *milk\""
                                      << "\"Buy" << false;
        // A quote with a combining mark is another character.
        QTest::newRow("quote with a mark") << "\"Buy *milk\"\u0301"
                                           << "\"Buy" << false;
    }
    void takesAWholeQuotedTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(bool, literal);
        const ParsedQuickAdd parsed = parse(text);
        QCOMPARE(parsed.title, title);
        // In the rows that are not literal, the label word "milk" matches none of the known
        // labels, so exactly one new label is expected.
        QCOMPARE(parsed.labelsToCreate.size(), literal ? 0 : 1);
        QCOMPARE(parsed.consumedRanges.isEmpty(), literal);
        if (literal)
            QVERIFY(!parsed.previewText(wednesday(), berlin()));
    }

    // A token starts at a prefix that opens the text or follows whitespace, and that has a
    // non-space after it. Its value runs to the next whitespace, or to the matching quote if it
    // begins with one.
    void scansPrefixTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("plain") << "a *home b"
                               << "2-7:home";
        QTest::newRow("at the start and end") << "*a x *b"
                                              << "0-2:a 5-7:b";
        QTest::newRow("quoted") << "*\"two words\" x"
                                << "0-12:two words";
        QTest::newRow("single quoted") << "*'a b'"
                                       << "0-6:a b";
        QTest::newRow("empty quoted") << "*\"\" x"
                                      << "0-3:";
        // Without a closing quote the value falls back to an ordinary word. The quote mark stays
        // in it and the token ends at the first space, at offset 6.
        QTest::newRow("unclosed quote") << "*\"open value"
                                        << "0-6:\"open";
        // The token ends right after the closing quote at offset 4, and the "b" stays behind as
        // plain text.
        QTest::newRow("text after the closing quote") << "*\"a\"b"
                                                      << "0-4:a";
        QTest::newRow("other quote does not close") << "*\"a' b\""
                                                    << "0-7:a' b";
        QTest::newRow("after a non-space") << "wow*3"
                                           << "";
        QTest::newRow("followed by a space") << "* x"
                                             << "";
        QTest::newRow("ending the text") << "x *"
                                         << "";
        // The second star follows a non-space, so it cannot start a token of its own and becomes
        // the value of the first.
        QTest::newRow("doubled prefix") << "**"
                                        << "0-2:*";
        QTest::newRow("after a line break") << "x\n*y"
                                            << "2-4:y";
        QTest::newRow("comma kept") << "*home, x"
                                    << "0-6:home,";
        // The first quote opens at 1 and closes at 5, so the star at 4 belongs to the value "a *".
        // The last star at 8 has an unclosed quote and yields the word "c with its quote mark.
        QTest::newRow("quote closed by the next token") << "*\"a *\"b *\"c"
                                                        << "0-6:a * 8-11:\"c";
    }
    void scansPrefixTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, tokens);
        QCOMPARE(tokensText(QuickAddMagic::scanPrefixTokens(u'*', Characters(text))), tokens);
    }

    // Label names are compared without regard to case or Unicode normal form, but accents count.
    // Known names go to "matched" and the others to "toCreate", and the tokens leave the title in
    // both cases.
    void collectsLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("matched");
        QTest::addColumn<QStringList>("toCreate");
        QTest::addColumn<QString>("title");
        QTest::newRow("known, first in list order") << "Pay *HOME" << QStringList{"10:home"} << QStringList{} << "Pay";
        QTest::newRow("same label twice") << "*home x *Home" << QStringList{"10:home"} << QStringList{} << "x";
        // Repeats of a new name are dropped without regard to case, keeping the spelling typed
        // first. All three tokens still leave the title, so it ends up empty.
        QTest::newRow("unknown kept once, first spelling")
            << "*Garden *garden *GARDEN" << QStringList{} << QStringList{"Garden"} << "";
        // The comma is part of the word, so "urgent," is not the known label "Urgent" and becomes
        // a new one.
        QTest::newRow("comma stays in the name") << "*urgent, x" << QStringList{} << QStringList{"urgent,"} << "x";
        // Spaces at the ends of the quoted value are trimmed, while the two between the words are
        // kept.
        QTest::newRow("quoted keeps inner spaces")
            << "*\"  big  job \" x" << QStringList{} << QStringList{"big  job"} << "x";
        QTest::newRow("empty quoted adds nothing") << "a *\"\" b" << QStringList{} << QStringList{} << "a b";
        QTest::newRow("text after the quote stays") << "*\"a\"b c" << QStringList{} << QStringList{"a"} << "b c";
        // Labels are taken before dates are looked for, so "tomorrow" must not become a due date
        // too. The dueDate check in the test function relies on this row.
        QTest::newRow("a date word is a label") << "x *tomorrow" << QStringList{} << QStringList{"tomorrow"} << "x";
        QTest::newRow("decomposed matches precomposed")
            << "*e\u0301te\u0301" << QStringList{"13:\u00c9t\u00e9"} << QStringList{} << "";
        QTest::newRow("diacritics count") << "*ete" << QStringList{} << QStringList{"ete"} << "";
        // Matches come in the order they were typed, not in list order: Urgent (11) before home
        // (10).
        QTest::newRow("in order") << "*new *urgent *home" << QStringList{"11:Urgent", "10:home"} << QStringList{"new"}
                                  << "";
    }
    void collectsLabels()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, matched);
        QFETCH(QStringList, toCreate);
        QFETCH(QString, title);
        const ParsedQuickAdd parsed = parse(text);
        QCOMPARE(labelTitles(parsed.matchedLabels), matched);
        QCOMPARE(parsed.labelsToCreate, toCreate);
        QCOMPARE(parsed.title, title);
        QVERIFY(!parsed.dueDate);
    }

    // Candidates get the ids 1, 2 and so on by position, and id 0 stands for no project. An exact
    // title wins, then the shortest title that starts with the typed text, then the earlier one in
    // the list.
    void matchesProjects_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");
        const QStringList both{"Homework", "Home"};
        // Homework (1) comes first and also starts with "home", yet the exact match Home (2) must
        // win.
        QTest::newRow("exact wins over earlier prefix") << both << "x +home" << qint64(2) << "x";
        QTest::newRow("shortest prefix") << QStringList{"Homework", "Homes"} << "+hom" << qint64(2) << "";
        QTest::newRow("equal length, list order") << QStringList{"Homes", "Homer"} << "+hom" << qint64(1) << "";
        QTest::newRow("only the first token") << both << "+Home +Homework" << qint64(2) << "+Homework";
        // The token is removed from the title even though no project matches it.
        QTest::newRow("unknown leaves the title") << both << "a +Unknown b" << qint64(0) << "a b";
        QTest::newRow("path is not compared") << both << "+Parent" << qint64(0) << "";
        QTest::newRow("empty quoted name") << both << "+\"\" x" << qint64(0) << "x";
        QTest::newRow("quoted name") << QStringList{"Big Job"} << "+\"big job\" x" << qint64(1) << "x";
        QTest::newRow("normal forms") << QStringList{"Caf\u00e9"} << "+CAFE\u0301" << qint64(1) << "";
        // Labels go first: a "*" after a space inside the quotes cuts the project name short.
        QTest::newRow("label inside a quoted project") << QStringList{"Big"} << "+\"Big *job\" x" << qint64(0) << "x";
    }
    void matchesProjects()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, text);
        QFETCH(qint64, id);
        QFETCH(QString, title);
        QList<ProjectPath> known;
        // The size is read before the append, so the first project gets id 1. The check at the end
        // depends on this when it looks up known[id - 1].
        for (const QString& candidate : candidates)
            known.append(project(known.size() + 1, candidate));
        const ParsedQuickAdd parsed = QuickAddMagic::parse(text, wednesday(), berlin(), known, labels);
        QCOMPARE(parsed.project ? parsed.project->id() : 0, id);
        QCOMPARE(parsed.title, title);
        if (id != 0)
            QCOMPARE(*parsed.project, known[int(id) - 1]);
    }

    // The first token holding a number in the accepted range becomes the priority; 0 and 6 fall
    // outside it. Rejected tokens stay in the title and the search goes on to the next one.
    void readsPriorities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("priority");
        QTest::addColumn<QString>("title");
        QTest::newRow("!3") << "Call !3 mum" << qint64(3) << "Call mum";
        QTest::newRow("!0") << "x !0" << qint64(0) << "x !0";
        QTest::newRow("!6") << "x !6" << qint64(0) << "x !6";
        QTest::newRow("!x") << "x !x" << qint64(0) << "x !x";
        QTest::newRow("!9 !2") << "!9 !2" << qint64(2) << "!9";
        // Once a priority is found the search stops, so "!4" remains as title text.
        QTest::newRow("!3 !4") << "!3 !4" << qint64(3) << "!4";
        // A sign is read as part of the number: "+3" is 3 and accepted, while "-3" is out of
        // range.
        QTest::newRow("!+3") << "!+3" << qint64(3) << "";
        QTest::newRow("!-3") << "!-3" << qint64(0) << "!-3";
        QTest::newRow("after a word") << "wow!3" << qint64(0) << "wow!3";
        // Twenty digits do not fit in 64 bits. The failed conversion must not end the search, so
        // "!5" is still found.
        QTest::newRow("too large") << "!99999999999999999999 !5" << qint64(5) << "!99999999999999999999";
    }
    void readsPriorities()
    {
        QFETCH(QString, text);
        QFETCH(qint64, priority);
        QFETCH(QString, title);
        const ParsedQuickAdd parsed = parse(text);
        // Zero can stand for "none" because "!0" is itself rejected, as its row shows by keeping
        // it in the title.
        QCOMPARE(parsed.priority.value_or(0), priority);
        QCOMPARE(parsed.title, title);
    }

    // Assignees are collected but never cut from the title, so there are no consumed ranges and no
    // preview. Names are deduplicated without regard to case, keeping the first spelling. "@5pm"
    // is a name, whereas "@ midnight" with a space is read as a time elsewhere.
    void keepsAssigneesInTheTitle()
    {
        const ParsedQuickAdd parsed = parse("Ask @alice and @Bob @ALICE about @5pm");
        QCOMPARE(parsed.assigneeNames, (QStringList{"alice", "Bob", "5pm"}));
        QCOMPARE(parsed.title, "Ask @alice and @Bob @ALICE about @5pm");
        QVERIFY(parsed.consumedRanges.isEmpty());
        QVERIFY(!parsed.dueDate);
        QVERIFY(!parsed.previewText(wednesday(), berlin()));
    }

    // An amount of -1 marks rows where no repeat is expected, so no row can use it as a real
    // amount. The unit is stored as an int and cast back in the test.
    void recognisesRepeats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QString>("title");
        using Unit = ParsedRepeat::Unit;
        QTest::newRow("every 2 weeks") << "Water plants every 2 weeks" << qint64(2) << int(Unit::weeks) << false
                                       << "Water plants";
        QTest::newRow("each 3 days") << "each 3 days" << qint64(3) << int(Unit::days) << false << "";
        QTest::newRow("every three months") << "every three months" << qint64(3) << int(Unit::months) << false << "";
        QTest::newRow("every 12 hours") << "every 12 hours" << qint64(12) << int(Unit::hours) << false << "";
        // An amount of one month is flagged as calendar monthly, however it is phrased. Two or
        // more months are not.
        QTest::newRow("every month") << "every month" << qint64(1) << int(Unit::months) << true << "";
        QTest::newRow("every 1 month") << "every 1 month" << qint64(1) << int(Unit::months) << true << "";
        QTest::newRow("every one month") << "every one month" << qint64(1) << int(Unit::months) << true << "";
        QTest::newRow("monthly") << "Rent monthly" << qint64(1) << int(Unit::months) << true << "Rent";
        QTest::newRow("every 2 months") << "every 2 months" << qint64(2) << int(Unit::months) << false << "";
        // Zero and negative amounts are passed through unchanged, so code that uses a repeat
        // cannot assume a positive amount.
        QTest::newRow("every 0 days") << "every 0 days" << qint64(0) << int(Unit::days) << false << "";
        QTest::newRow("every -2 years") << "every -2 years" << qint64(-2) << int(Unit::years) << false << "";
        // Number words such as "one" and "three" are understood, "eleven" is not. The failed
        // phrase stays in the title whole.
        QTest::newRow("every eleven days") << "every eleven days" << qint64(-1) << 0 << false << "every eleven days";
        QTest::newRow("every other day") << "every other day" << qint64(-1) << 0 << false << "every other day";
        QTest::newRow("biennially") << "biennially" << qint64(2) << int(Unit::years) << false << "";
        QTest::newRow("semiannually") << "semiannually" << qint64(6) << int(Unit::months) << false << "";
        QTest::newRow("every at the end") << "x every" << qint64(-1) << 0 << false << "x every";
        // An "every" that leads nowhere does not end the search: "daily" is still found, and just
        // that word is removed.
        QTest::newRow("failed every, later adverb")
            << "every x daily" << qint64(1) << int(Unit::days) << false << "every x";
    }
    void recognisesRepeats()
    {
        QFETCH(QString, text);
        QFETCH(qint64, amount);
        QFETCH(int, unit);
        QFETCH(bool, monthly);
        QFETCH(QString, title);
        const ParsedQuickAdd parsed = parse(text);
        QCOMPARE(parsed.title, title);
        // This must return before the optional is dereferenced below, since it is empty in these
        // rows.
        if (amount == -1) {
            QVERIFY(!parsed.repeatInterval);
            return;
        }
        QVERIFY(parsed.repeatInterval);
        QCOMPARE(*parsed.repeatInterval, (ParsedRepeat{amount, ParsedRepeat::Unit(unit), monthly}));
    }

    // A weekday is not a repeat unit, so the date search takes "monday" alone and "every" stays in
    // the title. From Wednesday the 11th, the next Monday is the 16th.
    void everyWeekdayIsADueDateNotARepeat()
    {
        const ParsedQuickAdd parsed = parse("Gym every monday");
        QVERIFY(!parsed.repeatInterval);
        QCOMPARE(localText(berlin(), parsed.dueDate), "2026-03-16 00:00");
        QCOMPARE(parsed.title, "Gym every");
    }

    // With am or pm the hour must be from 1 to 12, where 12am is 0 and 12pm is 12. Without a
    // suffix the 24-hour clock applies, so 17 is valid and 24 is not. The word "none" stands for a
    // rejected time.
    void readsTimeWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("time");
        QTest::newRow("5pm") << "5pm"
                             << "17:00";
        QTest::newRow("10:15am") << "10:15am"
                                 << "10:15";
        QTest::newRow("12am") << "12am"
                              << "00:00";
        QTest::newRow("12pm") << "12pm"
                              << "12:00";
        QTest::newRow("0am") << "0am"
                             << "none";
        QTest::newRow("13pm") << "13pm"
                              << "none";
        QTest::newRow("17") << "17"
                            << "17:00";
        QTest::newRow("9:30") << "9:30"
                              << "09:30";
        QTest::newRow("24") << "24"
                            << "none";
        QTest::newRow("7:60") << "7:60"
                              << "none";
        // A single colon at either end is ignored. "5:" is therefore hour 5, ":30" is hour 30 and
        // fails, and ":11pm" is 23:00.
        QTest::newRow("5: is an hour") << "5:"
                                       << "05:00";
        QTest::newRow(":30 is an hour") << ":30"
                                        << "none";
        QTest::newRow(":11pm") << ":11pm"
                               << "23:00";
        QTest::newRow("5::30") << "5::30"
                               << "none";
        QTest::newRow("pm alone") << "pm"
                                  << "none";
        // Rejected here, although "tomorrow at noon" gives 12:00 through parse, so that word is
        // handled outside parseTimeWord.
        QTest::newRow("word") << "noon"
                              << "none";
        QTest::newRow("huge hour") << "99999999999999999999"
                                   << "none";
    }
    void readsTimeWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, time);
        const std::optional<QuickAddMagic::TimeOfDay> parsed = QuickAddMagic::parseTimeWord(word);
        QCOMPARE(parsed ? QTime(parsed->hour, parsed->minute).toString("HH:mm") : QStringLiteral("none"), time);
    }

    void setsDueDatesAndTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("title");
        const QString w = "2026-03-11 10:30";
        // Without a time "tonight" means 21:00, and an explicit time replaces it.
        QTest::newRow("tonight") << "Call tonight" << w << "2026-03-11 21:00"
                                 << "Call";
        QTest::newRow("tonight at 10pm") << "tonight at 10pm" << w << "2026-03-11 22:00"
                                         << "";
        QTest::newRow("today") << "today" << w << "2026-03-11 00:00"
                               << "";
        // A time without a date belongs to the current day even if it has passed. At 23:00, "5pm"
        // does not move to tomorrow.
        QTest::newRow("time alone, already past") << "Call at 5pm"
                                                  << "2026-03-11 23:00"
                                                  << "2026-03-11 17:00"
                                                  << "Call";
        QTest::newRow("tomorrow at noon") << "tomorrow at noon" << w << "2026-03-12 12:00"
                                          << "";
        QTest::newRow("at midnight") << "x @ midnight" << w << "2026-03-11 00:00"
                                     << "x";
        QTest::newRow("time before the date") << "at 5pm tomorrow" << w << "2026-03-12 17:00"
                                              << "";
        // One span runs from the date word to the end of the time, so the words between them are
        // lost from the title as well.
        QTest::newRow("words between are taken") << "tomorrow buy milk at 5pm" << w << "2026-03-12 17:00"
                                                 << "";
        // A time is a single word. "5" is read as 05:00 and the separate "pm" is left in the
        // title.
        QTest::newRow("at 5 pm") << "at 5 pm" << w << "2026-03-11 05:00"
                                 << "pm";
        QTest::newRow("at 24") << "at 24" << w << "none"
                               << "at 24";
        QTest::newRow("at 7:60") << "at 7:60" << w << "none"
                                 << "at 7:60";
        // A bare number needs "at" before it to count as a time, even though parseTimeWord alone
        // would accept 17.
        QTest::newRow("bare number") << "Buy 17 eggs" << w << "none"
                                     << "Buy 17 eggs";
        // "at home" is no time, but the search continues and accepts "6pm" without an "at"
        // directly before it.
        QTest::newRow("failed at, later time word") << "at home 6pm" << w << "2026-03-11 18:00"
                                                    << "at home";
        QTest::newRow("first date wins") << "friday or monday" << w << "2026-03-13 00:00"
                                         << "or monday";
        // "Sat" is read as Saturday the 14th. Since the first date wins, "mar" stays in the title.
        QTest::newRow("abbreviation in the title") << "Sat down with mar" << w << "2026-03-14 00:00"
                                                   << "down with mar";
        QTest::newRow("full line") << "Renew passport +Errands !3 tomorrow at 5pm *home every week" << w
                                   << "2026-03-12 17:00"
                                   << "Renew passport";
    }
    void setsDueDatesAndTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(QString, title);
        const ParsedQuickAdd parsed = parse(text, local(berlin(), now));
        QCOMPARE(localText(berlin(), parsed.dueDate), due);
        QCOMPARE(parsed.title, title);
    }

    void defersStartDates()
    {
        // The defer phrase is taken before due dates are looked for. If it were not, "friday"
        // would be found again as the due date.
        const ParsedQuickAdd friday = parse("Taxes defer until friday");
        QCOMPARE(localText(berlin(), friday.startDate), "2026-03-13 00:00");
        QVERIFY(!friday.dueDate);
        QCOMPARE(friday.title, "Taxes");

        // The time is not part of the defer phrase: it becomes today's due time.
        const ParsedQuickAdd withTime = parse("defer until tomorrow at 9am");
        QCOMPARE(localText(berlin(), withTime.startDate), "2026-03-12 00:00");
        QCOMPARE(localText(berlin(), withTime.dueDate), "2026-03-11 09:00");
        QCOMPARE(withTime.title, "");

        const ParsedQuickAdd someday = parse("defer to someday");
        QVERIFY(!someday.startDate);
        QCOMPARE(someday.title, "defer to someday");

        // The first "defer" that leads to a date counts; the due scan then finds the other date.
        const ParsedQuickAdd twice = parse("defer to x defer to monday friday");
        QCOMPARE(localText(berlin(), twice.startDate), "2026-03-16 00:00");
        QCOMPARE(localText(berlin(), twice.dueDate), "2026-03-13 00:00");
        QCOMPARE(twice.title, "defer to x");
    }

    // Times on days where daylight saving moves the clocks: a skipped time gives the first time after the jump,
    // a time shown twice its first occurrence.
    void setsTimesAcrossDaylightSaving_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("dueUtc");
        // Berlin jumps from 02:00 to 03:00 at 01:00 UTC on this day, so 2:30 does not exist and
        // the result is 03:00 local time.
        QTest::newRow("spring gap") << "Europe/Berlin"
                                    << "tomorrow at 2:30am"
                                    << "2026-03-28 12:00"
                                    << "2026-03-29T01:00:00Z";
        QTest::newRow("after the gap") << "Europe/Berlin"
                                       << "tomorrow at 3:30am"
                                       << "2026-03-28 12:00"
                                       << "2026-03-29T01:30:00Z";
        // 2:30 occurs twice. The first is still on summer time, two hours ahead of UTC, which
        // gives 00:30 UTC.
        QTest::newRow("autumn, first occurrence") << "Europe/Berlin"
                                                  << "tomorrow at 2:30am"
                                                  << "2026-10-24 12:00"
                                                  << "2026-10-25T00:30:00Z";
        QTest::newRow("midnight skipped") << "America/Santiago"
                                          << "tomorrow at midnight"
                                          << "2024-09-07 12:00"
                                          << "2024-09-08T04:00:00Z";
        // This day starts at 01:00 because midnight is skipped. Tonight must still be 21:00 on the
        // clock; adding 21 hours to the start of the day would give 22:00.
        QTest::newRow("tonight on a gap day") << "America/Santiago"
                                              << "tonight"
                                              << "2024-09-08 12:00"
                                              << "2024-09-09T00:00:00Z";
        QTest::newRow("New York gap") << "America/New_York"
                                      << "2026-03-08 at 2:15am"
                                      << "2026-03-01 12:00"
                                      << "2026-03-08T07:00:00Z";
        QTest::newRow("New York repeat") << "America/New_York"
                                         << "1:30am 2026-11-01"
                                         << "2026-10-01 12:00"
                                         << "2026-11-01T05:30:00Z";
    }
    void setsTimesAcrossDaylightSaving()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, text);
        QFETCH(QString, now);
        QFETCH(QString, dueUtc);
        const Calendar calendar = zone(zoneID);
        const ParsedQuickAdd parsed = parse(text, local(calendar, now), calendar);
        QVERIFY(parsed.dueDate);
        // Compared in UTC because local text would look the same for both occurrences of a
        // repeated time.
        QCOMPARE(parsed.dueDate->toDateTime().toString(Qt::ISODate), dueUtc);
        QCOMPARE(parsed.title, "");
    }

    void keepsStoredDatesInRangeWhenSettingATime()
    {
        // 23:00 on the last day in New York is already year 10000 in UTC: the date keeps its start of day.
        const Calendar newYork = zone("America/New_York");
        // 23:00 in New York is 04:00 UTC on the next day, past the last four-digit year. The start
        // of the day is 05:00 UTC on 31 December 9999 and still fits, so the time is dropped and
        // the date kept.
        const ParsedQuickAdd parsed = parse("9999-12-31 at 11pm", local(newYork, "2026-03-11 10:30"), newYork);
        QCOMPARE(localText(newYork, parsed.dueDate), "9999-12-31 00:00");
        QVERIFY(QuickAddMagic::isStorable(*parsed.dueDate));
    }

    void leavesRangesInTheInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("ranges");
        // Labels are taken before the date, yet the ranges are reported by position in the text.
        // They are not merged, so overlapping ones can appear side by side.
        QTest::newRow("sorted by start") << "tomorrow x *a +Home !2"
                                         << "x"
                                         << "0-8 11-13 14-19 20-22";
        // The due span reaches over the label taken before it.
        QTest::newRow("overlapping") << "tomorrow *a buy at 5pm"
                                     << ""
                                     << "0-22 9-11";
        // "e" with a combining acute, a family emoji and a flag count as one character each; offsets are UTF-16.
        QTest::newRow("combining marks and emoji")
            << "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 *\U0001F1E9\U0001F1EA tomorrow"
            << "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467"
            << "15-20 21-29";
        // The offsets refer to the text as typed, not to the cleaned title. The carriage return
        // and line feed take two units, so "tomorrow" starts at 23.
        QTest::newRow("line breaks become spaces") << "Line one\n\nline two *x\r\ntomorrow\t"
                                                   << "Line one line two"
                                                   << "19-21 23-31";
        // No-break spaces and other Unicode spaces count as whitespace: trimmed at the ends and
        // reduced to one space inside.
        QTest::newRow("tab and no-break space trimmed") << "\t\u00A0a\u00A0\u00A0b\u2003"
                                                        << "a b"
                                                        << "";
        // U+0600 takes the space after it into its character; the title still has single spaces.
        QTest::newRow("prepended mark before a space") << "a \u0600  b *x"
                                                       << "a \u0600 b"
                                                       << "7-9";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("whitespace only") << " \n\t "
                                         << ""
                                         << "";
        // When everything is recognised the title stays empty and does not fall back to the typed
        // text.
        QTest::newRow("only recognised parts") << "*a +Home !1 daily"
                                               << ""
                                               << "0-2 3-8 9-11 12-17";
    }
    void leavesRangesInTheInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, ranges);
        const ParsedQuickAdd parsed = parse(text);
        QCOMPARE(parsed.title, title);
        QCOMPARE(rangesText(parsed.consumedRanges), ranges);
    }

    // The parts appear in a fixed order whatever was typed first: due date, start date, repeat,
    // project, priority, labels. An empty expected text means that there is no preview at all.
    void sumsUpWhatWasRecognised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::newRow("plain text") << "Just a title @bob"
                                    << "";
        QTest::newRow("due, project, two labels") << "x tomorrow +Errands *home *new"
                                                  << "Tomorrow \u00B7 Errands \u00B7 #home #new";
        QTest::newRow("everything")
            << "Renew passport +Errands !3 tomorrow at 5pm *home every week defer until monday"
            << "Tomorrow, 5:00\u202FPM \u00B7 Starts Monday \u00B7 Every week \u00B7 Errands \u00B7 High \u00B7 #home";
        QTest::newRow("do now") << "!5"
                                << "DO NOW";
        QTest::newRow("low") << "!1"
                             << "Low";
        // The day comes before the month, with dots as well as with slashes. The year is shown
        // when it differs from the current one, as in the next row.
        QTest::newRow("later date") << "15.4."
                                    << "Apr 15";
        QTest::newRow("another year") << "5/4/27"
                                      << "Apr 5, 2027";
        QTest::newRow("monthly") << "monthly"
                                 << "Monthly";
        // The token is consumed but no project was found, so there is nothing to show.
        QTest::newRow("unknown project") << "+Nowhere"
                                         << "";
    }
    void sumsUpWhatWasRecognised()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        // The locale is passed explicitly because the expected texts depend on its date and time
        // format, down to the narrow no-break space before PM.
        const std::optional<QString> shown = parse(text).previewText(wednesday(), berlin(), QLocale("en_US"));
        QCOMPARE(shown.value_or(QString()), preview);
        // Needed next to the text comparison, which cannot tell a missing preview from an empty
        // one.
        QCOMPARE(shown.has_value(), !preview.isEmpty());
    }

    void namesRepeats_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QString>("text");
        using Unit = ParsedRepeat::Unit;
        QTest::newRow("hour") << qint64(1) << int(Unit::hours) << false << "Every hour";
        QTest::newRow("day") << qint64(1) << int(Unit::days) << false << "Every day";
        QTest::newRow("year") << qint64(1) << int(Unit::years) << false << "Every year";
        QTest::newRow("3 weeks") << qint64(3) << int(Unit::weeks) << false << "Every 3 weeks";
        QTest::newRow("6 months") << qint64(6) << int(Unit::months) << false << "Every 6 months";
        QTest::newRow("0 days") << qint64(0) << int(Unit::days) << false << "Every 0 days";
        QTest::newRow("calendar monthly") << qint64(1) << int(Unit::months) << true << "Monthly";
        // The monthly flag decides the text on its own, and the amount and unit are then ignored.
        QTest::newRow("monthly wins") << qint64(4) << int(Unit::days) << true << "Monthly";
    }
    void namesRepeats()
    {
        QFETCH(qint64, amount);
        QFETCH(int, unit);
        QFETCH(bool, monthly);
        QFETCH(QString, text);
        // Built by hand, so combinations the parser rows do not produce, such as four days marked
        // monthly, can be checked too.
        QCOMPARE((ParsedRepeat{amount, ParsedRepeat::Unit(unit), monthly}).displayText(), text);
    }

    // Changes one part of a copy at a time and expects it to differ from the original. The copy is
    // reset before each further change, so an earlier difference cannot hide a part that equality
    // leaves out.
    void comparesWholeResults()
    {
        const QString line = "Renew passport +Errands !3 tomorrow at 5pm *home every week";
        const ParsedQuickAdd a = parse(line);
        QCOMPARE(a, parse(line));
        ParsedQuickAdd b = a;
        b.consumedRanges.removeLast();
        QVERIFY(!(a == b));
        b = a;
        // Id and title stay the same, so this shows that labels are compared by colour too.
        b.matchedLabels[0].hexColor = "000000";
        QVERIFY(!(a == b));
        b = a;
        // Needs the "every week" in the line above, since the repeat must be set before it is
        // dereferenced.
        b.repeatInterval->isCalendarMonthly = true;
        QVERIFY(!(a == b));
        QCOMPARE(labelTitles(a.matchedLabels), QStringList{"10:home"});
        QCOMPARE(a.project, std::optional<ProjectPath>(projects[0]));
        QCOMPARE(a.priority, std::optional<qint64>(3));
    }
};

// Runs with a core application, so no display is needed. The moc include below must stay because a
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestQuickAddMagic)
#include "tst_quickaddmagic.moc"
