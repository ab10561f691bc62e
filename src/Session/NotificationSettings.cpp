/*
 * Holds the reminder switches and the last known permission in members, so reads never touch the
 * stored defaults. The constructor loads the switches without emitting; afterwards each setter
 * drops an unchanged value, which also stops two-way bindings from looping.
 */
#include "Session/NotificationSettings.h"

#include "Session/UserDefaults.h"

NotificationSettings::NotificationSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    m_isEnabled = UserDefaults::boolean(*m_defaults, isEnabledKey).value_or(false);
    m_notifyAtDueDate = UserDefaults::boolean(*m_defaults, notifyAtDueDateKey).value_or(false);
}

void NotificationSettings::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    // Member and stored value are both updated before the signal, so a slot that reads either sees
    // the new state.
    m_isEnabled = enabled;
    m_defaults->setValue(isEnabledKey, enabled);
    emit isEnabledChanged();
}

void NotificationSettings::setNotifyAtDueDate(bool notify)
{
    if (notify == m_notifyAtDueDate)
        return;
    m_notifyAtDueDate = notify;
    m_defaults->setValue(notifyAtDueDateKey, notify);
    emit notifyAtDueDateChanged();
}

void NotificationSettings::setAuthorizationStatus(NotificationAuthorizationStatus status)
{
    if (status == m_authorizationStatus)
        return;
    m_authorizationStatus = status;
    emit authorizationStatusChanged();
}

bool NotificationSettings::canDeliver() const
{
    // An ephemeral permission counts as not deliverable, like denied or undetermined; the due-date
    // switch plays no part.
    return m_isEnabled && (m_authorizationStatus == NotificationAuthorizationStatus::authorized ||
                           m_authorizationStatus == NotificationAuthorizationStatus::provisional);
}
