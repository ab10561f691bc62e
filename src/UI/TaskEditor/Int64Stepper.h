#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// A stepper over a signed 64-bit value: its label, a step-down and a step-up button. The upper end is the larger of
// the limit and the value held, worked out again after each step, so a larger loaded value shows unchanged and can
// only be stepped down. Announces only the user's steps.
class Int64Stepper : public QWidget
{
    Q_OBJECT

public:
    // `labelFor` gives the label's text for a value.
    Int64Stepper(qint64 minimum, qint64 limit, std::function<QString(qint64)> labelFor, QWidget* parent = nullptr);

    qint64 value() const { return m_value; }
    // From code: no signal.
    void setValue(qint64 value);
    qint64 upperEnd() const { return m_upperEnd; }
    QString text() const;

    QToolButton* downButton() const { return m_down; }
    QToolButton* upButton() const { return m_up; }

signals:
    void stepped(qint64 value);

private:
    void step(int direction);
    void refresh();

    qint64 m_minimum;
    qint64 m_limit;
    qint64 m_value;
    qint64 m_upperEnd;
    std::function<QString(qint64)> m_labelFor;
    QLabel* m_label = nullptr;
    QToolButton* m_down = nullptr;
    QToolButton* m_up = nullptr;
};
