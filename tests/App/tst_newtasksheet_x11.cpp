// Return in the New Task sheet on a real X server (Xvfb with the xcb platform), typed through XTEST by another
// client as a keyboard would: it adds the task under the plain platform theme and under the GNOME one (the test is
// registered twice, the second time with a GNOME desktop in its environment).
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

// Another X client that types.
class Keyboard
{
public:
    Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {}
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection); }
    void press(xcb_keysym_t sym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
};

constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t keyR = 0x0072;

} // namespace

class NewTaskSheetX11Test : public QObject
{
    Q_OBJECT

private slots:
    void returnInTheTitleAddsTheTask()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        Keyboard keyboard;
        QVERIFY(keyboard.ok());
        BackendSession s;
        Project project;
        project.id = 5;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 1;
        SessionTesting::of(s.session).setWritableProjectPaths({ProjectPath{project, project.title}});
        AppearanceSettings appearance(s.defaults);
        AppContext context;
        context.session = s.session.get();
        context.defaults = s.defaults;
        context.appearance = &appearance;
        PresentationRouter router(context);

        QWidget window;
        window.resize(600, 500);
        window.show();
        // Xvfb runs no window manager: windows are activated by hand.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        PresentationSheet sheet(s.session.get(), &router, &appearance, &window);
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::newTask));
        QVERIFY(sheet.dialog());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.dialog()));
        sheet.dialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet.dialog()));
        auto* title = sheet.dialog()->findChild<QLineEdit*>(QStringLiteral("newTask.title"));
        QVERIFY(QTest::qWaitFor([&] { return title->hasFocus(); }));

        keyboard.press(keyR);
        QVERIFY(QTest::qWaitFor([&] { return title->text() == QLatin1String("r"); }));
        keyboard.press(returnKey);
        QVERIFY(QTest::qWaitFor([&] { return !s.backend->callsOf(QStringLiteral("createTask")).isEmpty(); }));
        QCOMPARE(s.backend->callsOf(QStringLiteral("createTask")).first().text, QStringLiteral("r"));
        QVERIFY(QTest::qWaitFor([&] { return !s.session->presentation(); }));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NewTaskSheetX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newtasksheet_x11.moc"
