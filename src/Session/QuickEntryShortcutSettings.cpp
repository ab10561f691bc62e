/*
 * Reads the stored chord once at construction and afterwards answers from memory, writing back on
 * each change.
 */
#include "Session/QuickEntryShortcutSettings.h"

#include "Session/UserDefaults.h"

QuickEntryShortcutSettings::QuickEntryShortcutSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    if (const std::optional<QString> stored = UserDefaults::string(*m_defaults, shortcutKey)) {
        if (const auto shortcut = GlobalHotKey::fromRawValue(*stored))
            m_shortcut = *shortcut;
    }
}

void QuickEntryShortcutSettings::setShortcut(GlobalHotKey::QuickEntryShortcut shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    // Directly connected slots run before the write below, so they see the new chord here but the
    // old stored value.
    emit shortcutChanged();
    m_defaults->setValue(shortcutKey, GlobalHotKey::rawValue(shortcut));
}
