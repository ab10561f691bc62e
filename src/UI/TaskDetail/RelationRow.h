#pragma once

#include "Model/VikunjaModels.h"

#include <QAbstractButton>

// One related task, a button over its whole rectangle: the done mark, the title on one line, and a chevron.
class RelationRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RelationRow(const VikunjaTask& task, QWidget* parent = nullptr);

    void setTask(const VikunjaTask& task);
    const VikunjaTask& task() const { return m_task; }
    // "Completed" or "Not Completed".
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VikunjaTask m_task;
};
