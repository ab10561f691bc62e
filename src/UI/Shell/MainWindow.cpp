/*
 * Sets up the top-level window: the root view inside the zoomed surface, the menus and the place
 * on screen. Titles come up from the root view through showTitle(). A programmatic show emits
 * shown(), a programmatic hide saves the geometry, and an accepted close calls the quit callback.
 */
#include "UI/Shell/MainWindow.h"

#include "UI/Common/WindowFit.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/RootView.h"
#include "UI/Shell/WindowPlacement.h"
#include "UI/Style/AppScaledSurface.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QMenuBar>
#include <QShowEvent>

// m_quit takes a copy, because the same callback is moved into the menu services further down and
// both must be able to call it.
MainWindow::MainWindow(const AppContext& context, Parts parts, QWidget* parent)
    : QMainWindow(parent)
    , m_quit(parts.quit)
{
    setObjectName(QStringLiteral("main"));
    m_rootView = new RootView(context, parts.services);
    // Read once by hand, since a title set during construction came before the connection.
    showTitle(m_rootView->windowTitle());
    connect(m_rootView, &QWidget::windowTitleChanged, this, &MainWindow::showTitle);
    m_surface = new AppScaledSurface(context.appearance, m_rootView, this);
    setCentralWidget(m_surface);

    MainMenusModel::Services menuServices;
    menuServices.hasNewTaskSheet = parts.services.router && parts.services.router->hasNewTaskSheet();
    menuServices.presentQuickEntry = std::move(parts.presentQuickEntry);
    menuServices.showSettings = std::move(parts.showSettings);
    menuServices.quit = std::move(parts.quit);
    m_menus = new MainMenus(std::make_unique<MainMenusModel>(context, std::move(menuServices)), menuBar());
    m_defaults = context.defaults;
    // The fallback size, set first so that a restored geometry can replace it.
    resize(1100, 700);
    if (!WindowPlacement::restoreGeometry(m_defaults.get(), this))
        WindowFit::place(this, nullptr);
}

void MainWindow::showTitle(const QString& title)
{
    // Qt reads "[*]" as the mark of unsaved changes and hides it; doubled, a task's "[*]" shows as written.
    QString shown = title;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kovra") : shown + QStringLiteral(" — Kovra"));
}

void MainWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit shown();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    // Closing, quitting and SIGTERM all hide the window first; minimising is spontaneous and keeps the last place.
    if (!event->spontaneous())
        WindowPlacement::saveGeometry(m_defaults.get(), this);
    QMainWindow::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base class decides first; a close that was refused must not quit.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_quit)
        m_quit();
}
