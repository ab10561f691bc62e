#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// Where a window or sheet opens: its frame included, inside the available area of the main window's screen (the
// desktop's panels left out), no larger than that area. The window manager's frame is known only once a window is
// on screen: until then the main window's frame stands for it, and the window is placed again as soon as its own
// is known.
namespace WindowFit {

// No window asks for more, so that each fits a 1280 by 720 screen (a 1920 by 1080 laptop at 150 %) with its frame.
inline constexpr QSize largestMinimum{1280, 680};

// Hears the client size the area leaves a window beside its frame (no more than the largest minimum), each time the
// window is placed and before it is sized: a window whose content scrolls takes its minimum down to it.
using RoomHandler = std::function<void(QSize room)>;

// Sizes and places `window`, before it is shown or again while it is: centred over `mainWindow` when that shows,
// else centred on its own screen's free area.
void place(QWidget* window, const QWidget* mainWindow, RoomHandler fitRoom = {});

// The client geometry of a window of `size`, held at `minimum` at least, with `frame` around it in `area`: no larger
// than the area leaves, centred on `centre`, moved in from the edges. One held wider than the area is centred on it;
// one held taller keeps its title bar on screen.
QRect fittedGeometry(const QRect& area, const QMargins& frame, QSize size, QSize minimum, QPoint centre);

// The client size `window` can have on the screen it opens on (the screen of `mainWindow` when that shows).
QSize room(const QWidget* window, const QWidget* mainWindow);

// The window manager's frame around `window` as far as it is known: none before the window is on screen, nor on a
// platform without frames.
QMargins frame(const QWidget* window);
// Tests give the frames themselves (the offscreen platform draws none); an empty source gives the platform's back.
void setFrameSource(std::function<QMargins(const QWidget* window)> source);

} // namespace WindowFit
