#include "Session/GlobalHotKey.h"

QList<GlobalHotKey::QuickEntryShortcut> GlobalHotKey::allCases()
{
    return {QuickEntryShortcut::controlOptionSpace, QuickEntryShortcut::controlOptionCommandSpace,
            QuickEntryShortcut::optionSpace, QuickEntryShortcut::shiftCommandSpace};
}

QString GlobalHotKey::rawValue(QuickEntryShortcut shortcut)
{
    switch (shortcut) {
    case QuickEntryShortcut::controlOptionSpace:
        return QStringLiteral("controlOptionSpace");
    case QuickEntryShortcut::controlOptionCommandSpace:
        return QStringLiteral("controlOptionCommandSpace");
    case QuickEntryShortcut::optionSpace:
        return QStringLiteral("optionSpace");
    case QuickEntryShortcut::shiftCommandSpace:
        return QStringLiteral("shiftCommandSpace");
    }
    return {};
}

std::optional<GlobalHotKey::QuickEntryShortcut> GlobalHotKey::fromRawValue(const QString& value)
{
    for (QuickEntryShortcut shortcut : allCases()) {
        if (rawValue(shortcut) == value)
            return shortcut;
    }
    return std::nullopt;
}

quint32 GlobalHotKey::carbonModifiers(QuickEntryShortcut shortcut)
{
    switch (shortcut) {
    case QuickEntryShortcut::controlOptionSpace:
        return controlKey | optionKey;
    case QuickEntryShortcut::controlOptionCommandSpace:
        return controlKey | optionKey | commandKey;
    case QuickEntryShortcut::optionSpace:
        return optionKey;
    case QuickEntryShortcut::shiftCommandSpace:
        return shiftKey | commandKey;
    }
    return 0;
}

QString GlobalHotKey::displayTitle(QuickEntryShortcut shortcut)
{
    // Shown verbatim, never translated.
    switch (shortcut) {
    case QuickEntryShortcut::controlOptionSpace:
        return QStringLiteral("Ctrl+Alt+Space");
    case QuickEntryShortcut::controlOptionCommandSpace:
        return QStringLiteral("Ctrl+Alt+Super+Space");
    case QuickEntryShortcut::optionSpace:
        return QStringLiteral("Alt+Space");
    case QuickEntryShortcut::shiftCommandSpace:
        return QStringLiteral("Shift+Super+Space");
    }
    return {};
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(quint32 keyCode, quint32 modifiers, Action action)
{
    std::unique_ptr<GlobalHotKey> hotKey(new GlobalHotKey(nextID++));
    installHandlerIfNeeded();
    if (!system)
        return nullptr;
    const std::optional<quintptr> reference = system->registerHotKey(keyCode, modifiers, {signature, hotKey->m_id});
    if (!reference)
        return nullptr;
    hotKey->m_hotKeyRef = reference;
    actions.insert(hotKey->m_id, std::move(action));
    return hotKey;
}

void GlobalHotKey::unregister()
{
    if (m_hotKeyRef) {
        if (system)
            system->unregisterHotKey(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
    actions.remove(m_id);
}

void GlobalHotKey::setSystem(std::shared_ptr<HotKeySystem> newSystem)
{
    system = std::move(newSystem);
    eventHandler = false;
}

void GlobalHotKey::installHandlerIfNeeded()
{
    if (eventHandler || !system)
        return;
    // A failed installation is tried again at the next registration.
    eventHandler = system->installHandler(&GlobalHotKey::handlePress);
}

void GlobalHotKey::handlePress(HotKeySystem::HotKeyID hotKeyID)
{
    // Only the id selects the action. A copy runs, so that an action may unregister its own key.
    const auto it = actions.constFind(hotKeyID.id);
    if (it == actions.cend())
        return;
    const Action action = *it;
    if (action)
        action();
}
