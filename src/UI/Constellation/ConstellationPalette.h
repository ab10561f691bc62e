#pragma once

#include "Constellation/SystemLayout.h"

#include <QColor>

// The star chart's own colours. They do not follow the desktop's light or dark look; only the three status colours
// are the shared named colours. Each is made once, on first use.
namespace ConstellationPalette {

// The backdrop's base, "#0b1026", and the start of every body fill.
const QColor& space();
// The backdrop's two glows, "#141b3c".
const QColor& nebula();
// Specks, badges and labels, "#e8edff"; the end of every body fill.
const QColor& ink();
// `ink` at 0.62: secondary labels.
const QColor& inkMuted();
// `ink` at 0.28: hairlines.
const QColor& inkFaint();
// Links and orbit rings: a blue grey at 0.25.
const QColor& line();
// Done bodies.
const QColor& settled();
const QColor& overdue();
const QColor& dueSoon();

// The fill of a body without a colour of its own: `space` mixed perceptually towards `ink`, further for a moon.
QColor bodyFill(SystemBodyKind kind);

} // namespace ConstellationPalette
