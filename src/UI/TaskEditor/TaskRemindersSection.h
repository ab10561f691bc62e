#pragma once

#include "Model/Calendar.h"
#include "Session/TaskDraft.h"
#include "UI/Settings/SettingsSection.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

class QAction;
class QToolButton;
class QVBoxLayout;
class ReminderEditorRow;
class TaskDraftHolder;

// "Reminders": one row per reminder of the draft, keyed by its id, and the "Add Reminder" menu. The footer turns
// red while a relative reminder is invalid.
class TaskRemindersSection : public SettingsSection
{
    Q_OBJECT

public:
    TaskRemindersSection(TaskDraftHolder* holder, const Calendar& calendar, QWidget* parent = nullptr);

    // The first of the due, start and end dates that is switched on, or none.
    static std::optional<ReminderReference> availableReference(const TaskDraft& draft);
    void deleteReminder(const QUuid& id);

    QList<ReminderEditorRow*> rows() const;
    ReminderEditorRow* row(const QUuid& id) const { return m_rows.value(id); }
    QToolButton* addButton() const { return m_add; }
    QAction* addAbsoluteAction() const { return m_addAbsolute; }
    QAction* addRelativeAction() const { return m_addRelative; }

private:
    void addReminder(ReminderMode mode);
    void refresh();

    QPointer<TaskDraftHolder> m_holder;
    Calendar m_calendar;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<QUuid, ReminderEditorRow*> m_rows;
    QToolButton* m_add = nullptr;
    QAction* m_addAbsolute = nullptr;
    QAction* m_addRelative = nullptr;
};
