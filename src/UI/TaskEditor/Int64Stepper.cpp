/*
 * Steps a 64-bit number one at a time between a minimum and a movable upper end. Clicks go through
 * step, which announces the new value, while setValue changes it silently; both redraw through
 * refresh.
 */
#include "UI/TaskEditor/Int64Stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

Int64Stepper::Int64Stepper(qint64 minimum, qint64 limit, std::function<QString(qint64)> labelFor, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_limit(limit)
    , m_value(minimum)
    , m_upperEnd(limit)
    , m_labelFor(std::move(labelFor))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    layout->addStretch(1);
    m_down = new QToolButton(this);
    m_down->setText(QStringLiteral("\u2212"));
    m_down->setAccessibleName(tr("Decrement"));
    m_down->setAutoRepeat(true);
    m_up = new QToolButton(this);
    m_up->setText(QStringLiteral("+"));
    m_up->setAccessibleName(tr("Increment"));
    m_up->setAutoRepeat(true);
    layout->addWidget(m_down);
    layout->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    refresh();
}

// The value is not clamped: with a minimum of 1, a 0 shows as 0 and can only be stepped up.
void Int64Stepper::setValue(qint64 value)
{
    if (value == m_value && m_upperEnd == std::max(m_limit, value))
        return;
    m_value = value;
    m_upperEnd = std::max(m_limit, value);
    refresh();
}

QString Int64Stepper::text() const
{
    return m_label->text();
}

void Int64Stepper::step(int direction)
{
    if (direction < 0 && m_value > m_minimum)
        --m_value;
    else if (direction > 0 && m_value < m_upperEnd)
        ++m_value;
    else
        return;
    // With a limit of 999 and a value of 1500, a step down gives 1499 and lowers the end to 1499;
    // from 999 downwards the end stays at 999.
    m_upperEnd = std::max(m_limit, m_value);
    refresh();
    emit stepped(m_value);
}

void Int64Stepper::refresh()
{
    m_label->setText(m_labelFor(m_value));
    m_down->setEnabled(m_value > m_minimum);
    m_up->setEnabled(m_value < m_upperEnd);
}
