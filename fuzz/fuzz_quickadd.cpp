// The quick-add parser over arbitrary typed lines: no crash, and what every result must satisfy.
#include "Model/QuickAddMagic.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Built on first use and then shared, so both parses and the preview work with the same zone
// rules.
const Calendar& calendar()
{
    // A zone with daylight saving, and a moment an hour before its spring gap.
    static const Calendar berlin{QTimeZone("Europe/Berlin")};
    return berlin;
}

// A fixed moment instead of the clock, so that a saved input gives the same relative dates on
// every run.
const Instant kNow = Instant::fromMSecs(1774744200000LL); // 2026-03-29T00:30:00Z, 01:30 in Berlin

// Ids run from 1 to 5 in list order. The titles are picked to collide: "Home" is a prefix of
// "Homework" and matches the label "home" but for case, "Big Job" holds a space, and one title has
// a non-ASCII letter.
const QList<ProjectPath>& projects()
{
    static const QList<ProjectPath> list = [] {
        QList<ProjectPath> result;
        const char* const titles[] = {"Errands", "Homework", "Home", "Caf\u00e9", "Big Job"};
        qint64 id = 1;
        for (const char* title : titles) {
            Project project;
            project.id = id++;
            project.title = QString::fromUtf8(title);
            result.append({project, project.title});
        }
        return result;
    }();
    return list;
}

const QList<VikunjaLabel>& labels()
{
    static const QList<VikunjaLabel> list{{10, QStringLiteral("home"), {}},
                                          {11, QStringLiteral("Urgent"), {}},
                                          {12, QStringLiteral("\u00c9t\u00e9"), {}}};
    return list;
}

[[noreturn]] void fail(const char* what, const QString& input)
{
    // Hex keeps control characters and line breaks readable on one line: "a b" prints as 612062.
    std::fprintf(stderr, "quick add: %s for input %s\n", what, input.toUtf8().toHex().constData());
    std::abort();
}

void check(const QString& text, const ParsedQuickAdd& parsed)
{
    // Starting at 0 also rejects a negative start. Only the starts are compared with each other,
    // so 0-4 followed by 2-6 passes, while 3-5 followed by 1-2 fails.
    qsizetype previousStart = 0;
    for (const QuickAddRange& range : parsed.consumedRanges) {
        if (range.start < previousStart || range.start > range.end || range.end > text.size())
            fail("ranges not sorted or outside the input", text);
        previousStart = range.start;
    }

    // Text that wholeTextUnquoted accepts is exempt from the title rules, since its spacing may
    // stand as typed; the checks further down still apply to it.
    const bool literal = QuickAddMagic::wholeTextUnquoted(QuickAddMagic::Characters(text)).has_value();
    if (!literal) {
        const QString& title = parsed.title;
        if (!title.isEmpty() &&
            (title.front().isSpace() || title.back().isSpace() || title.contains(QStringLiteral("  "))))
            fail("title not trimmed or with a run of spaces", text);
        // One line: no tab or line break. Other spaces may sit inside a character that a prepended mark starts.
        for (QChar c : title) {
            // U+0085 is named by value because its category is control, not a separator. A
            // no-break space passes.
            if (c.isSpace() && (c.unicode() < 0x20 || c.category() == QChar::Separator_Line ||
                                c.category() == QChar::Separator_Paragraph || c.unicode() == 0x85))
                fail("title with a tab or line break", text);
        }
    }

    // An absent priority is fine, but a present 0 is not.
    if (parsed.priority && (*parsed.priority < 1 || *parsed.priority > 5))
        fail("priority outside 1 to 5", text);
    if ((parsed.dueDate && !QuickAddMagic::isStorable(*parsed.dueDate)) ||
        (parsed.startDate && !QuickAddMagic::isStorable(*parsed.startDate)))
        fail("date that cannot be stored", text);

    // The preview must exist exactly when at least one of these fields is set, so a new recognised
    // field has to be added here as well.
    const bool recognised = !parsed.matchedLabels.isEmpty() || !parsed.labelsToCreate.isEmpty() || parsed.project ||
                            parsed.priority || parsed.dueDate || parsed.startDate || parsed.repeatInterval;
    if (parsed.previewText(kNow, calendar()).has_value() != recognised)
        fail("preview present without anything recognised, or missing", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedQuickAdd parsed = QuickAddMagic::parse(text, kNow, calendar(), projects(), labels());
    check(text, parsed);
    // Same arguments, so any difference means that state was carried over from the first parse.
    if (!(QuickAddMagic::parse(text, kNow, calendar(), projects(), labels()) == parsed))
        fail("a second parse differs", text);
    return 0;
}
