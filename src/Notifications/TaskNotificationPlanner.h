#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"
#include "Notifications/NotificationRecords.h"

#include <QLocale>

#include <memory>
#include <optional>
#include <vector>

// The notifications that ought to be pending now: one per future reminder of every open task and, when asked
// for, one per future due date; earliest first, ties by identifier, capped at `limit`. Pure: the instant, the
// zone and the locale (for the "Due …" phrases) are arguments.
//
// Identifiers: "kovra.task.<id>.reminder.<n>" (n the reminder's position in the task's list, planned or not),
// "kovra.task.<id>.due", and the scheduler's "kovra.snooze.<id>".
namespace TaskNotificationPlanner {

struct Preferences
{
    bool isEnabled = false;
    bool notifyAtDueDate = false;
};

QList<PlannedTaskNotification> plan(const QList<VikunjaTask>& tasks, Preferences preferences, Instant now,
                                    qsizetype limit, const Calendar& calendar, const QLocale& locale = QLocale());

// What the plan reads of an open task, for a holder that keeps that much rather than the record: its texts (shared
// with the record), its due date and when each of its reminders fires. One reminder or none is kept in place; only
// a task with several takes memory of its own.
class Source
{
public:
    qint64 id = 0;
    QString title;
    Utf8Text identifier;
    OptionalInstant dueDate;

    // None for a task that can have nothing planned: done, or with neither a reminder nor a due date.
    static std::optional<Source> of(const VikunjaTask& task);
    static bool canPlan(const VikunjaTask& task) { return !task.done && (!task.reminders.isEmpty() || task.dueDate); }

    qsizetype reminderCount() const { return m_reminders; }
    // When reminder `n` fires, in milliseconds since the epoch.
    qint64 fire(qsizetype n) const { return m_reminders == 1 ? m_fire : m_fires[size_t(n)]; }

    bool operator==(const Source& other) const;

private:
    qint64 m_fire = 0;
    qsizetype m_reminders = 0;
    // When there are several.
    std::shared_ptr<const qint64[]> m_fires;
};

// The same plan over open tasks in list order.
QList<PlannedTaskNotification> plan(const std::vector<const Source*>& tasks, Preferences preferences, Instant now,
                                    qsizetype limit, const Calendar& calendar, const QLocale& locale = QLocale());

// The task id in a "kovra.task." identifier; none for every other form.
std::optional<qint64> taskID(const QString& identifier);

// The id of "kovra.snooze.<id>"; none for every other form.
std::optional<qint64> snoozedTaskID(const QString& identifier);

// The same notification's identifier for the task `taskID` ("kovra.task.<id>.due" of task 7 is "kovra.task.7.due");
// none for an identifier of neither form.
std::optional<QString> identifierForTask(const QString& identifier, qint64 taskID);

} // namespace TaskNotificationPlanner
