/*
 * Converts colours between sRGB and OKLab and blends two of them there. The mix takes both ends
 * through toOKLab, moves L, a and b by the same fraction, and returns through fromOKLab. Values
 * are clamped only on the way back, when a channel is encoded.
 */
#include "Constellation/PerceptualColorMix.h"

#include <algorithm>
#include <cmath>

namespace PerceptualColorMix {

namespace {

double toLinear(double c)
{
    // The branches of the sRGB curve meet here: 0.04045 / 12.92 is about 0.0031308, the threshold
    // in toEncoded, so the two must change together.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toEncoded(double v)
{
    // A blend in OKLab can fall outside what sRGB can show; each channel is then cut to 0..1 on
    // its own.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

} // namespace

OKLab toOKLab(const Color& color)
{
    const double r = toLinear(color.r);
    const double g = toLinear(color.g);
    const double b = toLinear(color.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Color fromOKLab(const OKLab& lab)
{
    const double l0 = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m0 = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s0 = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    const double l = l0 * l0 * l0;
    const double m = m0 * m0 * m0;
    const double s = s0 * s0 * s0;
    return {toEncoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            toEncoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            toEncoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), 1.0};
}

Color mixed(const Color& from, const Color& to, double fraction)
{
    const OKLab a = toOKLab(from);
    const OKLab b = toOKLab(to);
    Color result =
        fromOKLab({a.L + (b.L - a.L) * fraction, a.a + (b.a - a.a) * fraction, a.b + (b.b - a.b) * fraction});
    // fromOKLab returns opacity 1, so the mixed one must be set afterwards: 0.2 and 1.0 at
    // fraction 0.25 give 0.4.
    result.a = from.a + (to.a - from.a) * fraction;
    return result;
}

} // namespace PerceptualColorMix
