/*
 * Words a task's repeat rule, giving no text exactly when `TaskRepeat::repeats` is false.
 */
#include "Model/TaskRepeatPhrasing.h"

#include "Model/TaskDurationPhrasing.h"

#include <QCoreApplication>

std::optional<QString> TaskRepeatPhrasing::phrase(qint64 repeatAfter, qint64 repeatMode)
{
    if (repeatAfter > 0 && repeatMode == 2)
        return QCoreApplication::translate("TaskRepeatPhrasing", "Every %1, from the completion date")
            .arg(TaskDurationPhrasing::quantity(repeatAfter));
    // Tested before the plain interval because monthly mode ignores `repeatAfter`: 3600 with mode
    // 1 still reads "Monthly".
    if (repeatMode == 1)
        return QCoreApplication::translate("TaskRepeatPhrasing", "Monthly");
    if (repeatAfter > 0)
        return QCoreApplication::translate("TaskRepeatPhrasing", "Every %1")
            .arg(TaskDurationPhrasing::quantity(repeatAfter));
    return std::nullopt;
}
