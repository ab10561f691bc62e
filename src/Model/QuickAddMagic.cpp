/*
 * Takes one typed line apart into a title and the fields found in it. parse runs its steps in turn
 * over one Characters object, which splits the text into user-visible characters; a step that
 * takes something out blanks its range, so later steps and the title no longer see it while the
 * positions of the rest stay the same. The order therefore decides who gets a word first: labels,
 * project, priority, assignees, start date, repeat, due date. The phrase steps work on lowercased
 * words rebuilt from what is left. previewParts turns the result back into short texts.
 */
#include "Model/QuickAddMagic.h"

#include "Core/EnglishPlural.h"
#include "Core/IntegerParsing.h"
#include "Model/TaskDates.h"
#include "Model/TaskPriority.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace QuickAddMagic;

namespace {

char32_t codePointAt(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

bool isTrimmable(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Without the space separators and tabs at either end; line breaks stay.
QString trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const char32_t c = codePointAt(text, start);
        if (!isTrimmable(c))
            break;
        start += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    // Stops at `start`, so a text of nothing but spaces ends up empty. A surrogate pair is stepped
    // over as one, or its low half would be tested alone.
    while (end > start) {
        qsizetype last = end - 1;
        if (text[last].isLowSurrogate() && last > start && text[last - 1].isHighSurrogate())
            --last;
        if (!isTrimmable(codePointAt(text, last)))
            break;
        end = last;
    }
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Case folded, canonically equivalent forms equal, diacritics kept. An ASCII text is its own normal form, so only
// other texts are normalised, and only when the plain comparison fails.
bool equalIgnoringCase(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    // For example "é" as one code point and as "e" with a combining accent differ above and meet
    // here, once both are composed.
    return a.normalized(QString::NormalizationForm_C)
               .compare(b.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0;
}

bool beginsWithIgnoringCase(const QString& text, const QString& prefix)
{
    if (text.startsWith(prefix, Qt::CaseInsensitive))
        return true;
    if (isAscii(text) && isAscii(prefix))
        return false;
    return text.normalized(QString::NormalizationForm_C)
        .startsWith(prefix.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

bool isQuote(QStringView character)
{
    return character == u"\"" || character == u"'";
}

QString unitWord(ParsedRepeat::Unit unit)
{
    switch (unit) {
    case ParsedRepeat::Unit::hours:
        return QStringLiteral("hour");
    case ParsedRepeat::Unit::days:
        return QStringLiteral("day");
    case ParsedRepeat::Unit::weeks:
        return QStringLiteral("week");
    case ParsedRepeat::Unit::months:
        return QStringLiteral("month");
    case ParsedRepeat::Unit::years:
        return QStringLiteral("year");
    }
    return {};
}

// Puts a time on the day of `date`; where the calendar cannot (or the result could not be stored), the date
// stays as it was.
Instant withTime(Instant date, TimeOfDay time, const Calendar& calendar)
{
    const std::optional<Instant> result = calendar.settingTime(time.hour, time.minute, date);
    return result && isStorable(*result) ? *result : date;
}

QuickAddRange span(const Word& first, const Word& last)
{
    return {first.range.start, last.range.end};
}

} // namespace

// ParsedRepeat

QString ParsedRepeat::displayText() const
{
    // The same texts as a saved task's repeat line.
    if (isCalendarMonthly)
        return QCoreApplication::translate("TaskRepeatPhrasing", "Monthly");
    const QString interval = amount == 1 ? unitWord(unit) : countedPhrase(amount, unitWord(unit));
    return QCoreApplication::translate("TaskRepeatPhrasing", "Every %1").arg(interval);
}

// ParsedQuickAdd

QList<ParsedQuickAdd::PreviewPart> ParsedQuickAdd::previewParts(Instant now, const Calendar& calendar,
                                                               const QLocale& locale) const
{
    // The order of the parts is the order of these blocks, and a field that was not found adds
    // nothing. Assignees have no part: they stay in the title.
    QList<PreviewPart> parts;
    if (dueDate)
        parts.append({PreviewPart::Kind::dueDate, DueDateFormat::shortText(*dueDate, now, calendar, locale)});
    if (startDate)
        parts.append({PreviewPart::Kind::startDate,
                      QCoreApplication::translate("ParsedQuickAdd", "Starts %1")
                          .arg(DueDateFormat::shortText(*startDate, now, calendar, locale))});
    if (repeatInterval)
        parts.append({PreviewPart::Kind::repeat, repeatInterval->displayText()});
    if (project)
        parts.append({PreviewPart::Kind::project, project->project.title});
    if (priority)
        parts.append({PreviewPart::Kind::priority, TaskPriority::clamping(*priority).title()});
    QStringList tags;
    for (const VikunjaLabel& label : matchedLabels)
        tags.append(QLatin1Char('#') + label.title);
    for (const QString& name : labelsToCreate)
        tags.append(QLatin1Char('#') + name);
    if (!tags.isEmpty())
        parts.append({PreviewPart::Kind::labels, tags.join(QLatin1Char(' '))});
    return parts;
}

std::optional<QString> ParsedQuickAdd::previewText(Instant now, const Calendar& calendar, const QLocale& locale) const
{
    const QList<PreviewPart> parts = previewParts(now, calendar, locale);
    // None rather than an empty text, so the caller can tell that nothing was recognised.
    if (parts.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const PreviewPart& part : parts)
        texts.append(part.text);
    return texts.join(previewSeparator());
}

// Characters

Characters::Characters(const QString& text)
    : m_source(text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Holds one more offset than there are characters: character i lies between m_bounds[i] and
    // m_bounds[i + 1]. A character takes at least one UTF-16 unit, so the reserve is enough.
    m_bounds.reserve(size_t(text.size()) + 1);
    m_bounds.push_back(0);
    qsizetype boundary = 0;
    while ((boundary = finder.toNextBoundary()) != -1) {
        if (boundary == 0)
            continue;
        // Reads the start of the character that ends at `boundary`, so it must come before the
        // push. The first code point alone decides whether the character counts as space.
        m_isSpace.push_back(QChar::isSpace(codePointAt(text, m_bounds.back())));
        m_bounds.push_back(boundary);
    }
    m_isBlank.assign(m_isSpace.size(), false);
}

QStringView Characters::at(qsizetype index) const
{
    // A blanked character reads as one space whatever it was. The literal outlives the call, while
    // the other views point into m_source and last only as long as it does.
    if (m_isBlank[size_t(index)])
        return u" ";
    const qsizetype start = m_bounds[size_t(index)];
    return QStringView(m_source).sliced(start, m_bounds[size_t(index) + 1] - start);
}

bool Characters::is(qsizetype index, char16_t c) const
{
    const qsizetype start = m_bounds[size_t(index)];
    // True only for an unblanked character of one UTF-16 unit: a "+" with a combining mark is no
    // prefix, and a blanked character does not even match a space here.
    return !m_isBlank[size_t(index)] && m_bounds[size_t(index) + 1] - start == 1 && m_source[start] == QChar(c);
}

QString Characters::text(qsizetype start, qsizetype end) const
{
    // `end` is exclusive. Each blanked character becomes one space, so blanking positions 2 and 3
    // of "a *b c" leaves four spaces between a and c; cleanedText folds them later.
    QString result;
    qsizetype runStart = start;
    // Copies runs of untouched characters in one go.
    const auto flush = [&](qsizetype runEnd) {
        if (runEnd > runStart)
            result.append(QStringView(m_source).sliced(m_bounds[size_t(runStart)],
                                                       m_bounds[size_t(runEnd)] - m_bounds[size_t(runStart)]));
    };
    for (qsizetype i = start; i < end; ++i) {
        if (!m_isBlank[size_t(i)])
            continue;
        flush(i);
        result.append(QLatin1Char(' '));
        runStart = i + 1;
    }
    flush(end);
    return result;
}

void Characters::blank(QuickAddRange range)
{
    // Marks instead of removing, so ranges found earlier keep their meaning. The space flag is set
    // too, so that a blanked character counts as a gap between words. A range beyond the text is
    // cut to it.
    for (qsizetype i = std::max<qsizetype>(range.start, 0); i < std::min(range.end, size()); ++i) {
        m_isBlank[size_t(i)] = true;
        m_isSpace[size_t(i)] = true;
    }
}

// Word tables

const QHash<QString, qint64>& QuickAddMagic::numberWords()
{
    static const QHash<QString, qint64> table{
        {QStringLiteral("one"), 1},   {QStringLiteral("two"), 2},   {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4},  {QStringLiteral("five"), 5},  {QStringLiteral("six"), 6},
        {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8}, {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},
    };
    return table;
}

const QHash<QString, ParsedRepeat::Unit>& QuickAddMagic::repeatUnitWords()
{
    using Unit = ParsedRepeat::Unit;
    // Shared with the "in 3 days" phrases, which leave out years. The function returns a reference
    // to one table, which matters because callers compare an iterator from one call with the end
    // from another.
    static const QHash<QString, Unit> table{
        {QStringLiteral("hour"), Unit::hours},   {QStringLiteral("hours"), Unit::hours},
        {QStringLiteral("day"), Unit::days},     {QStringLiteral("days"), Unit::days},
        {QStringLiteral("week"), Unit::weeks},   {QStringLiteral("weeks"), Unit::weeks},
        {QStringLiteral("month"), Unit::months}, {QStringLiteral("months"), Unit::months},
        {QStringLiteral("year"), Unit::years},   {QStringLiteral("years"), Unit::years},
    };
    return table;
}

const QHash<QString, ParsedRepeat>& QuickAddMagic::repeatAdverbs()
{
    using Unit = ParsedRepeat::Unit;
    // The last value is true only for "monthly", the same result scanRepeatPhrase gives "every
    // month". "semiannually" and "biannually" are both six months, while "biennially" is two
    // years.
    static const QHash<QString, ParsedRepeat> table{
        {QStringLiteral("hourly"), {1, Unit::hours, false}},
        {QStringLiteral("daily"), {1, Unit::days, false}},
        {QStringLiteral("weekly"), {1, Unit::weeks, false}},
        {QStringLiteral("monthly"), {1, Unit::months, true}},
        {QStringLiteral("yearly"), {1, Unit::years, false}},
        {QStringLiteral("annually"), {1, Unit::years, false}},
        {QStringLiteral("semiannually"), {6, Unit::months, false}},
        {QStringLiteral("biannually"), {6, Unit::months, false}},
        {QStringLiteral("biennially"), {2, Unit::years, false}},
    };
    return table;
}

// Text steps

std::optional<QString> QuickAddMagic::wholeTextUnquoted(const Characters& text)
{
    const qsizetype n = text.size();
    if (n < 2 || !isQuote(text.at(0)) || text.at(0) != text.at(n - 1))
        return std::nullopt;
    return text.text(1, n - 1);
}

QList<PrefixToken> QuickAddMagic::scanPrefixTokens(char16_t prefix, const Characters& text)
{
    QList<PrefixToken> tokens;
    const qsizetype n = text.size();
    // The next closing quote of each kind, remembered: the scan only moves forward, so each search resumes where
    // the last one stopped and the whole scan stays one pass.
    // Where the next quote of each kind lies (n: none up to the end). Tokens are looked for from left to right,
    // so each search goes on where the last one stopped and the scan stays one pass.
    qsizetype nextQuote[2] = {-1, -1};
    const auto findQuote = [&](char16_t quote, qsizetype from) -> qsizetype {
        qsizetype& found = nextQuote[quote == u'"' ? 0 : 1];
        // Searches again only when the remembered quote lies behind `from`. Once it has reached n
        // no quote is left, and later calls answer at once. This holds as long as `from` never
        // goes back.
        if (found < from) {
            found = from;
            while (found < n && !text.is(found, quote))
                ++found;
        }
        return found < n ? found : -1;
    };

    qsizetype i = 0;
    while (i < n) {
        // A prefix counts only at the start or after a space, and with something directly after
        // it, so "a+b" and a lone "+" are plain text. A blanked character counts as a space.
        if (!text.is(i, prefix) || (i > 0 && !text.isWhitespace(i - 1)) || i + 1 >= n || text.isWhitespace(i + 1)) {
            ++i;
            continue;
        }
        const bool doubleQuote = text.is(i + 1, u'"');
        if (doubleQuote || text.is(i + 1, u'\'')) {
            const qsizetype close = findQuote(doubleQuote ? u'"' : u'\'', i + 2);
            if (close >= 0) {
                // The range covers prefix and quotes, the value only what is between them: +"Home
                // office" at 0 has its closing quote at 13, giving the range 0 to 14 and the text
                // from 2 to 13.
                tokens.append({{i, close + 1}, text.text(i + 2, close)});
                i = close + 1;
                continue;
            }
        }
        // Also reached when an opening quote is never closed; the quote is then part of the value,
        // and the token ends at the next space.
        qsizetype end = i + 1;
        while (end < n && !text.isWhitespace(end))
            ++end;
        tokens.append({{i, end}, text.text(i + 1, end)});
        i = end;
    }
    return tokens;
}

std::optional<ProjectPath> QuickAddMagic::matchProject(const QString& name, const QList<ProjectPath>& candidates)
{
    if (name.isEmpty())
        return std::nullopt;
    // A pass of its own, so that a full title wins even when a longer title beginning with the
    // name stands earlier in the list.
    for (const ProjectPath& candidate : candidates) {
        if (equalIgnoringCase(candidate.project.title, name))
            return candidate;
    }
    const ProjectPath* best = nullptr;
    qsizetype bestLength = 0;
    for (const ProjectPath& candidate : candidates) {
        if (!beginsWithIgnoringCase(candidate.project.title, name))
            continue;
        // Counted in user-visible characters. The shortest title wins: "ho" picks "Home" (4) over
        // "Household" (9). The strict comparison below keeps the earlier one on a tie.
        const qsizetype length = Characters(candidate.project.title).size();
        if (!best || length < bestLength) {
            best = &candidate;
            bestLength = length;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

QList<Word> QuickAddMagic::words(const Characters& text)
{
    QList<Word> result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text.isWhitespace(i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && !text.isWhitespace(end))
            ++end;
        result.append({{i, end}, text.text(i, end).toLower()});
        i = end;
    }
    return result;
}

std::optional<QuickAddRange> QuickAddMagic::matchWords(std::initializer_list<QStringView> phrase,
                                                       const QList<Word>& words, qsizetype index)
{
    const qsizetype length = qsizetype(phrase.size());
    // A phrase longer than the list makes the right side negative, so an index of 0 or more fails
    // the test.
    if (index < 0 || index > words.size() - length)
        return std::nullopt;
    qsizetype i = index;
    for (QStringView word : phrase) {
        if (words[i].lowercased != word)
            return std::nullopt;
        ++i;
    }
    return QuickAddRange{index, index + length};
}

std::optional<DateMatch> QuickAddMagic::scanDeferPhrase(const QList<Word>& words, Instant now, const Calendar& calendar)
{
    // The loop needs a third word to start the date. When no date follows, the search goes on to a
    // later "defer".
    for (qsizetype i = 0; i + 2 < words.size(); ++i) {
        if (words[i].lowercased != u"defer" ||
            (words[i + 1].lowercased != u"to" && words[i + 1].lowercased != u"until"))
            continue;
        if (const std::optional<DateMatch> date = matchDatePhrase(words, i + 2, now, calendar))
            return DateMatch{{words[i].range.start, date->range.end}, date->moment};
    }
    return std::nullopt;
}

std::optional<RepeatMatch> QuickAddMagic::scanRepeatPhrase(const QList<Word>& words)
{
    const qsizetype n = words.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& word = words[i].lowercased;
        if (word == u"every" || word == u"each") {
            if (i + 1 >= n)
                continue;
            std::optional<qint64> count = parseInteger<qint64>(words[i + 1].lowercased);
            if (!count) {
                const auto number = numberWords().constFind(words[i + 1].lowercased);
                if (number != numberWords().constEnd())
                    count = *number;
            }
            // The unit stands one word later when a number was read: "every day" has it at i + 1,
            // "every two weeks" at i + 2.
            const qsizetype unitIndex = count ? i + 2 : i + 1;
            if (unitIndex >= n)
                continue;
            const auto unit = repeatUnitWords().constFind(words[unitIndex].lowercased);
            if (unit == repeatUnitWords().constEnd())
                continue;
            // An amount of 1 with months is calendar monthly, written "every month" or "every 1
            // month"; "every 2 months" is not.
            const qint64 amount = count.value_or(1);
            return RepeatMatch{span(words[i], words[unitIndex]),
                               {amount, *unit, amount == 1 && *unit == ParsedRepeat::Unit::months}};
        }
        const auto adverb = repeatAdverbs().constFind(word);
        if (adverb != repeatAdverbs().constEnd())
            return RepeatMatch{words[i].range, *adverb};
    }
    return std::nullopt;
}

std::optional<TimeOfDay> QuickAddMagic::parseTimeWord(QStringView word)
{
    std::optional<bool> pm;
    QStringView bodyView = word;
    if (word.endsWith(u"am") || word.endsWith(u"pm")) {
        pm = word.endsWith(u"pm");
        bodyView.chop(2);
    }
    const QString body = trimmed(bodyView.toString());
    if (body.isEmpty())
        return std::nullopt;

    // Split at the first ":" that ends a non-empty hour; empty pieces are dropped, so "5:" is an hour alone.
    QStringView hourPart;
    QStringView minutePart;
    const QStringView view(body);
    qsizetype rest = 0;
    // `rest` is the start of the piece being read. For ":5:30" the leading colon only moves it to
    // 1, then "5" is the hour and "30" is left for the minutes.
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] != u':')
            continue;
        if (i > rest) {
            hourPart = view.sliced(rest, i - rest);
            rest = i + 1;
            break;
        }
        rest = i + 1;
    }
    if (hourPart.isEmpty())
        hourPart = view.sliced(rest);
    else
        minutePart = view.sliced(rest);

    const std::optional<qint64> hour = parseInteger<qint64>(hourPart);
    if (!hour)
        return std::nullopt;
    qint64 minute = 0;
    if (!minutePart.isEmpty()) {
        const std::optional<qint64> minutes = parseInteger<qint64>(minutePart);
        if (!minutes || *minutes < 0 || *minutes > 59)
            return std::nullopt;
        minute = *minutes;
    }
    if (pm) {
        // With am or pm only 1 to 12 is an hour, so "0am" and "13pm" are no times.
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        // 12 is the exception on both sides: 12am is hour 0 and 12pm stays 12, while 5pm becomes
        // 17.
        const qint64 hourOfDay = *pm ? (*hour == 12 ? 12 : *hour + 12) : (*hour == 12 ? 0 : *hour);
        return TimeOfDay{int(hourOfDay), int(minute)};
    }
    if (*hour < 0 || *hour > 23)
        return std::nullopt;
    return TimeOfDay{int(*hour), int(minute)};
}

std::optional<TimeMatch> QuickAddMagic::scanTimePhrase(const QList<Word>& words)
{
    const qsizetype n = words.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& word = words[i].lowercased;
        // "at" or a separate "@" lets a bare number be a time; without it "17:30" is ignored and
        // only an am or pm ending counts. "@ 5pm" is no assignee, since a prefix needs text
        // directly after it.
        if ((word == u"at" || word == u"@") && i + 1 < n) {
            const QString& next = words[i + 1].lowercased;
            std::optional<TimeOfDay> time;
            if (next == u"noon")
                time = TimeOfDay{12, 0};
            else if (next == u"midnight")
                time = TimeOfDay{0, 0};
            else
                time = parseTimeWord(next);
            if (time)
                return TimeMatch{span(words[i], words[i + 1]), *time};
            continue;
        }
        // Ordinary words can end this way: "team" leaves "te", which parseTimeWord turns down.
        if (word.endsWith(u"am") || word.endsWith(u"pm")) {
            if (const std::optional<TimeOfDay> time = parseTimeWord(word))
                return TimeMatch{words[i].range, *time};
        }
    }
    return std::nullopt;
}

std::optional<DateMatch> QuickAddMagic::scanDueDatePhrase(const QList<Word>& words, Instant now,
                                                          const Calendar& calendar)
{
    // The leftmost word that starts a date wins, and `first` keeps its index for the "tonight"
    // test below.
    std::optional<DateMatch> date;
    qsizetype first = 0;
    for (; first < words.size(); ++first) {
        date = matchDatePhrase(words, first, now, calendar);
        if (date)
            break;
    }
    const std::optional<TimeMatch> time = scanTimePhrase(words);
    if (!date) {
        if (!time)
            return std::nullopt;
        // A time alone is today's, even when it has already passed.
        return DateMatch{time->range, withTime(calendar.startOfDay(now), time->time, calendar)};
    }
    // Set before any written time, so "tonight at 8pm" goes to 21:00 and then to 20:00.
    if (words[first].lowercased == u"tonight")
        date->moment = withTime(date->moment, {21, 0}, calendar);
    if (time) {
        date->moment = withTime(date->moment, time->time, calendar);
        date->range = {std::min(date->range.start, time->range.start), std::max(date->range.end, time->range.end)};
    }
    return date;
}

QString QuickAddMagic::cleanedText(const Characters& text)
{
    // Runs of whitespace, blanked characters included, fold into one space. None is added while
    // the result is empty, and trimmed removes one left at the end.
    QString result;
    bool previousWasSpace = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.isWhitespace(i)) {
            // A prepended mark ("\u0600") takes the space after it into its character; that space still
            // separates words, so the title keeps single spaces.
            QStringView character = text.at(i);
            // Where the last code point of the character starts; 0 means there is only one. If
            // that last one is a space, the part before it is kept and the space is handled below
            // like any other.
            const qsizetype last = character.size() - (character.back().isLowSurrogate() ? 2 : 1);
            if (last <= 0 || !QChar::isSpace(codePointAt(character, last))) {
                result.append(character);
                previousWasSpace = false;
                continue;
            }
            result.append(character.first(last));
            previousWasSpace = false;
        }
        if (!previousWasSpace && !result.isEmpty())
            result.append(QLatin1Char(' '));
        previousWasSpace = true;
    }
    return trimmed(result);
}

// parse

ParsedQuickAdd QuickAddMagic::parse(const QString& text, Instant now, const Calendar& calendar,
                                    const QList<ProjectPath>& knownProjects, const QList<VikunjaLabel>& knownLabels)
{
    ParsedQuickAdd result;
    Characters working(text);
    // A text in quotes from end to end is the title as written: no step runs and the other fields
    // keep their defaults.
    if (std::optional<QString> literal = wholeTextUnquoted(working)) {
        result.title = std::move(*literal);
        return result;
    }

    QList<QuickAddRange> consumed;
    const auto consume = [&](QuickAddRange range) {
        consumed.append(range);
        working.blank(range);
    };

    // Labels, all taken out first so that no later step sees them.
    const QList<PrefixToken> labelTokens = scanPrefixTokens(u'*', working);
    for (const PrefixToken& token : labelTokens)
        consume(token.range);
    // The tokens hold their own text, so the blanking above does not touch it. A token without a
    // name, such as *"", has left the title but adds no label.
    for (const PrefixToken& token : labelTokens) {
        const QString name = trimmed(token.value);
        if (name.isEmpty())
            continue;
        const auto known = std::find_if(knownLabels.begin(), knownLabels.end(), [&](const VikunjaLabel& label) {
            return equalIgnoringCase(label.title, name);
        });
        if (known != knownLabels.end()) {
            const bool listed = std::any_of(result.matchedLabels.begin(), result.matchedLabels.end(),
                                            [&](const VikunjaLabel& label) { return label.id == known->id; });
            if (!listed)
                result.matchedLabels.append(*known);
            continue;
        }
        // New names are compared without case, and the first spelling stays: "*Errand *errand"
        // creates "Errand" when no known label has that title.
        const bool listed = std::any_of(result.labelsToCreate.begin(), result.labelsToCreate.end(),
                                        [&](const QString& other) { return equalIgnoringCase(other, name); });
        if (!listed)
            result.labelsToCreate.append(name);
    }

    // Only the first "+" counts; it leaves the title even when it names no project.
    const QList<PrefixToken> projectTokens = scanPrefixTokens(u'+', working);
    if (!projectTokens.isEmpty()) {
        consume(projectTokens.first().range);
        result.project = matchProject(projectTokens.first().value, knownProjects);
    }

    for (const PrefixToken& token : scanPrefixTokens(u'!', working)) {
        const std::optional<qint64> priority = parseInteger<qint64>(token.value);
        // A value outside 1 to 5 stays in the title and the next "!" is tried: "!9 !2" gives
        // priority 2.
        if (!priority || *priority < 1 || *priority > 5)
            continue;
        result.priority = *priority;
        consume(token.range);
        break;
    }

    // Assignees stay in the title.
    for (const PrefixToken& token : scanPrefixTokens(u'@', working)) {
        const QString name = trimmed(token.value);
        if (name.isEmpty())
            continue;
        const bool listed = std::any_of(result.assigneeNames.begin(), result.assigneeNames.end(),
                                        [&](const QString& other) { return equalIgnoringCase(other, name); });
        if (!listed)
            result.assigneeNames.append(name);
    }

    // Has to come before the due date, or its day could be taken as due: "report friday defer
    // until monday" starts on Monday and is due on Friday. The words are split again for each
    // step, to leave out what was just blanked.
    if (const std::optional<DateMatch> start = scanDeferPhrase(words(working), now, calendar)) {
        result.startDate = start->moment;
        consume(start->range);
    }
    if (const std::optional<RepeatMatch> repeat = scanRepeatPhrase(words(working))) {
        result.repeatInterval = repeat->repeat;
        consume(repeat->range);
    }
    if (const std::optional<DateMatch> due = scanDueDatePhrase(words(working), now, calendar)) {
        result.dueDate = due->moment;
        consume(due->range);
    }

    result.title = cleanedText(working);

    // Steps add ranges in their own order, so they are put in text order here. They may overlap:
    // in "friday *x at 5pm" the label's range lies inside that of the due date.
    std::stable_sort(consumed.begin(), consumed.end(),
                     [](const QuickAddRange& a, const QuickAddRange& b) { return a.start < b.start; });
    for (const QuickAddRange& range : consumed) {
        if (range.start < 0 || range.end > working.size() || range.start > range.end)
            continue;
        // Turned from character positions into UTF-16 offsets, which part ways once a character
        // takes more than one unit: after an emoji of two units and a space, position 2 is offset
        // 3.
        result.consumedRanges.append({working.utf16Offset(range.start), working.utf16Offset(range.end)});
    }
    return result;
}
