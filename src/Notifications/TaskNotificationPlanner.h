#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"
#include "Notifications/NotificationRecords.h"

#include <QLocale>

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

// What the plan reads of an open task, for a holder that keeps that much rather than the record.
struct Source
{
    qint64 id = 0;
    QString title;
    QString identifier;
    OptionalInstant dueDate;
    OptionalInstant startDate;
    OptionalInstant endDate;
    QList<TaskReminder> reminders;

    // None for a task that can have nothing planned: done, or with neither a reminder nor a due date.
    static std::optional<Source> of(const VikunjaTask& task);
    bool operator==(const Source&) const = default;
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
