/*
 * Puts a shown main window around a session so that tests can open sheets through the sidebar and
 * wait for them to appear or go. One context of borrowed pointers feeds the router and then the
 * window, so the session must outlive the harness. Sheets are looked up afresh on each call, from
 * the window through its root and main views.
 */
#pragma once

// The real main window over a sign-in fixture's session, with the program's own router and sheet, for the tests
// that drive sheets the way a user reaches them: the sidebar's buttons and menus, keys and typing.

#include "SignInFixture.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "SidebarTesting.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"

#include <QSettings>
#include <QSize>
#include <QTest>

#include <memory>

namespace UITesting {

struct MainWindowHarness
{
    AppearanceSettings appearance;
    ConstellationSettings constellation;
    std::unique_ptr<PresentationRouter> router;
    std::unique_ptr<MainWindow> window;
    AppSession* session = nullptr;

    MainWindowHarness(AppSession* session, std::shared_ptr<QSettings> defaults, QSize size = QSize(1100, 700))
        : appearance(defaults)
        , constellation(defaults)
        , session(session)
    {
        AppContext context;
        context.session = session;
        context.defaults = defaults;
        context.appearance = &appearance;
        context.constellation = &constellation;
        router = std::make_unique<PresentationRouter>(context);
        MainWindow::Parts parts;
        parts.services.router = router.get();
        // Actions that do nothing, so a test that triggers one carries on without leaving the
        // window.
        parts.presentQuickEntry = [] {};
        parts.showSettings = [] {};
        parts.quit = [] {};
        window = std::make_unique<MainWindow>(context, std::move(parts));
        window->resize(size);
        window->show();
    }
    explicit MainWindowHarness(SignInFixture& fixture)
        : MainWindowHarness(fixture.session.get(), fixture.defaults)
    {}
    // The window borrows the router and the settings, so it goes before them.
    ~MainWindowHarness() { window.reset(); }

    MainView* mainView() const { return window->rootView()->mainView(); }
    // Needs a main view, unlike dialog() and sheet(), which answer null without one.
    SidebarView* sidebar() const { return mainView()->findChild<SidebarView*>(); }
    QDialog* dialog() const { return mainView() ? mainView()->sheet()->dialog() : nullptr; }
    // Null also when the sheet shows a screen of another type.
    template <class Screen> Screen* sheet() const
    {
        return mainView() ? qobject_cast<Screen*>(mainView()->sheet()->screen()) : nullptr;
    }
    template <class Screen> bool waitForSheet() const
    {
        return QTest::qWaitFor([this] {
            Screen* screen = sheet<Screen>();
            return screen && screen->isVisible();
        });
    }
    // Waits rather than just asking, until both the session's presentation and the dialog are
    // gone; false on timeout.
    bool closed() const
    {
        return QTest::qWaitFor([this] { return !session->presentation() && !dialog(); });
    }
    bool clickSidebarButton(const QString& name) const { return UITesting::clickSidebarButton(sidebar(), name); }
    bool triggerRowMenu(const SidebarSelection& row, const QString& text) const
    {
        return UITesting::triggerSidebarMenu(sidebar(), row, text);
    }
};

} // namespace UITesting
