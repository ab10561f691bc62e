#pragma once

#include "Model/VikunjaModels.h"

#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

// Star colours: own, inherited (darkened toward the night sky per generation) or a stable palette colour, and the
// colour arithmetic behind them. Colours travel as text; the normalised form is "#" and six lower-case digits.
namespace ConstellationTint {

struct RGB
{
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const RGB&) const = default;
};

struct LinearRGB
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

struct ResolvedTint
{
    QString tint;
    // The ancestor colour the tint was dimmed from; absent for an own or a palette colour.
    std::optional<QString> inheritedFrom;

    bool operator==(const ResolvedTint&) const = default;
};

// The fallback palette, picked by the hash of the star's seed key.
inline constexpr std::array<QStringView, 13> starTints = {u"#ffbe0b", u"#fd8a09", u"#fb5607", u"#ff006e", u"#efbdeb",
                                                          u"#8338ec", u"#5f5ff6", u"#3a86ff", u"#4c91ff", u"#0ead69",
                                                          u"#25be8b", u"#073b4c", u"#373f47"};
// Ancestor steps beyond which an inherited colour gets no darker.
inline constexpr int dimCapStep = 6;
// The chart's background, which inherited colours are darkened toward.
inline constexpr QStringView spaceBackground = u"#0b1026";

// Three or six hex digits after an optional "#". The text is taken as it stands: surrounding blanks fail.
std::optional<RGB> rgb(QStringView hex);
LinearRGB linear(const RGB& color);
// The WCAG 2 contrast ratio of two colours, at least 1; absent when either does not parse.
std::optional<double> contrastRatio(QStringView a, QStringView b);
// Darkens toward the background by the number of generations the colour was inherited over. A text that does
// not parse, or fewer than one step, comes back as given.
QString dim(const QString& hex, int steps);
// The smallest mix toward white or black that reaches `minimumContrast` against the background.
QString structuralTint(const QString& color, const QString& background, double minimumContrast);
QString seededStarTint(qint64 projectID);
// `parent` looks a project up by id and answers null for an id it does not know.
ResolvedTint resolve(const Project& project, const std::function<const Project*(qint64)>& parent);

} // namespace ConstellationTint
