#include "Model/RelativeDateFormat.h"

#include "Core/EffectiveLocale.h"
#include "Model/ICUSupport.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <algorithm>

namespace {

struct Span
{
    qint64 value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
};

// The largest non-zero unit between `from` and `to` (from <= to), counted by calendar arithmetic in the zone.
Span forwardSpan(Instant from, Instant to, const Calendar& calendar)
{
    const QDate a = calendar.date(from);
    const QDate b = calendar.date(to);
    if (!a.isValid() || !b.isValid() || b.year() > 9999 || a.year() < -9999) {
        // Beyond the calendar's range: years of elapsed time are all that can be said.
        constexpr qint64 secondsPerYear = 31'556'952;
        return {std::max<qint64>(1, (to.msecs() / 1000 - from.msecs() / 1000) / secondsPerYear), UDAT_REL_UNIT_YEAR};
    }
    qint64 months = qint64(b.year() - a.year()) * 12 + (b.month() - a.month());
    std::optional<Instant> afterMonths = calendar.addingMonths(months, from);
    while (months > 0 && (!afterMonths || *afterMonths > to)) {
        --months;
        afterMonths = calendar.addingMonths(months, from);
    }
    const Instant monthMark = afterMonths.value_or(from);
    qint64 days = calendar.date(monthMark).daysTo(b);
    std::optional<Instant> afterDays = calendar.addingDays(days, monthMark);
    while (days > 0 && (!afterDays || *afterDays > to)) {
        --days;
        afterDays = calendar.addingDays(days, monthMark);
    }
    const qint64 seconds = std::max<qint64>(0, (to.msecs() - afterDays.value_or(monthMark).msecs()) / 1000);

    if (months >= 12)
        return {months / 12, UDAT_REL_UNIT_YEAR};
    if (months > 0)
        return {months, UDAT_REL_UNIT_MONTH};
    if (days >= 7)
        return {days / 7, UDAT_REL_UNIT_WEEK};
    if (days > 0)
        return {days, UDAT_REL_UNIT_DAY};
    if (seconds >= 3600)
        return {seconds / 3600, UDAT_REL_UNIT_HOUR};
    if (seconds >= 60)
        return {seconds / 60, UDAT_REL_UNIT_MINUTE};
    return {seconds, UDAT_REL_UNIT_SECOND};
}

} // namespace

struct RelativeDateFormatter::Impl
{
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};

RelativeDateFormatter::RelativeDateFormatter(const QLocale& locale)
    : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = icu::Locale::forLanguageTag(ICUSupport::icuLocaleTag(effectiveLocale(locale)), status);
    if (U_FAILURE(status))
        icuLocale = icu::Locale("en_US");
    status = U_ZERO_ERROR;
    m_impl->formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale, nullptr, UDAT_STYLE_LONG,
                                                                         UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        m_impl->formatter.reset();
}

RelativeDateFormatter::~RelativeDateFormatter() = default;

QString RelativeDateFormatter::phrase(Instant date, Instant reference, const Calendar& calendar) const
{
    const bool future = date >= reference;
    Span span = future ? forwardSpan(reference, date, calendar) : forwardSpan(date, reference, calendar);
    const double offset = future ? double(span.value) : -double(span.value);
    if (!m_impl->formatter)
        return QString::number(qint64(offset));
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    m_impl->formatter->format(offset, span.unit, text, status);
    if (U_FAILURE(status))
        return QString::number(qint64(offset));
    return ICUSupport::fromICU(text);
}
