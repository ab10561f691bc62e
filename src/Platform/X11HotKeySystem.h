#pragma once

#include "Session/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>

#include <map>

struct xcb_connection_t;

// System-wide chords on X11: a key grab on the root window for each chord, in four variants so that the chord
// works with Caps Lock and Num Lock on or off, and a native event filter that reports the grabbed presses. A
// chord held by another X client is refused (the server answers the grab with BadAccess); the server lets one
// client grab a chord twice, so a chord already registered here is refused by the layer's own table.
// Without an X11 display (another platform plugin, a Wayland session) every registration is refused.
class X11HotKeySystem : public HotKeySystem, private QAbstractNativeEventFilter
{
public:
    // Uses the X11 connection of the running GUI application, if there is one.
    X11HotKeySystem();
    ~X11HotKeySystem() override;

    bool installHandler(PressHandler handler) override;
    std::optional<quintptr> registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    void unregisterHotKey(quintptr reference) override;

private:
    struct Grab
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        HotKeyID id;
    };
    struct ModifierBits
    {
        quint16 alt = 0;
        quint16 super = 0;
        quint16 numLock = 0;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Reports a key press of a registered chord; answers whether the event was one.
    bool handleEvent(const void* xcbEvent);
    bool connected() const;
    void readKeyboard();
    QList<quint16> lockVariants(quint16 modifiers) const;
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    bool m_keyboardRead = false;
    std::optional<quint8> m_spaceKeycode;
    ModifierBits m_bits;
    std::map<quintptr, Grab> m_grabs;
    quintptr m_nextReference = 1;
    PressHandler m_handler;
    bool m_filterInstalled = false;
};
