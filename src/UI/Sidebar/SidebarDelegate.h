#pragma once

#include <QStyledItemDelegate>

// Draws one row: symbol or dot, the title cut at its end, the star, the "Archived" capsule, archived rows faded,
// and the badge; every length follows the interface zoom.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
