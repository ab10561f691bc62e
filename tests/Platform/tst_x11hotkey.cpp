// Global chords on a real X server (Xvfb): the grab runs the action on a synthetic press, survives Caps Lock and
// Num Lock, is refused when another client holds the chord or when the process already holds it, and lets go of
// every variant when unregistered. Without an X11 display every chord is refused.

#include "Platform/X11HotKeySystem.h"
#include "Platform/X11Keysyms.h"
#include "Session/GlobalHotKey.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

constexpr quint32 ctrlAlt = GlobalHotKey::controlKey | GlobalHotKey::optionKey;

// A second X client, as another program on the desktop would be: it grabs keys and types through XTEST.
class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection); }

    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // The modifier bit that a key sets, from the server's modifier map.
    quint16 modifierBit(xcb_keysym_t sym)
    {
        const xcb_keycode_t code = keycode(sym);
        quint16 bit = 0;
        auto* reply = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int modifier = 0; modifier < 8 && !bit; ++modifier) {
            for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
                if (codes[modifier * reply->keycodes_per_modifier + i] == code)
                    bit = quint16(1u << modifier);
            }
        }
        std::free(reply);
        return bit;
    }
    quint16 ctrlAltBits() { return XCB_MOD_MASK_CONTROL | modifierBit(X11Keysyms::altL); }

    // Answers whether the server granted the grab.
    bool grab(quint16 modifiers)
    {
        auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(X11Keysyms::space),
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }
    void ungrabAll()
    {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        sync();
    }
    bool grabAllLockVariants(quint16 modifiers)
    {
        const quint16 numLock = modifierBit(X11Keysyms::numLock);
        bool all = true;
        for (quint16 locks : {quint16(0), quint16(XCB_MOD_MASK_LOCK), numLock, quint16(XCB_MOD_MASK_LOCK | numLock)})
            all = grab(modifiers | locks) && all;
        return all;
    }

    void key(xcb_keysym_t sym, bool down)
    {
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(sym), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    void tap(xcb_keysym_t sym)
    {
        key(sym, true);
        key(sym, false);
        sync();
    }
    void pressCtrlAltSpace()
    {
        key(X11Keysyms::controlL, true);
        key(X11Keysyms::altL, true);
        key(X11Keysyms::space, true);
        key(X11Keysyms::space, false);
        key(X11Keysyms::altL, false);
        key(X11Keysyms::controlL, false);
        sync();
    }
    // A round trip: everything sent before has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class X11HotKeyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<OtherClient> m_other;

private slots:
    void init()
    {
        GlobalHotKey::setSystem(std::make_shared<X11HotKeySystem>());
        if (onX11()) {
            m_other = std::make_unique<OtherClient>();
            QVERIFY(m_other->ok());
        }
    }
    void cleanup()
    {
        // Let go of every grab of this process and of the other client.
        GlobalHotKey::setSystem(nullptr);
        if (m_other)
            m_other->ungrabAll();
        m_other.reset();
    }

    void aPressedChordRunsItsActionWhateverTheLocks()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        int runs = 0;
        auto key = GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [&] { ++runs; });
        QVERIFY(key);
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 1);

        m_other->tap(X11Keysyms::capsLock);
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 2);
        m_other->tap(X11Keysyms::numLock);
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 3);
        m_other->tap(X11Keysyms::capsLock);
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 4);
        m_other->tap(X11Keysyms::numLock);

        // Space alone is no chord.
        m_other->tap(X11Keysyms::space);
        QTest::qWait(50);
        QCOMPARE(runs, 4);
        key->unregister();
    }

    void aChordHeldElsewhereIsRefused()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        // Another program holds the chord, even in one lock variant only.
        const quint16 numLock = m_other->modifierBit(X11Keysyms::numLock);
        QVERIFY(m_other->grab(m_other->ctrlAltBits() | numLock));
        QVERIFY(!GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [] {}));
        // The variants this process did get were let go again.
        m_other->ungrabAll();
        QVERIFY(m_other->grabAllLockVariants(m_other->ctrlAltBits()));
        m_other->ungrabAll();

        // Within the process, the server would grant the same chord twice: the layer refuses the second.
        int runs = 0;
        auto first = GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [&] { ++runs; });
        QVERIFY(first);
        QVERIFY(!GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [&] { runs += 100; }));
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 1);
        first->unregister();
    }

    void unregisteringReleasesEveryVariant()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        int runs = 0;
        auto key = GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [&] { ++runs; });
        QVERIFY(key);
        QVERIFY(!m_other->grab(m_other->ctrlAltBits()));
        key->unregister();
        QVERIFY(m_other->grabAllLockVariants(m_other->ctrlAltBits()));
        m_other->ungrabAll();
        // And this process may take the chord again.
        auto again = GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [&] { ++runs; });
        QVERIFY(again);
        m_other->pressCtrlAltSpace();
        QTRY_COMPARE(runs, 1);
        again->unregister();
    }

    void withoutAnX11DisplayEveryChordIsRefused()
    {
        if (onX11())
            QSKIP("runs on a platform without X11");
        QVERIFY(!GlobalHotKey::create(GlobalHotKey::spaceKeyCode, ctrlAlt, [] {}));
    }
};

QTEST_MAIN(X11HotKeyTest)
#include "tst_x11hotkey.moc"
