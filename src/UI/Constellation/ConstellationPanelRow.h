#pragma once

#include <QWidget>

namespace ConstellationPanelStyle {
class TintedLabel;
}

// One labelled line of the task panel's facts: the label at the leading edge in the secondary colour, the value
// at the trailing edge. The row sets no text style: it takes its container's.
class ConstellationPanelRow : public QWidget
{
    Q_OBJECT

public:
    // Takes `value` as its child.
    ConstellationPanelRow(const QString& title, QWidget* value, QWidget* parent = nullptr);

    QString title() const;
    QWidget* value() const { return m_value; }

private:
    ConstellationPanelStyle::TintedLabel* m_title = nullptr;
    QWidget* m_value = nullptr;
};
