#pragma once

#include "UI/TaskList/TaskListSwipe.h"

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The list itself: single selection on task rows only; a right-click opens the row's menu without selecting it.
// A sideways scroll or mouse drag that starts on a task row (outside labels that scroll themselves) swipes it: to
// the right it reveals the leading actions, to the left the trailing ones. Released past half the row's width, a
// leading action that allows it runs at once; otherwise the revealed buttons stay until one is clicked, Escape, a
// click elsewhere or a scroll. One row is open at a time.
class TaskListWidget : public QListView
{
    Q_OBJECT

public:
    using SwipeProvider = std::function<TaskSwipeActions(int row)>;

    explicit TaskListWidget(QWidget* parent = nullptr);

    void setSwipeProvider(SwipeProvider provider) { m_swipeProvider = std::move(provider); }
    // The swiped row's task and how far it is moved (positive: to the right); none when no row is swiped.
    std::optional<qint64> swipedTaskID() const
    {
        return m_swipe ? std::optional<qint64>(m_swipe->taskID) : std::nullopt;
    }
    double swipeOffset() const { return m_swipe ? m_swipe->offset : 0; }
    // A gesture is moving the row (not yet released).
    bool isSwipeTracking() const { return m_swipe && m_swipe->isTracking; }
    // The buttons shown beside the swiped row, or null.
    TaskSwipeButtons* swipeButtons() const { return m_swipeButtons; }
    void closeSwipe();

signals:
    // A row's menu was asked for (mouse or menu key), at a point of the viewport.
    void menuRequested(int row, const QPoint& at);
    // Space on the current row: what a click on its circle does.
    void toggleRequested(int row);
    // Delete on the current row: what the menu's "Delete Task…" does.
    void deleteRequested(int row);
    // The swiped row or its offset changed: the delegate paints the row moved.
    void swipeChanged(std::optional<qint64> taskID, double offset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Whether rows [first, last] are as tall as they are laid out: a change of their data then needs no new layout.
    bool keepsHeights(int first, int last) const;
    struct Swipe
    {
        qint64 taskID = 0;
        TaskSwipeActions actions;
        double offset = 0;
        bool isTracking = false;
    };
    // Starts swiping the row at `point` from its current offset (the open row) or from rest; false when it has no
    // actions or the point is on labels that scroll sideways.
    bool beginSwipe(const QPoint& point);
    void moveSwipe(double offset);
    void releaseSwipe();
    void runAction(const TaskSwipeAction& action);
    double buttonWidth() const;
    QRect swipedRowRect() const;
    void placeButtons();

    SwipeProvider m_swipeProvider;
    std::optional<Swipe> m_swipe;
    QPointer<TaskSwipeButtons> m_swipeButtons;
    bool m_buttonsLeading = false;
    int m_buttonsCount = -1;
    // The mouse drag that may become a swipe.
    std::optional<QPoint> m_pressAt;
    double m_dragStartOffset = 0;
    bool m_dragging = false;
    bool m_swallowRelease = false;
    QTimer m_wheelPause;
};
