#pragma once

// A laptop's screen for the widget tests: 1920 by 1080 pixels at 150 %, so 1280 by 720 points, all of it free; and a
// window manager's frame around the windows, which the offscreen platform does not draw. `use()` goes first in
// main(), before the application is made.

#include "UI/Common/WindowFit.h"

#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

namespace LaptopScreen {

// The free area, in points.
inline const QRect area(0, 0, 1280, 720);
// A desktop's frame at 150 %, in points: thin borders and a title bar, as tall as a frame may be for a window of the
// largest minimum to fit.
inline const QMargins frame(2, 36, 2, 2);

inline void use()
{
    // The offscreen platform reads its screens from a file: 1920 by 1080 pixels, at 150 % by the scale factor.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KOVRA_FIXTURES_DIR "/laptop-screen.json");
    qputenv("QT_SCALE_FACTOR", "1.5");
}

// Every window has the frame once it is shown (`known` says whether the window manager has told yet), none before.
inline void frameShownWindows(const bool* known = nullptr)
{
    WindowFit::setFrameSource(
        [known](const QWidget* window) { return window->isVisible() && (!known || *known) ? frame : QMargins(); });
}

// What a window takes on screen, frame included: its position is its frame's corner.
inline QRect outer(const QWidget* window)
{
    return QRect(window->pos(), window->size().grownBy(frame));
}

inline QString text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace LaptopScreen
