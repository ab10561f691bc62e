#pragma once

#include <QString>

// An sRGB colour with opacity, each part from 0 to 1. The core has no QtGui: views turn it into a QColor.
struct Color
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    // The server's colour text ("ff8800", "#ff8800") as a colour, or `fallback` when it is not six hex digits.
    static Color fromVikunjaHex(const QString& hex, const Color& fallback);

    bool operator==(const Color&) const = default;
};

namespace VikunjaHex {
// The first six hexadecimal digits of `text`, others dropped, letter case kept; may be shorter or empty.
// Full-width digits become ASCII, since neither the server nor `Color::fromVikunjaHex` reads them.
QString normalized(const QString& text);
} // namespace VikunjaHex

// The rule the project and tag editors apply to a typed colour before they allow saving.
namespace VikunjaHexField {
// Empty (no colour), or exactly six characters that are all hexadecimal digits (full-width ones count).
bool isValid(const QString& text);
} // namespace VikunjaHexField
