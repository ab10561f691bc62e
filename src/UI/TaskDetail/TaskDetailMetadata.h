#pragma once

#include "Model/TaskMetadataRows.h"

#include <QList>
#include <QWidget>

class QGridLayout;

// The tinted box of facts under the title: one line per present row, its label at the leading edge and its value
// at the trailing edge. Rebuilt only when the rows change.
class TaskDetailMetadata : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDetailMetadata(QWidget* parent = nullptr);

    void setRows(const QList<TaskMetadataRow>& rows);
    const QList<TaskMetadataRow>& rows() const { return m_rows; }
    // The value widget of each row, in order (tests read colours and fonts from it).
    QList<QWidget*> valueWidgets() const { return m_values; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* makeValue(const TaskMetadataRow& row);
    QColor tintColor(TaskMetadataRow::Tint tint) const;

    QList<TaskMetadataRow> m_rows;
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_values;
    bool m_rebuilding = false;
};
