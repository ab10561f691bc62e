#pragma once

#include <QFont>

class QWidget;

// The type scale every view writes in, as ratios to the text size of the surface it sits in, so that a style
// follows the interface zoom and the chosen text size.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

namespace TextStyles {

// The size of `style` relative to body text.
double ratio(TextStyle style);
// `base` (body text) turned into `style`: its size scaled, headlines and titles bold where the scale wants it.
QFont font(TextStyle style, const QFont& base);

// Gives `widget` the style and keeps it: the font is worked out again whenever the widget moves to another parent
// and whenever its surface changes its text size or zoom.
void apply(QWidget* widget, TextStyle style);
// The same with the style's weight replaced by `weight`, kept as well.
void apply(QWidget* widget, TextStyle style, QFont::Weight weight);
// Works out again the fonts of every styled widget under `root` (the surface calls it after a change).
void refresh(QWidget* root);

} // namespace TextStyles
