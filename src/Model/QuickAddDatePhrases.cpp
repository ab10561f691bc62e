/*
 * Turns English date words into moments for quick add. matchDatePhrase tries its patterns in a
 * fixed order at one word index and answers with the character range of the words used and the
 * moment they mean. Written dates go through dateWithFallbackYear and exactDay, which turn away
 * days that do not exist. The code never reads the clock: `now` and the calendar come from the
 * caller. The name tables expect lowercased words, and isStorable also guards times set elsewhere
 * in quick add.
 */
#include "Model/QuickAddMagic.h"

#include "Core/IntegerParsing.h"

#include <QDateTime>

using namespace QuickAddMagic;

namespace {

const QDateTime& storableLimit(bool upper)
{
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    return upper ? last : first;
}

std::optional<qint64> lookUp(const QHash<QString, qint64>& table, const QString& word)
{
    const auto found = table.constFind(word);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

// Takes 1 to 31 whatever the month; whether the month has that day is checked later, by exactDay
// or ordinalDay.
std::optional<qint64> dayNumber(const QString& word)
{
    const std::optional<qint64> day = parseInteger<qint64>(word);
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;
    return day;
}

// The start of the day `days` after now's; where that cannot be computed, the start of today.
Instant startOfDayAdding(qint64 days, Instant now, const Calendar& calendar)
{
    return calendar.startOfDayAdding(days, now).value_or(calendar.startOfDay(now));
}

// The exact day, 00:00: a day that does not exist, or one that stored tasks could not hold, gives none.
std::optional<Instant> exactDay(qint64 year, qint64 month, qint64 day, const Calendar& calendar)
{
    if (year < 1 || year > 9999)
        return std::nullopt;
    const std::optional<Instant> built = calendar.startOfDay(year, month, day);
    if (!built)
        return std::nullopt;
    // The result is read back because a calendar may answer an impossible day with a neighbouring
    // one: if 31 April came back as 1 May, day and month would both differ and the date is
    // refused.
    const QDate date = calendar.date(*built);
    if (date.day() != day || date.month() != month || !isStorable(*built))
        return std::nullopt;
    return built;
}

// The year of "/" and "." dates: two characters at most are a year of this century or the last.
std::optional<qint64> shortFormYear(QStringView piece)
{
    const std::optional<qint64> year = parseInteger<qint64>(piece);
    if (!year)
        return std::nullopt;
    // Goes by the number of characters, not the value: "5" is 2005, "69" is 2069, "70" is 1970,
    // while "024" has three characters and stays year 24.
    if (piece.size() <= 2)
        return *year < 70 ? *year + 2000 : *year + 1900;
    return year;
}

// The next day numbered `day` from today on, within this month and the 24 after it.
std::optional<Instant> ordinalDay(qint64 day, Instant now, const Calendar& calendar)
{
    // Tries this month first, then later ones, until the day exists and is not past. On 15 April,
    // "31st" finds no 31 April and settles on 31 May; "15th" is today, as the comparison is with
    // the start of today.
    const QDate today = calendar.date(now);
    const Instant startOfToday = calendar.startOfDay(now);
    qint64 month = today.month();
    // The month is counted on without wrapping: from November the third try asks for month 13 of
    // the same year and leaves it to the calendar to carry that into January.
    for (int advances = 0; advances <= 24; ++advances, ++month) {
        const std::optional<Instant> candidate = calendar.startOfDay(today.year(), month, day);
        if (candidate && *candidate >= startOfToday && calendar.date(*candidate).day() == day)
            return candidate;
    }
    return std::nullopt;
}

std::optional<Instant> adding(qint64 amount, ParsedRepeat::Unit unit, Instant now, const Calendar& calendar)
{
    switch (unit) {
    case ParsedRepeat::Unit::hours:
        return Calendar::addingHours(amount, now);
    case ParsedRepeat::Unit::days:
        return calendar.addingDays(amount, now);
    case ParsedRepeat::Unit::weeks:
        return calendar.addingWeeks(amount, now);
    case ParsedRepeat::Unit::months:
        return calendar.addingMonths(amount, now);
    case ParsedRepeat::Unit::years:
        break;
    }
    return std::nullopt;
}

} // namespace

bool QuickAddMagic::isStorable(Instant moment)
{
    return moment.msecs() >= storableLimit(false).toMSecsSinceEpoch() &&
           moment.msecs() <= storableLimit(true).toMSecsSinceEpoch();
}

const QHash<QString, qint64>& QuickAddMagic::weekdayNames()
{
    // Numbered from Sunday as 1, the numbering matchDatePhrase expects of Calendar::weekday when
    // it subtracts one from the other. Renumbering one side alone would shift the weekday phrases.
    static const QHash<QString, qint64> table{
        {QStringLiteral("sun"), 1},       {QStringLiteral("sunday"), 1},   {QStringLiteral("mon"), 2},
        {QStringLiteral("monday"), 2},    {QStringLiteral("tue"), 3},      {QStringLiteral("tues"), 3},
        {QStringLiteral("tuesday"), 3},   {QStringLiteral("wed"), 4},      {QStringLiteral("weds"), 4},
        {QStringLiteral("wednesday"), 4}, {QStringLiteral("thu"), 5},      {QStringLiteral("thur"), 5},
        {QStringLiteral("thurs"), 5},     {QStringLiteral("thursday"), 5}, {QStringLiteral("fri"), 6},
        {QStringLiteral("friday"), 6},    {QStringLiteral("sat"), 7},      {QStringLiteral("saturday"), 7},
    };
    return table;
}

const QHash<QString, qint64>& QuickAddMagic::monthNames()
{
    static const QHash<QString, qint64> table{
        {QStringLiteral("jan"), 1},       {QStringLiteral("january"), 1},  {QStringLiteral("feb"), 2},
        {QStringLiteral("february"), 2},  {QStringLiteral("mar"), 3},      {QStringLiteral("march"), 3},
        {QStringLiteral("apr"), 4},       {QStringLiteral("april"), 4},    {QStringLiteral("may"), 5},
        {QStringLiteral("jun"), 6},       {QStringLiteral("june"), 6},     {QStringLiteral("jul"), 7},
        {QStringLiteral("july"), 7},      {QStringLiteral("aug"), 8},      {QStringLiteral("august"), 8},
        {QStringLiteral("sep"), 9},       {QStringLiteral("sept"), 9},     {QStringLiteral("september"), 9},
        {QStringLiteral("oct"), 10},      {QStringLiteral("october"), 10}, {QStringLiteral("nov"), 11},
        {QStringLiteral("november"), 11}, {QStringLiteral("dec"), 12},     {QStringLiteral("december"), 12},
    };
    return table;
}

std::optional<Instant> QuickAddMagic::dateWithFallbackYear(qint64 month, qint64 day, std::optional<qint64> year,
                                                           Instant now, const Calendar& calendar)
{
    // Keeps a month such as 15 from reaching the calendar, and so makes the day-first reading of
    // "3/15" fail.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (year)
        return exactDay(*year, month, day, calendar);
    const qint64 thisYear = calendar.date(now).year();
    const std::optional<Instant> thisYears = exactDay(thisYear, month, day, calendar);
    if (!thisYears)
        return std::nullopt;
    // Only a day before today moves to next year. On 10 June 2025, 5 March becomes 5 March 2026
    // and 10 June stays today.
    if (*thisYears < calendar.startOfDay(now))
        return exactDay(thisYear + 1, month, day, calendar);
    return thisYears;
}

std::optional<Instant> QuickAddMagic::dateInYear(qint64 month, qint64 day, Instant now, const Calendar& calendar)
{
    return dateWithFallbackYear(month, day, std::nullopt, now, calendar);
}

std::optional<qint64> QuickAddMagic::parseOrdinalDay(QStringView word)
{
    // The ending is not matched to the number, so "2th" reads as 2. A word such as "first" also
    // ends in "st" and drops out because "fir" is no number.
    if (!(word.endsWith(u"st") || word.endsWith(u"nd") || word.endsWith(u"rd") || word.endsWith(u"th")))
        return std::nullopt;
    return dayNumber(word.chopped(2).toString());
}

std::optional<Instant> QuickAddMagic::parseExplicitDate(QStringView word, Instant now, const Calendar& calendar)
{
    if (word.contains(u'-')) {
        const QList<QStringView> pieces = word.split(u'-', Qt::SkipEmptyParts);
        // The four-character year keeps "05-03-2025" from being read at all; with dashes only
        // year, month, day is accepted.
        if (pieces.size() != 3 || pieces[0].size() != 4)
            return std::nullopt;
        const std::optional<qint64> year = parseInteger<qint64>(pieces[0]);
        const std::optional<qint64> month = parseInteger<qint64>(pieces[1]);
        const std::optional<qint64> day = parseInteger<qint64>(pieces[2]);
        if (!year || !month || !day)
            return std::nullopt;
        return dateWithFallbackYear(*month, *day, year, now, calendar);
    }

    const bool slashes = word.contains(u'/');
    if (!slashes && !word.contains(u'.'))
        return std::nullopt;
    const QList<QStringView> pieces = word.split(slashes ? u'/' : u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    const std::optional<qint64> a = parseInteger<qint64>(pieces[0]);
    const std::optional<qint64> b = parseInteger<qint64>(pieces[1]);
    if (!a || !b)
        return std::nullopt;
    const std::optional<qint64> year = pieces.size() == 3 ? shortFormYear(pieces[2]) : std::nullopt;

    if (slashes) {
        // Day first, then month first.
        if (const std::optional<Instant> dayFirst = dateWithFallbackYear(*b, *a, year, now, calendar))
            return dayFirst;
        // Reached when day first names no date: "3/15" has no month 15, so it becomes 15 March,
        // while "3/5" has already been taken as 3 May.
        return dateWithFallbackYear(*a, *b, year, now, calendar);
    }
    if (pieces.size() == 3)
        return dateWithFallbackYear(*b, *a, year, now, calendar);
    // "15.3." but not "15.3", which reads as a number.
    if (!word.endsWith(u'.'))
        return std::nullopt;
    return dateInYear(*b, *a, now, calendar);
}

std::optional<DateMatch> QuickAddMagic::matchDatePhrase(const QList<Word>& words, qsizetype index, Instant now,
                                                        const Calendar& calendar)
{
    // Only phrases that begin exactly at `index` are tried, and the first pattern that fits wins.
    // scanDueDatePhrase moves the index from left to right, so "later next week" is matched whole
    // before "next week" is looked at.
    if (index < 0 || index >= words.size())
        return std::nullopt;
    const Word& word = words[index];
    const QString& w = word.lowercased;
    const bool hasNext = index + 1 < words.size();
    const auto through = [&](qsizetype count) {
        return QuickAddRange{word.range.start, words[index + count - 1].range.end};
    };
    const auto match = [&](qsizetype count, Instant moment) { return DateMatch{through(count), moment}; };
    const QDate today = calendar.date(now);
    const int weekday = Calendar::weekday(today);

    if (w == u"today" || w == u"tonight")
        return match(1, calendar.startOfDay(now));
    if (w == u"tomorrow")
        return match(1, startOfDayAdding(1, now, calendar));
    // Days until Saturday, with Sunday as 1: Monday gives 5 % 6 = 5 and Friday 1. Saturday gives 0
    // and Sunday 6 % 6 = 0, so on the weekend itself it is today.
    if (matchWords({u"this", u"weekend"}, words, index))
        return match(2, startOfDayAdding((7 - weekday) % 6, now, calendar));
    if (matchWords({u"later", u"this", u"week"}, words, index)) {
        // Indexed from Sunday: Monday to Thursday go two days on, Friday to Sunday stay on today.
        static constexpr qint64 offsets[] = {0, 2, 2, 2, 2, 0, 0};
        return match(3, startOfDayAdding(offsets[weekday - 1], now, calendar));
    }
    if (matchWords({u"later", u"next", u"week"}, words, index)) {
        // The same steps as for this week, each seven days later.
        static constexpr qint64 offsets[] = {7, 9, 9, 9, 9, 7, 7};
        return match(3, startOfDayAdding(offsets[weekday - 1], now, calendar));
    }
    if (matchWords({u"next", u"week"}, words, index))
        return match(2, startOfDayAdding(7, now, calendar));
    if (matchWords({u"next", u"month"}, words, index)) {
        // Adding a month first settles the year: from 20 December 2025 it lands in January 2026,
        // and the phrase means 1 January 2026.
        const std::optional<Instant> inAMonth = calendar.addingMonths(1, now);
        const QDate then = calendar.date(inAMonth.value_or(now));
        return match(2, calendar.startOfDay(then.year(), then.month(), 1).value_or(calendar.startOfDay(now)));
    }
    if (matchWords({u"end", u"of", u"month"}, words, index)) {
        // The day before the first of next month, which needs no table of month lengths: in
        // February 2025, 1 March less a day is 28 February. In December this asks for month 13.
        const std::optional<Instant> nextMonth = calendar.startOfDay(today.year(), today.month() + 1, 1);
        if (nextMonth) {
            if (const std::optional<Instant> last = calendar.startOfDayAdding(-1, *nextMonth))
                return match(3, *last);
        }
    }

    // A weekday, with or without "next" before it: the next such day from today on.
    {
        qsizetype count = 1;
        const QString* name = &w;
        // "next" is taken only with a weekday after it and changes the range, not the day: on a
        // Wednesday "next friday" and "friday" are both two days ahead.
        if (w == u"next" && hasNext && weekdayNames().contains(words[index + 1].lowercased)) {
            name = &words[index + 1].lowercased;
            count = 2;
        }
        // The added 7 keeps the remainder from going negative: from Friday (6) to Monday (2) it is
        // 3 % 7 = 3 days. The same weekday gives 0, today.
        if (const std::optional<qint64> target = lookUp(weekdayNames(), *name))
            return match(count, startOfDayAdding((*target - weekday + 7) % 7, now, calendar));
    }

    // The amount is read by parseInteger alone, without numberWords. "in 2 years" is no match here
    // and falls through to the patterns below.
    if (w == u"in" && index + 2 < words.size()) {
        const std::optional<qint64> amount = parseInteger<qint64>(words[index + 1].lowercased);
        const auto unit = repeatUnitWords().constFind(words[index + 2].lowercased);
        if (amount && unit != repeatUnitWords().constEnd() && *unit != ParsedRepeat::Unit::years) {
            // Beyond what a stored task can hold counts as no result, which leaves now.
            const std::optional<Instant> later = adding(*amount, *unit, now, calendar);
            return match(3, later && isStorable(*later) ? *later : now);
        }
    }

    if (const std::optional<Instant> date = parseExplicitDate(w, now, calendar))
        return match(1, *date);

    // Either order works, "march 5" or "5 march". A day the month lacks, as in "feb 30", gives no
    // date and the search goes on.
    if (hasNext) {
        if (const std::optional<qint64> month = lookUp(monthNames(), w)) {
            if (const std::optional<qint64> day = dayNumber(words[index + 1].lowercased)) {
                if (const std::optional<Instant> date = dateInYear(*month, *day, now, calendar))
                    return match(2, *date);
            }
        }
        if (const std::optional<qint64> day = dayNumber(w)) {
            if (const std::optional<qint64> month = lookUp(monthNames(), words[index + 1].lowercased)) {
                if (const std::optional<Instant> date = dateInYear(*month, *day, now, calendar))
                    return match(2, *date);
            }
        }
    }

    if (const std::optional<qint64> day = parseOrdinalDay(w)) {
        if (const std::optional<Instant> date = ordinalDay(*day, now, calendar))
            return match(1, *date);
    }
    return std::nullopt;
}
