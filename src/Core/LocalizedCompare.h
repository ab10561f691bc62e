#pragma once

#include <QCollatorSortKey>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <vector>

// The one order of names shown in lists (titles, labels, users, projects). In the given locale (English (United
// States) for the C locale): letter case and character width ignored, runs of digits compared by their value
// ("Task 9" before "Task 10"). Texts that the locale cannot tell apart are then ordered case- and width-sensitively
// and finally by code points, so that only identical texts compare equal and every sort comes out the same.
// Each thread keeps its own collators, so this is safe to call from any thread.
namespace LocalizedCompare {

// Negative when `a` sorts before `b`, 0 only for identical texts, positive otherwise.
int compare(QStringView a, QStringView b, const QLocale& locale = QLocale());

inline bool isBefore(QStringView a, QStringView b, const QLocale& locale = QLocale())
{
    return compare(a, b, locale) < 0;
}

// The locale's collation alone: 0 for texts that differ only in case or width ("apple" and "APPLE").
int compareIgnoringCase(QStringView a, QStringView b, const QLocale& locale = QLocale());

// The tie-break of `compare` for texts that `compareIgnoringCase` finds equal.
int compareCaseSensitively(QStringView a, QStringView b, const QLocale& locale = QLocale());

// Plain code-point order (not UTF-16 unit order).
int compareCodePoints(QStringView a, QStringView b);

} // namespace LocalizedCompare

// Cached collation keys of a list of texts, for sorting many of them: `compare(i, j)` gives the same result as
// `LocalizedCompare::compare(texts[i], texts[j], locale)` at a fraction of the cost.
class LocalizedSortKeys
{
public:
    explicit LocalizedSortKeys(QList<QString> texts, const QLocale& locale = QLocale());

    qsizetype size() const { return m_texts.size(); }
    int compare(qsizetype i, qsizetype j) const;

private:
    QList<QString> m_texts;
    std::vector<QCollatorSortKey> m_keys;
    QLocale m_locale;
};
