#pragma once

#include "Model/Calendar.h"
#include "UI/Settings/SettingsSection.h"

#include <QPointer>

class DateToggleEditor;
class TaskDraftHolder;

// "Date and Time": the due, start and end dates, each a switch with its picker.
class TaskScheduleSection : public SettingsSection
{
    Q_OBJECT

public:
    TaskScheduleSection(TaskDraftHolder* holder, const Calendar& calendar, QWidget* parent = nullptr);

    DateToggleEditor* dueDateEditor() const { return m_due; }
    DateToggleEditor* startDateEditor() const { return m_start; }
    DateToggleEditor* endDateEditor() const { return m_end; }

private:
    void refresh();

    QPointer<TaskDraftHolder> m_holder;
    DateToggleEditor* m_due = nullptr;
    DateToggleEditor* m_start = nullptr;
    DateToggleEditor* m_end = nullptr;
};
