#include "UI/TaskList/TaskListWidget.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskList/TaskListViewDelegate.h"
#include "UI/TaskList/TaskRowPainter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace {
// The width of one swipe button, in points.
constexpr double swipeButtonPoints = 74;
// A sideways scroll without phases ends after this pause.
constexpr int wheelPauseMSecs = 180;

} // namespace

TaskListWidget::TaskListWidget(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Rows fill the list's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    m_wheelPause.setSingleShot(true);
    m_wheelPause.setInterval(wheelPauseMSecs);
    connect(&m_wheelPause, &QTimer::timeout, this, &TaskListWidget::releaseSwipe);
    // A scroll of the list closes the open row.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_swipe && !m_swipe->isTracking)
            closeSwipe();
    });
}

void TaskListWidget::mousePressEvent(QMouseEvent* event)
{
    // A press anywhere but on the revealed buttons (which take their own clicks) closes the open row.
    if (m_swipe && !m_swipe->isTracking) {
        closeSwipe();
        m_swallowRelease = true;
        event->accept();
        return;
    }
    // Item views select on any press; a right-click only opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void TaskListWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        event->accept();
        return;
    }
    if (m_dragging) {
        moveSwipe(m_dragStartOffset + (event->position().x() - m_pressAt->x()));
        event->accept();
        return;
    }
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        const QPoint moved = event->position().toPoint() - *m_pressAt;
        if (std::abs(moved.x()) >= QApplication::startDragDistance() && std::abs(moved.x()) > std::abs(moved.y())) {
            const QPoint start = *m_pressAt;
            m_pressAt.reset();
            if (beginSwipe(start)) {
                m_pressAt = start;
                m_dragging = true;
                m_dragStartOffset = m_swipe->offset;
                moveSwipe(m_dragStartOffset + moved.x());
                event->accept();
                return;
            }
        }
    }
    QListView::mouseMoveEvent(event);
}

void TaskListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of the press that closed a row clicks nothing (not the circle under it).
    if (std::exchange(m_swallowRelease, false)) {
        event->accept();
        return;
    }
    if (m_dragging) {
        // The drag ends here: the circle under the pointer is not clicked.
        m_dragging = false;
        m_pressAt.reset();
        releaseSwipe();
        event->accept();
        return;
    }
    m_pressAt.reset();
    QListView::mouseReleaseEvent(event);
}

void TaskListWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const bool tracking = m_swipe && m_swipe->isTracking && !m_dragging;
    // The momentum after a swipe's fingers lifted moves nothing.
    if (event->phase() == Qt::ScrollMomentum) {
        event->accept();
        return;
    }
    if (tracking) {
        if (event->phase() == Qt::ScrollEnd) {
            releaseSwipe();
        } else {
            moveSwipe(m_swipe->offset + delta.x());
            if (event->phase() == Qt::NoScrollPhase)
                m_wheelPause.start();
        }
        event->accept();
        return;
    }
    const bool sideways = delta.x() != 0 && std::abs(delta.x()) > std::abs(delta.y());
    if (sideways && !m_dragging && beginSwipe(event->position().toPoint())) {
        moveSwipe(m_swipe->offset + delta.x());
        if (event->phase() == Qt::NoScrollPhase)
            m_wheelPause.start();
        event->accept();
        return;
    }
    if (event->phase() == Qt::ScrollEnd) {
        event->accept();
        return;
    }
    if (m_swipe && delta.y() != 0)
        closeSwipe();
    QListView::wheelEvent(event);
}

void TaskListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_swipe) {
        closeSwipe();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktop's other menu key; the platform turns the menu key itself into a context menu event.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete) && currentIndex().isValid()) {
        if (event->key() == Qt::Key_Space)
            emit toggleRequested(currentIndex().row());
        else
            emit deleteRequested(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TaskListWidget::resizeEvent(QResizeEvent* event)
{
    closeSwipe();
    QListView::resizeEvent(event);
    // A row's height follows its width (a title wraps onto a second line): a new width lays the rows out again
    // before they are painted, or a taller row's detail line would run into the next one. The list view itself does
    // so only when its height changes. A width that changes while it lays out (its scroll bar came or went) is
    // laid out once that layout is over.
    if (event->size().width() == event->oldSize().width())
        return;
    if (state() == NoState)
        doItemsLayout();
    else
        scheduleDelayedItemsLayout();
}

void TaskListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The list view lays every row out again on any change of data: thousands of rows for one task flagged. A row
    // that keeps its height is only painted again.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.parent() == rootIndex() &&
        keepsHeights(topLeft.row(), bottomRight.row()))
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

bool TaskListWidget::keepsHeights(int first, int last) const
{
    // Past a few rows a layout costs little more than asking each.
    constexpr int mostRows = 32;
    // The last row is laid out again: its height shows only in the list's.
    if (!model() || first < 0 || last < first || last - first >= mostRows ||
        last + 1 >= model()->rowCount(rootIndex()))
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Where each row was placed, read from the next row's top: the list view reports a row's height as its delegate
    // gives it now. A layout still pending is done here, as it would be before the next paint.
    QRect next = rectForIndex(model()->index(first, modelColumn(), rootIndex()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        const QRect placed = next;
        next = rectForIndex(model()->index(row + 1, modelColumn(), rootIndex()));
        if (placed.isEmpty() || next.isEmpty() ||
            itemDelegateForIndex(index)->sizeHint(option, index).height() != next.top() - placed.top() - spacing())
            return false;
    }
    return true;
}

bool TaskListWidget::beginSwipe(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    const auto* model = qobject_cast<const TaskListItemModel*>(this->model());
    const std::optional<TaskListEntry> entry = model && index.isValid() ? model->entry(index.row()) : std::nullopt;
    if (!entry || !entry->isTask() || !m_swipeProvider)
        return false;
    const qint64 taskID = entry->taskID;
    if (m_swipe && m_swipe->taskID == taskID) {
        m_swipe->isTracking = true;
        return true;
    }
    // Labels that overflow their line scroll sideways themselves.
    const QRect rect = visualRect(index);
    const auto* delegate = qobject_cast<const TaskListViewDelegate*>(itemDelegate());
    if (delegate) {
        const TaskRowPainter::Geometry geometry =
            TaskRowPainter::layout(entry->content(), rect.width(), delegate->metrics());
        if (geometry.labelsWidth > geometry.labelLine.width() &&
            geometry.labelLine.translated(rect.topLeft()).contains(point))
            return false;
    }
    TaskSwipeActions actions = m_swipeProvider(index.row());
    if (actions.leading.isEmpty() && actions.trailing.isEmpty())
        return false;
    closeSwipe();
    m_swipe = Swipe{taskID, std::move(actions), 0, true};
    return true;
}

double TaskListWidget::buttonWidth() const
{
    return swipeButtonPoints * AppScaledSurface::zoomFactor(this);
}

QRect TaskListWidget::swipedRowRect() const
{
    const auto* model = qobject_cast<const TaskListItemModel*>(this->model());
    const int row = m_swipe && model ? model->rowOf(m_swipe->taskID) : -1;
    return row >= 0 ? visualRect(model->index(row)) : QRect();
}

void TaskListWidget::moveSwipe(double offset)
{
    if (!m_swipe)
        return;
    const QRect rect = swipedRowRect();
    const TaskSwipeActions& actions = m_swipe->actions;
    // The leading side travels the row's width when its action may run on release; otherwise as far as its
    // buttons reach.
    const bool fullLeading = !actions.leading.isEmpty() && actions.leading.first().allowsFullSwipe;
    const double leadingReach = fullLeading ? rect.width() : actions.leading.size() * buttonWidth();
    const double trailingReach = actions.trailing.size() * buttonWidth();
    m_swipe->offset = std::clamp(offset, -trailingReach, leadingReach);
    placeButtons();
    emit swipeChanged(m_swipe->taskID, m_swipe->offset);
    viewport()->update(rect);
}

void TaskListWidget::placeButtons()
{
    const QRect rect = swipedRowRect();
    const double offset = m_swipe ? m_swipe->offset : 0;
    if (!m_swipe || offset == 0 || rect.isNull()) {
        delete m_swipeButtons;
        m_buttonsCount = -1;
        return;
    }
    const bool leading = offset > 0;
    const QList<TaskSwipeAction>& actions = leading ? m_swipe->actions.leading : m_swipe->actions.trailing;
    if (!m_swipeButtons || m_buttonsLeading != leading || m_buttonsCount != actions.size()) {
        delete m_swipeButtons;
        m_swipeButtons = new TaskSwipeButtons(actions, viewport());
        m_buttonsLeading = leading;
        m_buttonsCount = int(actions.size());
        connect(m_swipeButtons, &TaskSwipeButtons::triggered, this, [this, leading](int i) {
            if (!m_swipe)
                return;
            const QList<TaskSwipeAction>& list = leading ? m_swipe->actions.leading : m_swipe->actions.trailing;
            if (i >= 0 && i < list.size())
                runAction(list.at(i));
        });
        m_swipeButtons->show();
    }
    const int width = int(std::lround(std::abs(offset)));
    m_swipeButtons->setGeometry(leading ? QRect(rect.left(), rect.top(), width, rect.height())
                                        : QRect(rect.right() + 1 - width, rect.top(), width, rect.height()));
}

void TaskListWidget::releaseSwipe()
{
    m_wheelPause.stop();
    if (!m_swipe)
        return;
    m_swipe->isTracking = false;
    const double offset = m_swipe->offset;
    const QRect rect = swipedRowRect();
    const TaskSwipeActions& actions = m_swipe->actions;
    // Past half the row to the right, the leading action runs; a trailing swipe never runs one by itself.
    if (offset > rect.width() / 2.0 && !actions.leading.isEmpty() && actions.leading.first().allowsFullSwipe) {
        const TaskSwipeAction action = actions.leading.first();
        closeSwipe();
        if (action.isEnabled && action.run)
            action.run();
        return;
    }
    const QList<TaskSwipeAction>& side = offset > 0 ? actions.leading : actions.trailing;
    const double open = side.size() * buttonWidth();
    if (open > 0 && std::abs(offset) >= open / 2)
        moveSwipe(offset > 0 ? open : -open);
    else
        closeSwipe();
}

void TaskListWidget::runAction(const TaskSwipeAction& action)
{
    const TaskSwipeAction copy = action;
    closeSwipe();
    if (copy.isEnabled && copy.run)
        copy.run();
}

void TaskListWidget::closeSwipe()
{
    m_wheelPause.stop();
    m_dragging = false;
    if (!m_swipe)
        return;
    const QRect rect = swipedRowRect();
    m_swipe.reset();
    delete m_swipeButtons;
    m_buttonsCount = -1;
    emit swipeChanged(std::nullopt, 0);
    viewport()->update(rect.isNull() ? viewport()->rect() : rect);
}

void TaskListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? visualRect(index).center() : event->pos();
    if (index.isValid())
        emit menuRequested(index.row(), at);
    event->accept();
}
