/*
 * Keeps the right mouse button from QTreeView's press, release and double-click handling, and
 * turns context-menu events into `menuRequested`. Other buttons reach the base class unchanged.
 */
#include "UI/Sidebar/SidebarListView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

void SidebarListView::mousePressEvent(QMouseEvent* event)
{
    // Item views select on any press; a right press only opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void SidebarListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void SidebarListView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    // Over the empty space below the rows, or with no current row, there is nothing to open a menu
    // for.
    if (!index.isValid())
        return;
    // `visualRect` answers in viewport coordinates, so the viewport does the mapping. The keyboard
    // menu hangs from the row's lower left corner.
    const QPoint position = keyboard ? viewport()->mapToGlobal(visualRect(index).bottomLeft()) : event->globalPos();
    event->accept();
    emit menuRequested(index, position);
}
