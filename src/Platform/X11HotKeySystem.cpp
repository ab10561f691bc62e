/*
 * Registers desktop-wide key chords as passive grabs on the X root window and reports their
 * presses. registerHotKey() reads the keyboard mapping on first use, translates the modifiers to X
 * bits and grabs the chord once per lock-key state; the returned reference is the key under which
 * the grab is kept and later released. Presses come in through the native event filter, which
 * installHandler() sets up, and handleEvent() matches them against the kept grabs. Requests are
 * sent only while the application still uses the connection taken at construction.
 */
#include "Platform/X11HotKeySystem.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Keysyms.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// The eight core modifiers; pointer buttons and keyboard groups share the state field with them.
constexpr quint16 coreModifierBits = 0xff;

} // namespace

X11HotKeySystem::X11HotKeySystem()
    : m_connection(applicationConnection())
{
    // A null connection is the lasting mark of an unusable object: connected() stays false, and
    // both registerHotKey() and installHandler() refuse.
    if (!m_connection)
        return;
    // The first screen's root: the chords are desktop-wide, and a desktop runs on one screen.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    if (screens.rem > 0)
        m_root = screens.data->root;
    else
        m_connection = nullptr;
}

X11HotKeySystem::~X11HotKeySystem()
{
    // The application object may already be gone at this point, and its filter list with it.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (!connected())
        return;
    for (const auto& [reference, grab] : m_grabs)
        ungrab(grab);
    // xcb only queues the ungrab requests; the flush sends them.
    xcb_flush(m_connection);
}

bool X11HotKeySystem::connected() const
{
    // Once the application has closed its connection, the server has dropped the grabs with it.
    return m_connection && applicationConnection() == m_connection;
}

bool X11HotKeySystem::installHandler(PressHandler handler)
{
    if (!connected())
        return false;
    m_handler = std::move(handler);
    // A later call replaces the handler only; the filter is installed once.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void X11HotKeySystem::readKeyboard()
{
    // The mapping is read once per object, at the first registration. The flag is set before the
    // work, so a failed read is not repeated.
    if (m_keyboardRead)
        return;
    m_keyboardRead = true;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return;
    // The list ends with XCB_NO_SYMBOL, so a first entry equal to it means that no key produces a
    // space. The caller frees the list.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, X11Keysyms::space)) {
        if (codes[0] != XCB_NO_SYMBOL)
            m_spaceKeycode = codes[0];
        std::free(codes);
    }

    // Which of Mod1 to Mod5 carries Alt, Super and Num Lock depends on the keymap; these are the usual ones.
    m_bits = {XCB_MOD_MASK_1, XCB_MOD_MASK_4, XCB_MOD_MASK_2};
    ModifierBits found;
    const xcb_get_modifier_mapping_cookie_t cookie = xcb_get_modifier_mapping(m_connection);
    if (xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr)) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply has eight rows in the order Shift, Lock, Control, Mod1 to Mod5, so row 3 is
        // Mod1 with bit 1 << 3 = 8, and row 6 is Mod4 with bit 64.
        for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 .. Mod5
            const quint16 bit = quint16(1u << modifier);
            for (int i = 0; i < perModifier; ++i) {
                // The rows lie end to end: with 4 keycodes per modifier, those of Mod4 start at
                // index 6 * 4 = 24. Unused places hold XCB_NO_SYMBOL.
                const xcb_keycode_t code = keycodes[modifier * perModifier + i];
                if (code == XCB_NO_SYMBOL)
                    continue;
                // Columns 0 and 1 are the plain and the shifted symbol of the key; Alt or Super
                // may sit in either. The first modifier found for a role keeps it.
                for (int column = 0; column < 2; ++column) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
                    if ((sym == X11Keysyms::altL || sym == X11Keysyms::altR) && !found.alt)
                        found.alt = bit;
                    else if ((sym == X11Keysyms::superL || sym == X11Keysyms::superR) && !found.super)
                        found.super = bit;
                    else if (sym == X11Keysyms::numLock && !found.numLock)
                        found.numLock = bit;
                }
            }
        }
        std::free(reply);
    }
    xcb_key_symbols_free(symbols);
    // Only what was found replaces the usual bits, so a keymap without Num Lock, say, still leaves
    // a value for it.
    if (found.alt)
        m_bits.alt = found.alt;
    if (found.super)
        m_bits.super = found.super;
    if (found.numLock)
        m_bits.numLock = found.numLock;
}

// A grab matches the modifier state exactly, so with Caps Lock or Num Lock on, a plain grab would
// stay silent. Control+Alt with the usual bits is 4 | 8 = 12 and gives 12, 14 (Lock 2), 28 (Num
// Lock 16) and 30.
QList<quint16> X11HotKeySystem::lockVariants(quint16 modifiers) const
{
    return {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK), quint16(modifiers | m_bits.numLock),
            quint16(modifiers | XCB_MOD_MASK_LOCK | m_bits.numLock)};
}

std::optional<quintptr> X11HotKeySystem::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id)
{
    if (!connected())
        return std::nullopt;
    // Has to run before the checks and the translation below, which use the space keycode and the
    // modifier bits it finds.
    readKeyboard();
    // Space is the one key the settings offer.
    if (keyCode != GlobalHotKey::spaceKeyCode || !m_spaceKeycode)
        return std::nullopt;
    constexpr quint32 known =
        GlobalHotKey::commandKey | GlobalHotKey::shiftKey | GlobalHotKey::optionKey | GlobalHotKey::controlKey;
    // An unknown modifier refuses the chord; dropping it would grab a different one from what was
    // asked.
    if (modifiers & ~known)
        return std::nullopt;

    Grab grab;
    grab.keycode = *m_spaceKeycode;
    grab.id = id;
    if (modifiers & GlobalHotKey::commandKey)
        grab.modifiers |= m_bits.super;
    if (modifiers & GlobalHotKey::shiftKey)
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & GlobalHotKey::optionKey)
        grab.modifiers |= m_bits.alt;
    if (modifiers & GlobalHotKey::controlKey)
        grab.modifiers |= XCB_MOD_MASK_CONTROL;

    // The server does not refuse a client a chord that it already holds, so our own duplicates are
    // caught here. Two entries for one chord would also lose both grabs when either was released.
    for (const auto& [reference, held] : m_grabs) {
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers)
            return std::nullopt;
    }

    // All variants are requested first and checked afterwards, so the replies are not awaited one
    // by one between requests.
    QList<xcb_void_cookie_t> cookies;
    for (quint16 variant : lockVariants(grab.modifiers)) {
        // Events go to the root window even while one of our own windows has the focus.
        cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, variant, grab.keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        // Every cookie is checked, even after a refusal, and each error returned is ours to free.
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Another client holds the chord in some variant: let go of the variants that were taken.
        ungrab(grab);
        xcb_flush(m_connection);
        return std::nullopt;
    }
    const quintptr reference = m_nextReference++;
    m_grabs.emplace(reference, grab);
    return reference;
}

void X11HotKeySystem::ungrab(const Grab& grab)
{
    for (quint16 variant : lockVariants(grab.modifiers))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, variant);
}

void X11HotKeySystem::unregisterHotKey(quintptr reference)
{
    const auto it = m_grabs.find(reference);
    if (it == m_grabs.end())
        return;
    // Without the connection there is nothing left to release at the server, but the entry still
    // goes.
    if (connected()) {
        ungrab(it->second);
        xcb_flush(m_connection);
    }
    m_grabs.erase(it);
}

bool X11HotKeySystem::handleEvent(const void* xcbEvent)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit marks an event sent by a client through SendEvent; the type is in the other
    // seven.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(xcbEvent);
    // Grabbed presses are reported on the root window; key presses for other windows are left to
    // Qt.
    if (press->event != m_root)
        return false;
    // Brings the state to the form in which the grabs are kept. Super with Num Lock and the first
    // pointer button held is 0x40 | 0x10 | 0x100 = 0x150; the mask leaves 0x50, and without the
    // lock bits 0x40 remains.
    const quint16 state = press->state & coreModifierBits & ~(XCB_MOD_MASK_LOCK | m_bits.numLock);
    for (const auto& [reference, grab] : m_grabs) {
        if (grab.keycode == press->detail && grab.modifiers == state) {
            // A copy: the handler may unregister this very chord.
            const HotKeyID id = grab.id;
            if (m_handler)
                m_handler(id);
            // The loop must not go on after the handler, which may have erased the entry it stands
            // on. True also keeps the event from Qt's own handling.
            return true;
        }
    }
    return false;
}

bool X11HotKeySystem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Qt names the message format in eventType; only this one may be read as an xcb event.
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    return handleEvent(message);
}
