/*
 * Orders texts in up to three steps: a loose collation, a strict one, then code points, each asked
 * only when the one before finds no difference. Both collators come from a per-thread cache keyed
 * by locale. LocalizedSortKeys does the loose step with keys built once and falls back to the same
 * tie-break, so its order matches that of compare.
 */
#include "Core/LocalizedCompare.h"

#include "Core/EffectiveLocale.h"

#include <QCollator>
#include <QHash>

#include <memory>

namespace {

struct Collators
{
    explicit Collators(const QLocale& locale)
        : loose(locale)
        , strict(locale)
    {
        // Case-insensitive collation in Qt is ICU's secondary strength, which also ignores width.
        loose.setNumericMode(true);
        loose.setCaseSensitivity(Qt::CaseInsensitive);
        strict.setNumericMode(true);
        strict.setCaseSensitivity(Qt::CaseSensitive);
    }

    QCollator loose;
    QCollator strict;
};

// QCollator is reentrant, not thread-safe: every thread keeps its own, one pair per locale.
Collators& collatorsFor(const QLocale& locale)
{
    thread_local QHash<QString, std::shared_ptr<Collators>> byLocale;
    thread_local std::shared_ptr<Collators> last;
    thread_local QLocale lastLocale;
    // The locale is remembered as it was asked for, so a repeated call skips both resolving it and
    // the lookup.
    if (last && lastLocale == locale)
        return *last;
    const QLocale effective = effectiveLocale(locale);
    const QString key = effective.bcp47Name();
    auto it = byLocale.find(key);
    // Entries are never removed, so the returned reference stays valid for as long as the thread
    // runs. Locales that resolve to the same tag share one pair.
    if (it == byLocale.end())
        it = byLocale.insert(key, std::make_shared<Collators>(effective));
    last = it.value();
    lastLocale = locale;
    return *last;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// UTF-16 units reordered so that surrogates sort above U+E000..U+FFFF, as their code points do.
char16_t codePointOrderUnit(char16_t unit)
{
    // U+E000..U+FFFF move down to 0xD800..0xF7FF and surrogates up to 0xF800..0xFFFF: 0xFFFD
    // becomes 0xF7FD, below 0xD83D, which becomes 0xF83D.
    if (unit >= 0xD800)
        return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
    return unit;
}

int tieBreak(QStringView a, QStringView b, const Collators& collators)
{
    if (const int strict = sign(collators.strict.compare(a, b)))
        return strict;
    return LocalizedCompare::compareCodePoints(a, b);
}

} // namespace

int LocalizedCompare::compare(QStringView a, QStringView b, const QLocale& locale)
{
    const Collators& collators = collatorsFor(locale);
    if (const int loose = sign(collators.loose.compare(a, b)))
        return loose;
    return tieBreak(a, b, collators);
}

int LocalizedCompare::compareIgnoringCase(QStringView a, QStringView b, const QLocale& locale)
{
    return sign(collatorsFor(locale).loose.compare(a, b));
}

int LocalizedCompare::compareCaseSensitively(QStringView a, QStringView b, const QLocale& locale)
{
    return tieBreak(a, b, collatorsFor(locale));
}

int LocalizedCompare::compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = codePointOrderUnit(a[i].unicode());
        const char16_t y = codePointOrderUnit(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text sorts first: "ab" against "abc" gives 0 - 1 =
    // -1.
    return sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

LocalizedSortKeys::LocalizedSortKeys(QList<QString> texts, const QLocale& locale)
    : m_texts(std::move(texts))
    , m_locale(locale)
{
    const Collators& collators = collatorsFor(locale);
    m_keys.reserve(size_t(m_texts.size()));
    // Keys are made from m_texts, since the parameter has been moved from; key i belongs to text
    // i.
    for (const QString& text : std::as_const(m_texts))
        m_keys.push_back(collators.loose.sortKey(text));
}

int LocalizedSortKeys::compare(qsizetype i, qsizetype j) const
{
    if (const int loose = sign(m_keys[size_t(i)].compare(m_keys[size_t(j)])))
        return loose;
    // Keys hold only the loose order, so the texts are kept for ties. The collators are fetched
    // anew because they belong to the calling thread, which may not be the one that built the
    // keys.
    return tieBreak(m_texts[i], m_texts[j], collatorsFor(m_locale));
}
