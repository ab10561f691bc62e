#pragma once

#include "Core/JSONCoding.h"
#include "Model/Calendar.h"
#include "Model/ProjectTree.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

// A repeat interval typed into a quick-add line ("every 2 weeks", "monthly").
struct ParsedRepeat
{
    enum class Unit { hours, days, weeks, months, years };

    qint64 amount = 1;
    Unit unit = Unit::days;
    // Repeats on the same day of each month rather than after a fixed time.
    bool isCalendarMonthly = false;

    // "Monthly", "Every day", "Every 3 weeks" ...
    QString displayText() const;

    bool operator==(const ParsedRepeat&) const = default;
};

// A half-open span of positions.
struct QuickAddRange
{
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const QuickAddRange&) const = default;
};

// What one quick-add line says: the title left over and everything recognised in it.
struct ParsedQuickAdd
{
    QString title;
    // Known labels named by "*" tokens, in token order, each id once.
    QList<VikunjaLabel> matchedLabels;
    // "*" names that match no known label, each once ignoring case (the first spelling stays).
    QList<QString> labelsToCreate;
    std::optional<ProjectPath> project;
    // 1 to 5.
    std::optional<qint64> priority;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    std::optional<ParsedRepeat> repeatInterval;
    // "@" names, each once ignoring case; they stay in the title.
    QList<QString> assigneeNames;
    // The spans taken out of the title, as UTF-16 offsets into the parsed line (what a text field marks), sorted
    // by start. A date that reaches over an earlier token makes two of them overlap.
    QList<QuickAddRange> consumedRanges;

    // One piece of the preview line, with what it stands for.
    struct PreviewPart
    {
        enum class Kind { dueDate, startDate, repeat, project, priority, labels };
        Kind kind;
        QString text;
    };
    // The pieces of the preview line in their order; empty when nothing was recognised besides the title.
    QList<PreviewPart> previewParts(Instant now, const Calendar& calendar, const QLocale& locale = QLocale()) const;
    // One line summing up what was recognised besides the title ("Tomorrow, 5:00 PM · Errands · High · #home");
    // absent when nothing was.
    std::optional<QString> previewText(Instant now, const Calendar& calendar, const QLocale& locale = QLocale()) const;
    static QString previewSeparator() { return QStringLiteral(" \u00B7 "); }

    bool operator==(const ParsedQuickAdd&) const = default;
};

// The quick-add parser: pure rules over one typed line, the current moment and the user's calendar. Positions
// below count user-perceived characters (grapheme clusters) unless they say otherwise.
namespace QuickAddMagic {

ParsedQuickAdd parse(const QString& text, Instant now, const Calendar& calendar,
                     const QList<ProjectPath>& knownProjects, const QList<VikunjaLabel>& knownLabels);

// The working text: the line as characters, where taken spans are blanked (each character becomes one space)
// so that positions never shift.
class Characters
{
public:
    explicit Characters(const QString& text);

    qsizetype size() const { return qsizetype(m_isSpace.size()); }
    // The character's text; a blanked character reads as one space.
    QStringView at(qsizetype index) const;
    // Whether the character's first code point is white space.
    bool isWhitespace(qsizetype index) const { return m_isSpace[size_t(index)]; }
    // Whether the character is exactly `c`.
    bool is(qsizetype index, char16_t c) const;
    // The characters of [start, end) joined.
    QString text(qsizetype start, qsizetype end) const;
    void blank(QuickAddRange range);
    // The UTF-16 offset in the original line where the character at `index` starts; `size()` maps to its end.
    qsizetype utf16Offset(qsizetype index) const { return m_bounds[size_t(index)]; }

private:
    QString m_source;
    // size() + 1 entries: where each character starts in m_source, then the end.
    std::vector<qsizetype> m_bounds;
    std::vector<bool> m_isSpace;
    std::vector<bool> m_isBlank;
};

struct Word
{
    QuickAddRange range;
    QString lowercased;
};

struct PrefixToken
{
    // The prefix, the value and any quotes.
    QuickAddRange range;
    // What follows the prefix; between the quotes for a quoted value.
    QString value;
};

struct TimeOfDay
{
    int hour = 0;
    int minute = 0;

    bool operator==(const TimeOfDay&) const = default;
};

struct DateMatch
{
    QuickAddRange range;
    Instant moment;
};

struct RepeatMatch
{
    QuickAddRange range;
    ParsedRepeat repeat;
};

struct TimeMatch
{
    QuickAddRange range;
    TimeOfDay time;
};

// The word tables, built once on first use.
const QHash<QString, qint64>& numberWords();
const QHash<QString, ParsedRepeat::Unit>& repeatUnitWords();
const QHash<QString, ParsedRepeat>& repeatAdverbs();
// 1 = Sunday to 7 = Saturday.
const QHash<QString, qint64>& weekdayNames();
const QHash<QString, qint64>& monthNames();

// The text between two equal straight quotes that enclose the whole line.
std::optional<QString> wholeTextUnquoted(const Characters& text);
QList<PrefixToken> scanPrefixTokens(char16_t prefix, const Characters& text);
std::optional<ProjectPath> matchProject(const QString& name, const QList<ProjectPath>& candidates);
QList<Word> words(const Characters& text);
// The word indices [index, index + phrase length) when the words there are exactly the phrase.
std::optional<QuickAddRange> matchWords(std::initializer_list<QStringView> phrase, const QList<Word>& words,
                                        qsizetype index);
std::optional<DateMatch> scanDeferPhrase(const QList<Word>& words, Instant now, const Calendar& calendar);
std::optional<RepeatMatch> scanRepeatPhrase(const QList<Word>& words);
std::optional<DateMatch> scanDueDatePhrase(const QList<Word>& words, Instant now, const Calendar& calendar);
std::optional<TimeMatch> scanTimePhrase(const QList<Word>& words);
std::optional<TimeOfDay> parseTimeWord(QStringView word);
// The working text as one line: each run of white space one space, none at either end.
QString cleanedText(const Characters& text);

// Date phrases. The range runs from the word at `index` to the last word of the phrase.
std::optional<DateMatch> matchDatePhrase(const QList<Word>& words, qsizetype index, Instant now,
                                         const Calendar& calendar);
std::optional<Instant> parseExplicitDate(QStringView word, Instant now, const Calendar& calendar);
std::optional<Instant> dateInYear(qint64 month, qint64 day, Instant now, const Calendar& calendar);
std::optional<Instant> dateWithFallbackYear(qint64 month, qint64 day, std::optional<qint64> year, Instant now,
                                            const Calendar& calendar);
std::optional<qint64> parseOrdinalDay(QStringView word);

// Whether the moment lies within 0001-01-01 and 9999-12-31 UTC, the dates that stored tasks can hold.
bool isStorable(Instant moment);

} // namespace QuickAddMagic
