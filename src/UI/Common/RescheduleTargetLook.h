#pragma once

#include "Model/TaskDates.h"

#include <QString>

// The one table of the quick due and defer choices as menus, quick entry and the launcher show them.
namespace RescheduleTargetLook {

// "Today", "Tomorrow", "This Weekend", "Next Week", "No Date", localised.
QString title(RescheduleTarget target);
// The system symbol name of its icon.
QString symbol(RescheduleTarget target);

} // namespace RescheduleTargetLook
