#pragma once

// A hot-key system in memory: records registrations, refuses the chords a test marks as taken, and presses a
// registered chord on request.

#include "Session/GlobalHotKey.h"

#include <QList>
#include <QPair>
#include <QSet>

#include <map>

class FakeHotKeySystem : public HotKeySystem
{
public:
    struct Registration
    {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        HotKeyID id;
    };

    int handlerInstallations = 0;
    bool refuseHandler = false;
    // Chords (key code, modifiers) that another program holds.
    QSet<QPair<quint32, quint32>> taken;
    std::map<quintptr, Registration> registered;
    QList<quint32> unregisteredIDs;

    bool installHandler(PressHandler handler) override
    {
        ++handlerInstallations;
        if (refuseHandler)
            return false;
        m_handler = std::move(handler);
        return true;
    }
    std::optional<quintptr> registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override
    {
        if (taken.contains({keyCode, modifiers}))
            return std::nullopt;
        const quintptr reference = m_next++;
        registered.emplace(reference, Registration{keyCode, modifiers, id});
        return reference;
    }
    void unregisterHotKey(quintptr reference) override
    {
        const auto it = registered.find(reference);
        if (it == registered.end())
            return;
        unregisteredIDs.append(it->second.id.id);
        registered.erase(it);
    }

    // Presses the chord as the system would: only a registered chord reaches the handler.
    bool press(quint32 keyCode, quint32 modifiers)
    {
        for (const auto& [reference, registration] : registered) {
            if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
                if (m_handler)
                    m_handler(registration.id);
                return true;
            }
        }
        return false;
    }
    // A press reported for an id, registered or not.
    void pressID(quint32 id)
    {
        if (m_handler)
            m_handler({GlobalHotKey::signature, id});
    }
    // The modifiers of the one chord registered now, if exactly one is.
    std::optional<quint32> onlyRegisteredModifiers() const
    {
        if (registered.size() != 1)
            return std::nullopt;
        return registered.begin()->second.modifiers;
    }

private:
    PressHandler m_handler;
    quintptr m_next = 1;
};
