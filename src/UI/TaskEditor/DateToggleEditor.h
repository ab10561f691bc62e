#pragma once

#include "Core/Instant.h"
#include "Model/Calendar.h"

#include <QWidget>

class QCheckBox;
class QDateTimeEdit;

// A switch named after a date, and below it, only while the switch is on, a picker of that date and its hour and
// minute. It never sets a date by itself; it announces only the user's edits.
class DateToggleEditor : public QWidget
{
    Q_OBJECT

public:
    // `name`: the object-name stem ("dueDate").
    DateToggleEditor(const QString& title, const QString& name, const Calendar& calendar, QWidget* parent = nullptr);

    // From the draft; signals stay blocked, and the picker the user is in is left alone.
    void showState(bool isEnabled, Instant date);

    QCheckBox* toggle() const { return m_toggle; }
    QDateTimeEdit* picker() const { return m_picker; }

signals:
    void enabledEdited(bool isEnabled);
    void dateEdited(Instant date);

private:
    Calendar m_calendar;
    QCheckBox* m_toggle = nullptr;
    QDateTimeEdit* m_picker = nullptr;
};
