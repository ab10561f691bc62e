/*
 * Writes lists and byte sizes by the rules of the effective locale. A size is scaled by thousands
 * to its unit, rounded, moved up a unit if rounding reached 1000, and then stripped of trailing
 * zeros.
 */
#include "Core/LocalizedText.h"

#include "Core/EffectiveLocale.h"

#include <array>
#include <cmath>

QString LocalizedText::list(const QStringList& items, const QLocale& locale)
{
    return effectiveLocale(locale).createSeparatedList(items);
}

QString LocalizedText::byteCount(qint64 bytes, const QLocale& locale)
{
    const QLocale effective = effectiveLocale(locale);
    if (bytes < 1000) {
        const qint64 count = std::max<qint64>(bytes, 0);
        return effective.toString(count) + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }

    static constexpr std::array<const char*, 6> units{"kB", "MB", "GB", "TB", "PB", "EB"};
    // Whole kilobytes, one decimal for megabytes, two from gigabytes on.
    const auto decimalsOf = [](size_t unit) { return unit == 0 ? 0 : unit == 1 ? 1 : 2; };

    size_t unit = 0;
    double value = double(bytes) / 1000.0;
    while (unit + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    double scale = std::pow(10.0, decimalsOf(unit));
    double rounded = std::round(value * scale) / scale;
    // Rounding can reach 1000 after the loop has stopped: 999999 bytes are 999.999 kB, which
    // rounds to 1000, so the unscaled value is divided again and gives "1 MB".
    if (rounded >= 1000.0 && unit + 1 < units.size()) {
        ++unit;
        value /= 1000.0;
        scale = std::pow(10.0, decimalsOf(unit));
        rounded = std::round(value * scale) / scale;
    }

    QString number = effective.toString(rounded, 'f', decimalsOf(unit));
    const QString point = effective.decimalPoint();
    // Zeros are cut only after a decimal point: "300.0" becomes "300", while a whole "300" must
    // keep its zeros.
    if (number.contains(point)) {
        while (number.endsWith(effective.zeroDigit()))
            number.chop(effective.zeroDigit().size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}
