#pragma once

#include <QTreeView>

// The list itself: a right press opens the menu without moving the selection, and the menu key opens the menu of
// the current row.
class SidebarListView : public QTreeView
{
    Q_OBJECT

public:
    using QTreeView::QTreeView;

signals:
    void menuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
