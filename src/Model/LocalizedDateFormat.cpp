#include "Model/LocalizedDateFormat.h"

#include "Core/EffectiveLocale.h"
#include "Model/ICUSupport.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace {

using namespace ICUSupport;

struct LocaleFormats
{
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::map<QString, QString> patterns;
    std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The offset of the zone each format holds: a new zone makes ICU work its calendar out afresh, so it is given
    // one only when the offset changes.
    std::map<const icu::SimpleDateFormat*, int> zoneOffsets;
};

// ICU formatters are not thread-safe and costly to build: every thread keeps its own, per locale and skeleton.
LocaleFormats* formatsFor(const QLocale& requested)
{
    thread_local std::map<std::string, std::unique_ptr<LocaleFormats>> byLocale;
    const std::string tag = icuLocaleTag(effectiveLocale(requested));
    auto it = byLocale.find(tag);
    if (it != byLocale.end())
        return it->second.get();

    UErrorCode status = U_ZERO_ERROR;
    auto formats = std::make_unique<LocaleFormats>();
    formats->locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        formats->locale = icu::Locale("en_US");
    }
    // Dates are Gregorian whatever calendar the locale would prefer, as everywhere else in Kovra.
    formats->locale.setKeywordValue("calendar", "gregorian", status);
    status = U_ZERO_ERROR;
    formats->generator.reset(icu::DateTimePatternGenerator::createInstance(formats->locale, status));
    if (U_FAILURE(status))
        formats->generator.reset();
    return byLocale.emplace(tag, std::move(formats)).first->second.get();
}

QString patternFor(LocaleFormats& formats, QStringView skeleton)
{
    const QString key = skeleton.toString();
    auto it = formats.patterns.find(key);
    if (it != formats.patterns.end())
        return it->second;
    QString result = key;
    if (formats.generator) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString best = formats.generator->getBestPattern(toICU(skeleton), status);
        if (U_SUCCESS(status))
            result = fromICU(best);
    }
    formats.patterns.emplace(key, result);
    return result;
}

icu::SimpleDateFormat* formatFor(LocaleFormats& formats, QStringView skeleton)
{
    const QString key = skeleton.toString();
    auto it = formats.formats.find(key);
    if (it != formats.formats.end())
        return it->second.get();

    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toICU(patternFor(formats, skeleton)), formats.locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Proleptic Gregorian, as QDate counts days, rather than ICU's switch from the Julian calendar in 1582.
    auto* calendar = new icu::GregorianCalendar(formats.locale, status);
    calendar->setGregorianChange(U_DATE_MIN, status);
    if (U_SUCCESS(status))
        format->adoptCalendar(calendar);
    else
        delete calendar;
    return formats.formats.emplace(key, std::move(format)).first->second.get();
}

} // namespace

QString LocalizedDateFormat::pattern(QStringView skeleton, const QLocale& locale)
{
    return patternFor(*formatsFor(locale), skeleton);
}

QString LocalizedDateFormat::format(Instant instant, QStringView skeleton, const Calendar& calendar,
                                    const QLocale& locale)
{
    LocaleFormats& formats = *formatsFor(locale);
    icu::SimpleDateFormat* format = formatFor(formats, skeleton);
    if (!format)
        return {};
    // The offset comes from Qt's zone data, so that the text shows the same wall time as every day and time
    // rule computes with.
    const int offsetMSecs = calendar.offsetFromUtc(instant) * 1000;
    const auto [zone, added] = formats.zoneOffsets.try_emplace(format, offsetMSecs);
    if (added || zone->second != offsetMSecs) {
        zone->second = offsetMSecs;
        format->adoptTimeZone(new icu::SimpleTimeZone(offsetMSecs, icu::UnicodeString(u"Kovra")));
    }
    icu::UnicodeString text;
    format->format(UDate(instant.msecs()), text);
    return fromICU(text);
}
