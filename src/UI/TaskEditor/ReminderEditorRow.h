#pragma once

#include "Model/Calendar.h"
#include "Session/TaskDraft.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class Int64Stepper;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QToolButton;
class TaskDraftHolder;

// One reminder of the draft: its mode and the trash button, then the absolute date, or the amount, unit, timing and
// reference with a warning while the reference date is switched off. Writes into the row with its id.
class ReminderEditorRow : public QWidget
{
    Q_OBJECT

public:
    ReminderEditorRow(TaskDraftHolder* holder, const QUuid& id, const Calendar& calendar, QWidget* parent = nullptr);

    const QUuid& reminderID() const { return m_id; }
    // From the draft: signals blocked, the control the user is in left alone.
    void showReminder(const TaskReminderDraft& reminder, bool isReferenceAvailable);

    QComboBox* modePicker() const { return m_mode; }
    QToolButton* removeButton() const { return m_remove; }
    QDateTimeEdit* datePicker() const { return m_date; }
    Int64Stepper* amountStepper() const { return m_amount; }
    QComboBox* unitPicker() const { return m_unit; }
    QComboBox* timingPicker() const { return m_timing; }
    QComboBox* referencePicker() const { return m_reference; }
    QWidget* warning() const { return m_warning; }

signals:
    void removeRequested(const QUuid& id);

private:
    void edit(const std::function<void(TaskReminderDraft&)>& change);

    QPointer<TaskDraftHolder> m_holder;
    std::optional<TaskReminderDraft> m_shown;
    bool m_shownAvailable = false;
    QUuid m_id;
    Calendar m_calendar;
    QComboBox* m_mode = nullptr;
    QToolButton* m_remove = nullptr;
    QDateTimeEdit* m_date = nullptr;
    QWidget* m_dateRow = nullptr;
    QWidget* m_relative = nullptr;
    Int64Stepper* m_amount = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_timing = nullptr;
    QComboBox* m_reference = nullptr;
    QWidget* m_warning = nullptr;
};
