#include "UI/Common/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

std::function<QMargins(const QWidget*)>& frameSource()
{
    static std::function<QMargins(const QWidget*)> source;
    return source;
}

struct Placement
{
    QRect area;
    QMargins frame;
    QPoint centre;
};

std::optional<Placement> placementFor(const QWidget* window, const QWidget* mainWindow)
{
    const QWidget* anchor = mainWindow && mainWindow->isVisible() ? mainWindow->window() : nullptr;
    QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    Placement placement;
    placement.area = screen->availableGeometry();
    placement.frame = WindowFit::frame(window);
    // Until its own is known, the main window's frame is the best guess: the same window manager draws both.
    if (placement.frame.isNull() && anchor)
        placement.frame = WindowFit::frame(anchor);
    // A window's position is its frame's corner.
    placement.centre = anchor ? QRect(anchor->pos(), anchor->size().grownBy(WindowFit::frame(anchor))).center()
                              : placement.area.center();
    return placement;
}

// Placed before its frame was known, the window is placed again once it is, unless the guess was right. It waits
// for the window's own moves and resizes: the window manager moves a window as it puts its frame around it.
class FrameWatch : public QObject
{
public:
    static void watch(QWidget* window, const QWidget* mainWindow, QMargins assumed, WindowFit::RoomHandler fitRoom)
    {
        // The last placement is the one to follow.
        for (QObject* child : window->children()) {
            if (auto* old = dynamic_cast<FrameWatch*>(child))
                old->retire();
        }
        new FrameWatch(window, mainWindow, assumed, std::move(fitRoom));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && !m_checkQueued &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) {
            // Once the event is through: a window is not moved from inside its own move.
            m_checkQueued = true;
            QMetaObject::invokeMethod(this, &FrameWatch::check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    FrameWatch(QWidget* window, const QWidget* mainWindow, QMargins assumed, WindowFit::RoomHandler fitRoom)
        : QObject(window)
        , m_window(window)
        , m_mainWindow(mainWindow)
        , m_assumed(assumed)
        , m_placedSize(window->size())
        , m_fitRoom(std::move(fitRoom))
    {
        window->installEventFilter(this);
    }

    void retire()
    {
        m_retired = true;
        m_window->removeEventFilter(this);
        deleteLater();
    }

    void check()
    {
        m_checkQueued = false;
        if (m_retired)
            return;
        if (!m_window->isVisible())
            return;
        const QMargins known = WindowFit::frame(m_window);
        if (known.isNull())
            return;
        retire();
        // Sized anew since (by its owner or the user), it keeps that size and place.
        if (known != m_assumed && m_window->size() == m_placedSize)
            WindowFit::place(m_window, m_mainWindow, m_fitRoom);
    }

    QWidget* m_window;
    QPointer<const QWidget> m_mainWindow;
    QMargins m_assumed;
    QSize m_placedSize;
    WindowFit::RoomHandler m_fitRoom;
    bool m_checkQueued = false;
    bool m_retired = false;
};

} // namespace

QMargins WindowFit::frame(const QWidget* window)
{
    if (frameSource())
        return frameSource()(window);
    if (!window->isVisible())
        return {};
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void WindowFit::setFrameSource(std::function<QMargins(const QWidget*)> source)
{
    frameSource() = std::move(source);
}

QRect WindowFit::fittedGeometry(const QRect& area, const QMargins& frame, QSize size, QSize minimum, QPoint centre)
{
    const QSize room = area.size().shrunkBy(frame);
    QRect outer(QPoint(), size.boundedTo(room).expandedTo(minimum).grownBy(frame));
    outer.moveCenter(centre);
    if (outer.width() > area.width()) {
        outer.moveLeft(area.left() - (outer.width() - area.width()) / 2);
    } else {
        outer.moveRight(std::min(outer.right(), area.right()));
        outer.moveLeft(std::max(outer.left(), area.left()));
    }
    outer.moveBottom(std::min(outer.bottom(), area.bottom()));
    outer.moveTop(std::max(outer.top(), area.top()));
    return outer.marginsRemoved(frame);
}

QSize WindowFit::room(const QWidget* window, const QWidget* mainWindow)
{
    const std::optional<Placement> placement = placementFor(window, mainWindow);
    return placement ? placement->area.size().shrunkBy(placement->frame) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void WindowFit::place(QWidget* window, const QWidget* mainWindow, RoomHandler fitRoom)
{
    if (window->isMaximized() || window->isFullScreen())
        return;
    const std::optional<Placement> placement = placementFor(window, mainWindow);
    if (!placement)
        return;
    if (fitRoom) {
        fitRoom(placement->area.size().shrunkBy(placement->frame).boundedTo(largestMinimum));
        // The new minimum would climb the nested layouts through posted requests: taken in now, innermost first,
        // before the window is sized.
        const QList<QWidget*> inside = window->findChildren<QWidget*>();
        for (auto widget = inside.crbegin(); widget != inside.crend(); ++widget) {
            if (QLayout* layout = (*widget)->layout()) {
                layout->invalidate();
                layout->activate();
            }
        }
        if (QLayout* layout = window->layout())
            layout->invalidate();
    }
    if (QLayout* layout = window->layout())
        layout->activate();
    const QRect geometry =
        fittedGeometry(placement->area, placement->frame, window->size(), window->minimumSize(), placement->centre);
    window->resize(geometry.size());
    window->move(geometry.topLeft() - QPoint(placement->frame.left(), placement->frame.top()));
    if (frame(window).isNull())
        FrameWatch::watch(window, mainWindow, placement->frame, std::move(fitRoom));
}
