#pragma once

#include <QList>

#include <optional>

// How much the canvases draw at the current zoom; the order of the cases is the order of detail, so levels
// compare with < and >=.
enum class ConstellationDetailLevel { overview = 0, context = 1, detail = 2 };

namespace ConstellationDetailLevels {

// None for a value outside 0 to 2.
std::optional<ConstellationDetailLevel> fromRawValue(int rawValue);
QList<ConstellationDetailLevel> allCases();
// The level the screen draws at a viewport scale: below 0.55 overview, below 1.0 context, then detail.
ConstellationDetailLevel forScale(double scale);

} // namespace ConstellationDetailLevels

inline size_t qHash(ConstellationDetailLevel level, size_t seed = 0)
{
    return qHash(int(level), seed);
}
