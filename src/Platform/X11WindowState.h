#pragma once

class QWindow;

// Window states that X11 window managers read from a window's properties (the freedesktop window-manager hints).
// Where the application has no X11 display (another platform plugin, a Wayland session) nothing is done.
namespace X11WindowState {

// Marks the window to show on every desktop: the sticky state and the all-desktops index. Set it before the
// window is mapped (shown), as managers read the properties when they take the window; Qt keeps states it did
// not set itself. Creates the native window if needed. Answers false without an X11 display.
bool setOnAllDesktops(QWindow* window);

} // namespace X11WindowState
