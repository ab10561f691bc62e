#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QPointer>

class Int64Stepper;
class QCheckBox;
class QComboBox;
class TaskDraftHolder;

// "Repeating Interval": the switch, the mode, and, except for "Monthly", the count and the unit. Hidden rows keep
// their values in the draft.
class TaskRepeatSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskRepeatSection(TaskDraftHolder* holder, QWidget* parent = nullptr);

    QCheckBox* repeatSwitch() const { return m_repeat; }
    QComboBox* modePicker() const { return m_mode; }
    Int64Stepper* countStepper() const { return m_every; }
    QComboBox* unitPicker() const { return m_unit; }

private:
    void refresh();

    QPointer<TaskDraftHolder> m_holder;
    QCheckBox* m_repeat = nullptr;
    QComboBox* m_mode = nullptr;
    QWidget* m_modeRow = nullptr;
    Int64Stepper* m_every = nullptr;
    QComboBox* m_unit = nullptr;
    QWidget* m_unitRow = nullptr;
};
