#pragma once

class QWidget;

// Where a window or sheet opens: inside the available area of the main window's screen (the desktop's panels
// left out), no larger than that area.
namespace WindowFit {

// Sizes and places `window`, before it is shown or again while it is: centred over `mainWindow` when that shows,
// else centred on its own screen's free area.
void place(QWidget* window, const QWidget* mainWindow);

} // namespace WindowFit
