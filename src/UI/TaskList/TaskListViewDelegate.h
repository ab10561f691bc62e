#pragma once

#include "UI/TaskList/TaskListItemModel.h"

#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAbstractScrollArea;

// Paints a list's lines: headers with their colour and count, rows through the one row painter. Row heights are
// cached in the model's lines per width, dropped when the surface's font or zoom changes.
class TaskListViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using Toggle = std::function<void(const TaskListEntry& entry)>;

    TaskListViewDelegate(QWidget* view, Toggle onToggle);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    void setSpinnerAngle(int angle) { m_angle = angle; }
    void setSwipe(std::optional<qint64> taskID, double offset)
    {
        m_swipedTaskID = taskID;
        m_swipeOffset = offset;
    }
    const TaskRowMetrics& metrics() const;
    // Drops cached heights (zoom or text size changed).
    void invalidate();

    static QColor headerColor(TaskDateSection section, const QWidget* source);

private:
    QWidget* m_view;
    // The view as a scroll area, when it is one: rows are as wide as its viewport.
    QAbstractScrollArea* m_area;
    Toggle m_onToggle;
    int m_angle = 0;
    std::optional<qint64> m_swipedTaskID;
    double m_swipeOffset = 0;
    mutable std::unique_ptr<TaskRowMetrics> m_metrics;
    // Bumped whenever the metrics are made anew: every cached height of an older generation is stale.
    mutable quint64 m_generation = 1;
};
