/*
 * Turns the gap between two moments into one signed unit and count, then has ICU word it for a
 * locale. The two moments are put in order and the earlier one is walked forward by whole years,
 * then months, then days; the first non-zero count wins, and what is left under a day is split by
 * seconds. The sign is added back at the end, so the counting itself only runs forwards.
 */
#include "Model/RelativeDateFormat.h"

#include "Core/EffectiveLocale.h"
#include "Model/ICUSupport.h"

#include <unicode/reldatefmt.h>

#include <map>
#include <memory>

namespace {

// Whole `step`s from `from` that stay at or before `to`; `from` moves past them.
template <class Step> qint64 wholeSteps(QDateTime& from, const QDateTime& to, qint64 guess, Step step)
{
    // The guess comes from calendar fields alone and may be one too high: 31 December to 1 January
    // guesses 1 year, but a full year overshoots, so the count drops to 0.
    qint64 count = std::max<qint64>(guess, 0);
    while (count > 0 && step(from, count) > to)
        --count;
    // Each try steps from the original start, not from the previous result, so a month end
    // shortened by February does not carry into later months.
    while (step(from, count + 1) <= to)
        ++count;
    from = step(from, count);
    return count;
}

icu::RelativeDateTimeFormatter* formatterFor(const QLocale& requested)
{
    // Not thread-safe and costly to build: one per thread and locale.
    thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> byLocale;
    // The resolved locale's tag is the key, so requests that resolve to the same tag share one
    // formatter.
    const std::string tag = ICUSupport::icuLocaleTag(effectiveLocale(requested));
    auto it = byLocale.find(tag);
    if (it != byLocale.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status))
        locale = icu::Locale("en_US");
    status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        formatter.reset();
    // A failed build is stored as null too, so it is not retried on this thread. The map keeps
    // ownership; callers must not delete the pointer or hand it to another thread.
    return byLocale.emplace(tag, std::move(formatter)).first->second.get();
}

URelativeDateTimeUnit icuUnit(RelativeDateFormat::Unit unit)
{
    using Unit = RelativeDateFormat::Unit;
    switch (unit) {
    case Unit::year:
        return UDAT_REL_UNIT_YEAR;
    case Unit::month:
        return UDAT_REL_UNIT_MONTH;
    case Unit::week:
        return UDAT_REL_UNIT_WEEK;
    case Unit::day:
        return UDAT_REL_UNIT_DAY;
    case Unit::hour:
        return UDAT_REL_UNIT_HOUR;
    case Unit::minute:
        return UDAT_REL_UNIT_MINUTE;
    case Unit::second:
        return UDAT_REL_UNIT_SECOND;
    }
    return UDAT_REL_UNIT_SECOND;
}

} // namespace

RelativeDateFormat::Offset RelativeDateFormat::offset(Instant date, Instant now, const Calendar& calendar)
{
    // Ordering the ends keeps `from` at or before `to`, which wholeSteps relies on; `past` only
    // decides the sign.
    const bool past = date < now;
    const QTimeZone& zone = calendar.timeZone();
    const auto inZone = [&zone](Instant instant) {
        QDateTime dt = instant.toDateTime();
        return zone.isValid() ? dt.toTimeZone(zone) : dt;
    };
    QDateTime from = inZone(past ? date : now);
    const QDateTime to = inZone(past ? now : date);

    const auto signedOffset = [past](Unit unit, qint64 count) { return Offset{unit, past ? -count : count}; };
    const qint64 years = wholeSteps(from, to, to.date().year() - from.date().year(),
                                    [](const QDateTime& d, qint64 n) { return d.addYears(int(n)); });
    if (years > 0)
        return signedOffset(Unit::year, years);
    const qint64 months =
        wholeSteps(from, to, (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month(),
                   [](const QDateTime& d, qint64 n) { return d.addMonths(int(n)); });
    if (months > 0)
        return signedOffset(Unit::month, months);
    // Days are wall-clock steps: 10 January 23:00 to 11 January 01:00 guesses 1, falls back to 0
    // and ends up as 2 hours.
    const qint64 days =
        wholeSteps(from, to, from.date().daysTo(to.date()), [](const QDateTime& d, qint64 n) { return d.addDays(n); });
    // Weeks are whole sevens of the days left after months, so 17 days give 2 weeks.
    if (days >= 7)
        return signedOffset(Unit::week, days / 7);
    if (days > 0)
        return signedOffset(Unit::day, days);
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 3600)
        return signedOffset(Unit::hour, seconds / 3600);
    if (seconds >= 60)
        return signedOffset(Unit::minute, seconds / 60);
    return signedOffset(Unit::second, seconds);
}

QString RelativeDateFormat::text(Instant date, Instant now, const Calendar& calendar, const QLocale& locale)
{
    icu::RelativeDateTimeFormatter* formatter = formatterFor(locale);
    if (!formatter)
        return {};
    const Offset o = offset(date, now, calendar);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    // The named forms: "yesterday", "next month", "now".
    formatter->format(double(o.value), icuUnit(o.unit), out, status);
    if (U_FAILURE(status))
        return {};
    return ICUSupport::fromICU(out);
}
