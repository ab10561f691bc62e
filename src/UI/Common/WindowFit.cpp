#include "UI/Common/WindowFit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void WindowFit::place(QWidget* window, const QWidget* mainWindow)
{
    const QWidget* anchor = mainWindow && mainWindow->isVisible() ? mainWindow->window() : nullptr;
    QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window manager's frame is known once a window is on screen: until then the main window's stands for it.
    const QWidget* framed = window->isVisible() ? window : anchor;
    QMargins frame;
    if (framed) {
        const QRect outer = framed->frameGeometry();
        const QRect inner = framed->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QSize room = area.size().shrunkBy(frame);
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));

    QRect outer = QRect(QPoint(), window->size()).marginsAdded(frame);
    outer.moveCenter(anchor ? anchor->frameGeometry().center() : area.center());
    // One held wider than the area by its minimum is centred on it; one taller keeps its title bar on screen.
    if (outer.width() > area.width()) {
        outer.moveLeft(area.left() - (outer.width() - area.width()) / 2);
    } else {
        outer.moveRight(std::min(outer.right(), area.right()));
        outer.moveLeft(std::max(outer.left(), area.left()));
    }
    outer.moveBottom(std::min(outer.bottom(), area.bottom()));
    outer.moveTop(std::max(outer.top(), area.top()));
    window->move(outer.topLeft());
}
