#pragma once

#include "Model/VikunjaModels.h"
#include "Model/Calendar.h"

#include <QLocale>
#include <QString>

#include <optional>

// One line per reminder: "1 hour before due" for a relative reminder, the long date text for an absolute one.
namespace TaskReminderPhrasing {

// "due", "start", "end"; none for `none`.
std::optional<QString> referenceName(TaskReminderRelation relation);
QString phrase(const TaskReminder& reminder, const Calendar& calendar = Calendar::system(),
               const QLocale& locale = QLocale());

} // namespace TaskReminderPhrasing
