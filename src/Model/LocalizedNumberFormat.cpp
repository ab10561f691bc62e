/*
 * Formats percentages with ICU formatters kept per thread and locale, with a plain fallback when
 * ICU can give none.
 */
#include "Model/LocalizedNumberFormat.h"

#include "Core/EffectiveLocale.h"
#include "Model/ICUSupport.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <cmath>
#include <map>
#include <memory>

QString LocalizedNumberFormat::percent(double fraction, const QLocale& locale)
{
    // Formatters are costly to build and not thread-safe: one per thread and locale.
    thread_local std::map<std::string, std::unique_ptr<icu::NumberFormat>> byLocale;
    const std::string tag = ICUSupport::icuLocaleTag(effectiveLocale(locale));
    // A new tag gets a null entry here, filled below.
    std::unique_ptr<icu::NumberFormat>& format = byLocale[tag];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale icuLocale = icu::Locale::forLanguageTag(tag, status);
        if (U_FAILURE(status))
            icuLocale = icu::Locale("en_US");
        status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createPercentInstance(icuLocale, status));
        if (U_FAILURE(status) || !format) {
            format.reset();
            // Erasing the entry lets the next call try again; `format` refers into it and must not
            // be used afterwards. The fallback turns 0.256 into "26%".
            byLocale.erase(tag);
            return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
        }
    }
    icu::UnicodeString text;
    format->format(fraction, text);
    return ICUSupport::fromICU(text);
}
