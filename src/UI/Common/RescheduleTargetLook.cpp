/*
 * Maps each reschedule choice to its translated title and its icon name, through two switches over
 * the same values that have to be extended together.
 */
#include "UI/Common/RescheduleTargetLook.h"

#include <QCoreApplication>

namespace RescheduleTargetLook {

// The context and the English text together are the key of a translation, so changing either one
// here loses the existing translations until they are updated too.
QString title(RescheduleTarget target)
{
    switch (target.value()) {
    case RescheduleTarget::today:
        return QCoreApplication::translate("RescheduleTarget", "Today");
    case RescheduleTarget::tomorrow:
        return QCoreApplication::translate("RescheduleTarget", "Tomorrow");
    case RescheduleTarget::thisWeekend:
        return QCoreApplication::translate("RescheduleTarget", "This Weekend");
    case RescheduleTarget::nextWeek:
        return QCoreApplication::translate("RescheduleTarget", "Next Week");
    case RescheduleTarget::clear:
        return QCoreApplication::translate("RescheduleTarget", "No Date");
    }
    // Reached only by a value that matches no case; the caller then gets a null string.
    return {};
}

QString symbol(RescheduleTarget target)
{
    switch (target.value()) {
    case RescheduleTarget::today:
        return QStringLiteral("sun.max");
    case RescheduleTarget::tomorrow:
        return QStringLiteral("sunrise");
    case RescheduleTarget::thisWeekend:
        return QStringLiteral("beach.umbrella");
    case RescheduleTarget::nextWeek:
        return QStringLiteral("calendar");
    case RescheduleTarget::clear:
        return QStringLiteral("xmark.circle");
    }
    return {};
}

} // namespace RescheduleTargetLook
