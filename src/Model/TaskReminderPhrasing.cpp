/*
 * Phrases a reminder as one line of text. `phrase` asks `referenceName` which date the reminder
 * counts from, and chooses between the relative wording and the long date text by whether there is
 * such a name and a distance.
 */
#include "Model/TaskReminderPhrasing.h"

#include "Model/TaskDurationPhrasing.h"
#include "Model/TaskDates.h"

#include <QCoreApplication>

std::optional<QString> TaskReminderPhrasing::referenceName(TaskReminderRelation relation)
{
    switch (relation) {
    case TaskReminderRelation::dueDate:
        return QCoreApplication::translate("TaskReminderPhrasing", "due");
    case TaskReminderRelation::startDate:
        return QCoreApplication::translate("TaskReminderPhrasing", "start");
    case TaskReminderRelation::endDate:
        return QCoreApplication::translate("TaskReminderPhrasing", "end");
    case TaskReminderRelation::none:
        return std::nullopt;
    }
    return std::nullopt;
}

QString TaskReminderPhrasing::phrase(const TaskReminder& reminder, const Calendar& calendar, const QLocale& locale)
{
    const std::optional<QString> reference = referenceName(reminder.relativeTo);
    // Both parts are needed: a reminder at a distance of 0 from the due date has no "before" or
    // "after", so it is shown by its stored instant like an absolute one.
    if (reminder.relativePeriod != 0 && reference) {
        const QString direction = reminder.relativePeriod < 0
                                      ? QCoreApplication::translate("TaskReminderPhrasing", "before")
                                      : QCoreApplication::translate("TaskReminderPhrasing", "after");
        //: A relative reminder: duration, "before" or "after", then the date it counts from ("1 hour before due").
        return QCoreApplication::translate("TaskReminderPhrasing", "%1 %2 %3")
            .arg(TaskDurationPhrasing::quantity(reminder.relativePeriod), direction, *reference);
    }
    return DueDateFormat::longText(reminder.reminder, calendar, locale);
}
