#pragma once

#include "Model/Color.h"

// Mixing colours as the eye sees them: sRGB to linear light to OKLab, interpolated there, and back. Opacity is
// mixed linearly. A fraction of 0 gives `from`, 1 gives `to`.
namespace PerceptualColorMix {

struct OKLab
{
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

OKLab toOKLab(const Color& color);
// Channels clamped to the sRGB range; opacity 1.
Color fromOKLab(const OKLab& lab);
Color mixed(const Color& from, const Color& to, double fraction);

} // namespace PerceptualColorMix
