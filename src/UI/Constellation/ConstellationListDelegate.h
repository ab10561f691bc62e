#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class ConstellationListModel;

// Paints a row of the chart's readable lists: the dot or the kind symbol, the title over the second line, the
// count or the scanner mark, and the trailing chevron that opens the item; the selected row is tinted. Heights
// come from metrics worked out once per font and zoom, so a list of a thousand rows measures no text.
class ConstellationListDelegate : public QStyledItemDelegate
{
public:
    ConstellationListDelegate(ConstellationListModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the chevron sits in a row's rectangle, at the zoom of `widget`.
    static QRect chevronRect(const QRect& row, const QWidget* widget);

private:
    struct Metrics
    {
        QFont font;
        double zoom = 0;
        QFont caption;
        int titleHeight = 0;
        int captionHeight = 0;
        int oneLine = 0;
        int twoLines = 0;
    };
    const Metrics& metricsFor(const QStyleOptionViewItem& option) const;

    ConstellationListModel* m_model;
    mutable Metrics m_metrics;
};
