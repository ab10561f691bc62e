// The quick-entry panel on a real X server (Xvfb with the xcb platform): the delegate's chord, typed through XTEST
// by another client, shows the real panel with the focus in its line, marked stay-on-top and on every desktop;
// the chord again hides it. Without an X11 display the desktop state is left out and the panel still shows.
#include "BackendSession.h"
#include "FakeDayChangeSource.h"
#include "FakeLauncherBadge.h"
#include "SessionTesting.h"

#include "App/AppDelegate.h"
#include "App/QuickEntryPanel.h"
#include "Platform/X11HotKeySystem.h"
#include "Platform/X11Keysyms.h"
#include "Platform/X11WindowState.h"
#include "Session/AppearanceSettings.h"
#include "Session/DayChangeSource.h"
#include "Session/LauncherBadge.h"
#include "UI/Capture/QuickEntryView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The two test slots skip on opposite answers to this, so one run of the program executes one of
// them and skips the other.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Another X client, as the desktop would be: it types through XTEST and reads window properties.
class OtherClient
{
public:
    OtherClient()
    {
        // With a null name the display comes from the DISPLAY variable. xcb_connect does not
        // return null on failure but a connection in an error state, which is what ok() looks at.
        m_connection = xcb_connect(nullptr, nullptr);
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        // The symbol table was allocated on the connection, so it goes first.
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection); }

    // Both modifiers are down before Space is pressed, so the server sees Space as Ctrl+Alt+Space.
    // Releasing in reverse order leaves nothing held down for the next call.
    void pressCtrlAltSpace()
    {
        key(X11Keysyms::controlL, true);
        key(X11Keysyms::altL, true);
        key(X11Keysyms::space, true);
        key(X11Keysyms::space, false);
        key(X11Keysyms::altL, false);
        key(X11Keysyms::controlL, false);
        // xcb only buffers the six key requests. Waiting for the answer to this unrelated query
        // sends them and returns once the server has handled them, as it takes one client's
        // requests in order; the reply itself is thrown away.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 has the server create the atom when it does not exist yet, so asking for an unused
        // name still gives a valid atom, one that is simply not found in a property's values.
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    // The 32-bit values of a window property.
    QList<quint32> property(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        QList<quint32> values;
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 1024), nullptr);
        // A missing property comes back with format 0, and one of another type comes back without
        // its value, so both give an empty list.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            // The length is in bytes: a property with two atoms reports 8, which makes two values.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values.append(data[i]);
        }
        std::free(reply);
        return values;
    }

private:
    void key(xcb_keysym_t sym, bool down)
    {
        // A keysym can sit on several keycodes; the first is used. The array belongs to the
        // caller, hence the free.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        // XTEST reads the time argument as a delay, so XCB_CURRENT_TIME, which is 0, means at
        // once.
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// The delegate is declared last and so destroyed first, while the appearance its context points to
// and the session from the base still exist.
struct Rig : BackendSession
{
    AppearanceSettings appearance{defaults};
    std::unique_ptr<AppDelegate> delegate;

    Rig()
    {
        Project project;
        project.id = 5;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 1;
        SessionTesting::of(session).setWritableProjectPaths({ProjectPath{project, project.title}});
        AppDelegate::Parts parts;
        parts.defaults = defaults;
        parts.context.appearance = &appearance;
        // The hot keys are the real X11 ones, because the chord has to arrive through the server;
        // the badge and the day changes are fakes.
        parts.hotKeySystem = std::make_shared<X11HotKeySystem>();
        parts.badge = std::make_shared<FakeLauncherBadge>();
        parts.dayChanges = std::make_shared<FakeDayChangeSource>();
        delegate = std::make_unique<AppDelegate>(std::move(parts));
        delegate->configure(*session, [] {});
    }
    // Null when the delegate's quick entry is not a QuickEntryPanel; the X11 test checks for that
    // before using it.
    QuickEntryPanel* controller() const { return dynamic_cast<QuickEntryPanel*>(delegate->quickEntry()); }
};

} // namespace

class QuickEntryPanelX11Test : public QObject
{
    Q_OBJECT

private slots:
    void theChordTogglesTheRealPanel()
    {
        if (!onX11())
            QSKIP("needs an X11 display");
        OtherClient other;
        QVERIFY(other.ok());
        Rig rig;
        QuickEntryPanel* controller = rig.controller();
        QVERIFY(controller);

        other.pressCtrlAltSpace();
        // The key events are with the server by now, but the application reads them only when its
        // event loop runs, which qWaitFor sees to.
        QVERIFY(QTest::qWaitFor([&] { return controller->isPanelVisible(); }));
        QWidget* panel = controller->panel();
        auto* title = panel->findChild<QLineEdit*>(QStringLiteral("quickEntry.title"));
        // Being visible is not enough: a widget has focus in Qt's sense only while its window is
        // active, so activation is awaited first.
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QVERIFY(QTest::qWaitFor([&] { return title->hasFocus(); }));

        // On the xcb platform winId() is the X window's own id, so the other client can ask the
        // server about the same window.
        const xcb_window_t window = xcb_window_t(panel->winId());
        const QList<quint32> states = other.property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        QVERIFY(states.contains(other.atom("_NET_WM_STATE_STICKY")));
        QVERIFY(states.contains(other.atom("_NET_WM_STATE_ABOVE")));
        // 0xFFFFFFFF is the window manager convention for "on all desktops".
        QCOMPARE(other.property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<quint32>{0xFFFFFFFF});

        other.pressCtrlAltSpace();
        QVERIFY(QTest::qWaitFor([&] { return !controller->isPanelVisible(); }));
        // Hiding keeps the same widget, and the window id read above is used again below.
        QCOMPARE(controller->panel(), panel);

        // Shown again: marked again, whatever a window manager did while it was withdrawn.
        other.pressCtrlAltSpace();
        QVERIFY(QTest::qWaitFor([&] { return controller->isPanelVisible(); }));
        QVERIFY(other.property(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(other.atom("_NET_WM_STATE_STICKY")));
        // Three chords were typed but the panel was shown twice, and the token is expected to be
        // 2.
        QCOMPARE(controller->model()->token(), 2);
    }

    void withoutAnX11DisplayTheDesktopStateIsLeftOut()
    {
        if (onX11())
            QSKIP("runs without an X11 display");
        Rig rig;
        // No chord can be typed without an X server, so the panel is asked for directly.
        rig.controller()->present();
        QVERIFY(rig.controller()->isPanelVisible());
        // The call has to report false here instead of acting on a window that is not an X11 one.
        QVERIFY(!X11WindowState::setOnAllDesktops(rig.controller()->panel()->windowHandle()));
    }
};

int main(int argc, char** argv)
{
    // The application comes first: platformName(), which decides the skips, is known only once it
    // exists.
    QApplication app(argc, argv);
    QuickEntryPanelX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickentrypanel_x11.moc"
