/*
 * Gives a priority level its translated title, looked up again at each call, so the text follows
 * the translator installed at that moment.
 */
#include "Model/TaskPriority.h"

#include <QCoreApplication>

QString TaskPriority::title() const
{
    switch (m_value) {
    case unset:
        return QCoreApplication::translate("TaskPriority", "Unset");
    case low:
        return QCoreApplication::translate("TaskPriority", "Low");
    case medium:
        return QCoreApplication::translate("TaskPriority", "Medium");
    case high:
        return QCoreApplication::translate("TaskPriority", "High");
    case urgent:
        return QCoreApplication::translate("TaskPriority", "Urgent");
    case doNow:
        return QCoreApplication::translate("TaskPriority", "DO NOW");
    }
    // Reached only by a value outside the enum; the result is then a null string.
    return {};
}
