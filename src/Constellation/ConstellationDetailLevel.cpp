/*
 * Converts raw numbers and viewport scales into detail levels.
 */
#include "Constellation/ConstellationDetailLevel.h"

namespace ConstellationDetailLevels {

std::optional<ConstellationDetailLevel> fromRawValue(int rawValue)
{
    // These limits must follow the enum's values, because the cast below checks nothing.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return ConstellationDetailLevel(rawValue);
}

QList<ConstellationDetailLevel> allCases()
{
    return {ConstellationDetailLevel::overview, ConstellationDetailLevel::context, ConstellationDetailLevel::detail};
}

ConstellationDetailLevel forScale(double scale)
{
    // Tested from the top down, so a threshold belongs to the higher level: exactly 0.55 gives
    // context, and 0.54 overview.
    if (scale >= 1.0)
        return ConstellationDetailLevel::detail;
    if (scale >= 0.55)
        return ConstellationDetailLevel::context;
    return ConstellationDetailLevel::overview;
}

} // namespace ConstellationDetailLevels
