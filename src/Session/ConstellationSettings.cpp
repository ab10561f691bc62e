/*
 * Loads one switch at construction and, on a change, updates the member, signals it and then
 * stores it.
 */
#include "Session/ConstellationSettings.h"

#include "Session/UserDefaults.h"

ConstellationSettings::ConstellationSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    // A stored Boolean reads as a number elsewhere; accept both.
    if (const std::optional<bool> stored = UserDefaults::boolean(*m_defaults, isEnabledKey))
        m_isEnabled = *stored;
    else if (const std::optional<double> number = UserDefaults::number(*m_defaults, isEnabledKey))
        m_isEnabled = *number != 0;
}

void ConstellationSettings::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    // Sent before the write: a directly connected slot reads the new value from isEnabled() but
    // still the old one from the settings.
    emit isEnabledChanged();
    m_defaults->setValue(isEnabledKey, enabled);
}
