#pragma once

#include "UI/Common/TwoLineRowMetrics.h"

#include <QStyledItemDelegate>

class LauncherRowItemModel;

// Paints a launcher row: the icon column (a project dot for a row with a colour, red for a destructive command),
// the title over the subtitle, the shortcut hint at the right, the selection's tint, faded when disabled. Rows
// with a subtitle have one height and rows without another, worked out once per font, so a new list of thousands
// of rows measures no text.
class LauncherRowDelegate : public QStyledItemDelegate
{
public:
    LauncherRowDelegate(LauncherRowItemModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Metrics : TwoLineRowMetrics
    {
        QFont shortcut;
    };
    const Metrics& metricsFor(const QStyleOptionViewItem& option) const;

    LauncherRowItemModel* m_model;
    mutable Metrics m_metrics;
};
