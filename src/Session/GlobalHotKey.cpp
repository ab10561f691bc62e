/*
 * Keeps a table of offered key chords with their stored names, modifiers and titles, and registers
 * global keys with an exchangeable system object. All instances share the system, the handler
 * flag, the id counter and the map from id to action. create() installs the press handler if
 * needed, registers the key and then records its action; a press finds that action by id, and
 * unregister() removes both key and action.
 */
#include "Session/GlobalHotKey.h"

namespace {

struct ChordRow
{
    GlobalHotKey::QuickEntryShortcut shortcut;
    const char* rawValue;
    quint32 modifiers;
    // Shown verbatim, never translated.
    const char* title;
};

using S = GlobalHotKey::QuickEntryShortcut;
// allCases() returns this order, and row() falls back to the first entry, so moving rows can
// change both.
constexpr ChordRow chordTable[] = {
    {S::controlOptionSpace, "controlOptionSpace", GlobalHotKey::controlKey | GlobalHotKey::optionKey, "Ctrl+Alt+Space"},
    {S::controlOptionCommandSpace, "controlOptionCommandSpace",
     GlobalHotKey::controlKey | GlobalHotKey::optionKey | GlobalHotKey::commandKey, "Ctrl+Alt+Super+Space"},
    {S::optionSpace, "optionSpace", GlobalHotKey::optionKey, "Alt+Space"},
    {S::shiftCommandSpace, "shiftCommandSpace", GlobalHotKey::shiftKey | GlobalHotKey::commandKey, "Shift+Super+Space"},
};

const ChordRow& row(GlobalHotKey::QuickEntryShortcut shortcut)
{
    for (const ChordRow& chord : chordTable) {
        if (chord.shortcut == shortcut)
            return chord;
    }
    return chordTable[0];
}

} // namespace

QList<GlobalHotKey::QuickEntryShortcut> GlobalHotKey::allCases()
{
    QList<QuickEntryShortcut> cases;
    for (const ChordRow& chord : chordTable)
        cases.append(chord.shortcut);
    return cases;
}

QString GlobalHotKey::rawValue(QuickEntryShortcut shortcut)
{
    return QString::fromLatin1(row(shortcut).rawValue);
}

std::optional<GlobalHotKey::QuickEntryShortcut> GlobalHotKey::fromRawValue(const QString& value)
{
    for (const ChordRow& chord : chordTable) {
        if (value == QLatin1String(chord.rawValue))
            return chord.shortcut;
    }
    return std::nullopt;
}

quint32 GlobalHotKey::carbonModifiers(QuickEntryShortcut shortcut)
{
    return row(shortcut).modifiers;
}

QString GlobalHotKey::displayTitle(QuickEntryShortcut shortcut)
{
    return QString::fromLatin1(row(shortcut).title);
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::create(quint32 keyCode, quint32 modifiers, Action action)
{
    // The id is used up even when registration fails, so a later key gets another one.
    std::unique_ptr<GlobalHotKey> hotKey(new GlobalHotKey(nextID++));
    installHandlerIfNeeded();
    if (!system)
        return nullptr;
    const std::optional<quintptr> reference = system->registerHotKey(keyCode, modifiers, {signature, hotKey->m_id});
    if (!reference)
        return nullptr;
    hotKey->m_hotKeyRef = reference;
    // Recorded only once the system has accepted the key, so a refused one leaves no action
    // behind.
    actions.insert(hotKey->m_id, std::move(action));
    return hotKey;
}

void GlobalHotKey::unregister()
{
    // A second call does nothing: the reference is gone and the id has no action left.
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
    // The handler was installed on the old system, so the next create() installs it on the new
    // one.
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
    // A press that arrives after unregister() finds no action and is dropped.
    if (it == actions.cend())
        return;
    const Action action = *it;
    // Calling an empty std::function would throw.
    if (action)
        action();
}
