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
#include <optional>

namespace {

using namespace ICUSupport;

// A formatter and the zone offset it was last given: a list formats thousands of dates in one zone, and a new zone
// for each costs more than the formatting.
struct ZonedFormat
{
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::optional<int> offsetMSecs;
};

struct LocaleFormats
{
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    // Looked up by the skeleton's view, without a copy of it.
    std::map<QString, QString, std::less<>> patterns;
    std::map<QString, ZonedFormat, std::less<>> formats;
};

// ICU formatters are not thread-safe and costly to build: every thread keeps its own, per locale and skeleton.
LocaleFormats* formatsFor(const QLocale& requested)
{
    thread_local std::map<std::string, std::unique_ptr<LocaleFormats>> byLocale;
    // A list asks thousands of times in one locale: its tag is worked out again only when the locale changes.
    thread_local QLocale lastRequested;
    thread_local LocaleFormats* lastFormats = nullptr;
    if (lastFormats && requested == lastRequested)
        return lastFormats;
    const std::string tag = icuLocaleTag(effectiveLocale(requested));
    auto it = byLocale.find(tag);
    if (it != byLocale.end()) {
        lastRequested = requested;
        lastFormats = it->second.get();
        return lastFormats;
    }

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
    lastRequested = requested;
    lastFormats = byLocale.emplace(tag, std::move(formats)).first->second.get();
    return lastFormats;
}

QString patternFor(LocaleFormats& formats, QStringView skeleton)
{
    auto it = formats.patterns.find(skeleton);
    if (it != formats.patterns.end())
        return it->second;
    const QString key = skeleton.toString();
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

ZonedFormat* formatFor(LocaleFormats& formats, QStringView skeleton)
{
    auto it = formats.formats.find(skeleton);
    if (it != formats.formats.end())
        return &it->second;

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
    return &formats.formats.emplace(skeleton.toString(), ZonedFormat{std::move(format), std::nullopt}).first->second;
}

} // namespace

QString LocalizedDateFormat::pattern(QStringView skeleton, const QLocale& locale)
{
    return patternFor(*formatsFor(locale), skeleton);
}

QString LocalizedDateFormat::format(Instant instant, QStringView skeleton, const Calendar& calendar,
                                    const QLocale& locale)
{
    ZonedFormat* zoned = formatFor(*formatsFor(locale), skeleton);
    if (!zoned)
        return {};
    // The offset comes from Qt's zone data, so that the text shows the same wall time as every day and time
    // rule computes with.
    const int offsetMSecs = calendar.offsetFromUtc(instant) * 1000;
    if (zoned->offsetMSecs != offsetMSecs) {
        zoned->format->adoptTimeZone(new icu::SimpleTimeZone(offsetMSecs, icu::UnicodeString(u"Kovra")));
        zoned->offsetMSecs = offsetMSecs;
    }
    icu::UnicodeString text;
    zoned->format->format(UDate(instant.msecs()), text);
    return fromICU(text);
}
