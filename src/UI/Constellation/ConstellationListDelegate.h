#pragma once

#include "UI/Common/TwoLineRowMetrics.h"

#include <QStyledItemDelegate>

class ConstellationListItemModel;

// Paints a row of the chart's readable lists: the dot or the kind symbol, the title over the second line, the
// count or the scanner mark, and the trailing chevron that opens the item; the selected row is tinted. Heights
// come from metrics worked out once per font and zoom, so a list of a thousand rows measures no text.
class ConstellationListDelegate : public QStyledItemDelegate
{
public:
    ConstellationListDelegate(ConstellationListItemModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the chevron sits in a row's rectangle, at the zoom of `widget`.
    static QRect chevronRect(const QRect& row, const QWidget* widget);

private:
    const TwoLineRowMetrics& metricsFor(const QStyleOptionViewItem& option) const;

    ConstellationListItemModel* m_model;
    mutable TwoLineRowMetrics m_metrics;
};
