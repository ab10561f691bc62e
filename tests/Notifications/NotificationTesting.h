/*
 * Builds tasks with reminders and the options a scheduler is made from, so that the test, and not
 * the machine, decides the time, the zone and the locale.
 */
#pragma once

// The reminder settings on a temporary file, a pinned clock and a scheduler over an in-memory centre.

#include "InMemoryNotificationCenter.h"
#include "TaskOutcome.h"

#include "Notifications/NotificationScheduler.h"
#include "Session/UserDefaults.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

inline VikunjaTask reminderTask(qint64 id, QList<Instant> reminders, std::optional<Instant> due = {})
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    for (const Instant at : reminders)
        t.reminders.append(TaskReminder{at, 0, TaskReminderRelation::none});
    t.dueDate = due;
    return t;
}

struct SchedulerRig
{
    QTemporaryDir folder;
    // Members are initialised in this order: the file needs `folder`, and `settings` below needs
    // the file.
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    NotificationSettings settings{defaults};
    std::shared_ptr<InMemoryNotificationCenter> centre = std::make_shared<InMemoryNotificationCenter>();
    Instant now = Instant::fromSecs(1'800'000'000);

    SchedulerRig() { settings.setEnabled(true); }

    NotificationScheduler::Options options(std::chrono::milliseconds debounce = std::chrono::milliseconds(300))
    {
        NotificationScheduler::Options o;
        // Reads the rig at each call, so a later change of `now` reaches schedulers already built;
        // the rig has to outlive them.
        o.now = [this] { return now; };
        o.debounce = debounce;
        o.calendar = [] { return Calendar(QTimeZone("Europe/Berlin")); };
        o.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return o;
    }
};
