#pragma once

#include <QString>

#include <optional>

class QSettings;
class QWidget;

// Where the main window was left, kept in the user defaults: its geometry as Qt saves it (size, position, screen
// and maximised state; base64 text under "mainWindow.geometry") and the sidebar's width in logical pixels
// ("mainWindow.sidebarWidth"). Qt puts a window saved on a screen that is gone back on one that exists.
namespace WindowPlacement {

void saveGeometry(QSettings* defaults, const QWidget* window);
// False when nothing usable was saved: the window keeps its size.
bool restoreGeometry(const QSettings* defaults, QWidget* window);

void saveSidebarWidth(QSettings* defaults, double logicalWidth);
std::optional<double> sidebarWidth(const QSettings* defaults);

} // namespace WindowPlacement
