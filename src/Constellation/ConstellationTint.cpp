/*
 * Parses hex colours, does arithmetic on them in linear light and picks the tint of a star. Text
 * goes through rgb to channels of 0 to 255, through linear to light values for mixing and
 * luminance, and back through encoded and normalized. resolve takes the project's own colour, else
 * walks up the parents and dims the first colour it finds, else falls back to the palette. No
 * state is kept between calls.
 */
#include "Constellation/ConstellationTint.h"

#include "Constellation/ConstellationSeed.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ConstellationTint {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The sRGB decoding curve, straight near black and a power above: channel 10 (0.0392) takes the
// straight part, 11 (0.0431) the power, and 255 gives 1.
double linearChannel(int c)
{
    const double v = double(c) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int encodedChannel(double v)
{
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    // std::round rounds half away from zero.
    const double scaled = std::round(s * 255.0);
    return int(std::clamp(scaled, 0.0, 255.0));
}

double luminance(const LinearRGB& c)
{
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

double contrastOf(double la, double lb)
{
    const double hi = std::max(la, lb);
    const double lo = std::min(la, lb);
    return (hi + 0.05) / (lo + 0.05);
}

QString normalized(const RGB& c)
{
    return QString::asprintf("#%02x%02x%02x", c.red, c.green, c.blue);
}

RGB encoded(const LinearRGB& c)
{
    return {encodedChannel(c.red), encodedChannel(c.green), encodedChannel(c.blue)};
}

// Linear light of every channel, from 0 to 1, toward `to` by the fraction f.
LinearRGB mixed(const LinearRGB& from, const LinearRGB& to, double f)
{
    return {from.red + (to.red - from.red) * f, from.green + (to.green - from.green) * f,
            from.blue + (to.blue - from.blue) * f};
}

// Looks at the text only: one that does not parse still counts as a colour, so resolve hands it on
// unchanged instead of searching further up.
bool hasColour(const QString& hex)
{
    return !hex.isEmpty() && hex != u"#";
}

} // namespace

std::optional<RGB> rgb(QStringView hex)
{
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    int digits[6];
    if (hex.size() == 6) {
        for (int i = 0; i < 6; ++i)
            digits[i] = hexDigit(hex[i]);
    } else if (hex.size() == 3) {
        // Each digit is doubled, so "#fa0" reads as ff, aa, 00, that is 255, 170, 0.
        for (int i = 0; i < 3; ++i)
            digits[2 * i] = digits[2 * i + 1] = hexDigit(hex[i]);
    } else {
        return std::nullopt;
    }
    for (const int d : digits) {
        if (d < 0)
            return std::nullopt;
    }
    return RGB{digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]};
}

LinearRGB linear(const RGB& color)
{
    return {linearChannel(color.red), linearChannel(color.green), linearChannel(color.blue)};
}

std::optional<double> contrastRatio(QStringView a, QStringView b)
{
    const std::optional<RGB> ca = rgb(a);
    const std::optional<RGB> cb = rgb(b);
    if (!ca || !cb)
        return std::nullopt;
    return contrastOf(luminance(linear(*ca)), luminance(linear(*cb)));
}

QString dim(const QString& hex, int steps)
{
    const std::optional<RGB> parsed = rgb(hex);
    if (steps < 1 || !parsed)
        return hex;
    const LinearRGB c = linear(*parsed);
    const LinearRGB b = linear(rgb(spaceBackground).value_or(RGB{11, 16, 38}));
    // Channels already darker than the background stay where they are.
    const LinearRGB floor{std::min(c.red, b.red), std::min(c.green, b.green), std::min(c.blue, b.blue)};
    RGB best = *parsed;
    double bestL = luminance(c);
    const int last = std::min(steps, dimCapStep);
    for (int k = 1; k <= last; ++k) {
        // The share of the way to the floor: 0.55 for one step, 0.649 for two, 0.726 for three,
        // and 0.85 at most, a limit that step 6 (0.870) runs into.
        const double t = std::min(std::pow(0.78, double(k - 1)) * (0.55 - 1.0) + 1.0, 0.85);
        const RGB candidate = encoded(mixed(c, floor, t));
        const double l = luminance(linear(candidate));
        // Never lighter than an earlier step, in total or in any channel.
        if (l < bestL && candidate.red <= best.red && candidate.green <= best.green && candidate.blue <= best.blue) {
            best = candidate;
            bestL = l;
        }
    }
    return normalized(best);
}

QString structuralTint(const QString& color, const QString& background, double minimumContrast)
{
    const std::optional<RGB> c = rgb(color);
    const std::optional<RGB> bg = rgb(background);
    if (!c || !bg)
        return color;
    // A minimum that is not a number counts as 1.
    const double target = minimumContrast > 1.0 ? minimumContrast : 1.0;
    const double bgL = luminance(linear(*bg));
    const LinearRGB lc = linear(*c);
    if (contrastOf(luminance(lc), bgL) >= target)
        return normalized(*c);
    const RGB white{255, 255, 255};
    const RGB black{0, 0, 0};
    // White or black, whichever stands out more. Their two contrasts multiply to 21, so the larger
    // is at least about 4.58 and any target up to that can be met.
    const RGB anchor =
        contrastOf(luminance(linear(white)), bgL) >= contrastOf(luminance(linear(black)), bgL) ? white : black;
    const LinearRGB la = linear(anchor);
    if (contrastOf(luminance(la), bgL) < target)
        return normalized(anchor);
    // Bisection: the mix at hi meets the target and the one at lo does not, so best ends as the
    // last passing candidate. Contrast is measured after rounding to whole channels, so the
    // returned text itself reaches the target.
    double lo = 0.0;
    double hi = 1.0;
    RGB best = anchor;
    for (int i = 0; i < 24; ++i) {
        const double f = (lo + hi) / 2.0;
        const RGB candidate = encoded(mixed(lc, la, f));
        if (contrastOf(luminance(linear(candidate)), bgL) >= target) {
            best = candidate;
            hi = f;
        } else {
            lo = f;
        }
    }
    return normalized(best);
}

QString seededStarTint(qint64 projectID)
{
    const QString key = QStringLiteral("star-") + QString::number(projectID);
    // The divisor is the length of starTints and must change with it: too large would index past
    // the end, too small would leave colours unused.
    return starTints[ConstellationSeed::stringHash(key) % 13u].toString();
}

ResolvedTint resolve(const Project& project, const std::function<const Project*(qint64)>& parent)
{
    if (hasColour(project.hexColor)) {
        const std::optional<RGB> own = rgb(project.hexColor);
        return {own ? normalized(*own) : project.hexColor, std::nullopt};
    }
    // The project counts as visited from the start, so one that names itself as parent ends the
    // walk at once.
    QSet<qint64> visited{project.id};
    qint64 next = project.parentProjectID;
    int steps = 0;
    while (next >= 1) {
        if (visited.contains(next))
            break; // a parent cycle
        visited.insert(next);
        const Project* ancestor = parent(next);
        if (!ancestor)
            break;
        ++steps;
        if (hasColour(ancestor->hexColor)) {
            const std::optional<RGB> source = rgb(ancestor->hexColor);
            const QString from = source ? normalized(*source) : ancestor->hexColor;
            return {dim(from, steps), from};
        }
        next = ancestor->parentProjectID;
    }
    return {seededStarTint(project.id), std::nullopt};
}

} // namespace ConstellationTint
