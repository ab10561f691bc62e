/*
 * Builds, sizes and shows one floating capture window on demand. A presentation first checks the
 * session, then renews the model's token, makes the window if there is none, fits it to the
 * current zoom and places it before showing it. Zoom and text size changes lead to the same sizing
 * step, but through a deferred request. The model is made with the controller and the window only
 * later, so code here has to allow for a missing window.
 */
#include "App/QuickEntryPanel.h"

#include "Platform/X11WindowState.h"
#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "UI/Capture/QuickEntryView.h"
#include "UI/Common/WindowFit.h"
#include "UI/Style/AppScaledSurface.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include <algorithm>

QuickEntryPanel::QuickEntryPanel(AppContext context, OpenMainWindow openMainWindow, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_openMainWindow(std::move(openMainWindow))
    , m_model(new QuickEntryModel(m_context, this))
{
    // Without appearance settings nothing is connected, and the sizing falls back to a zoom of
    // 1.0.
    if (m_context.appearance) {
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this,
                &QuickEntryPanel::scheduleResize);
        connect(m_context.appearance, &AppearanceSettings::textSizeChanged, this, &QuickEntryPanel::scheduleResize);
    }
}

// The window is a member, so it is destroyed before the QObject base deletes this object's
// children.
QuickEntryPanel::~QuickEntryPanel() = default;

bool QuickEntryPanel::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void QuickEntryPanel::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

bool QuickEntryPanel::isUsable() const
{
    const AppSession* session = m_context.session;
    return session && session->phase() == SessionPhase::signedIn && !session->isConnectingServer() &&
           !session->writableProjectPaths().isEmpty();
}

void QuickEntryPanel::present()
{
    if (!isUsable()) {
        bringOtherWindowForward();
        return;
    }
    // Raised before the view may be made, so a new view already finds the new token; an unusable
    // attempt returns earlier and leaves it alone.
    m_model->setToken(m_model->token() + 1);
    if (!m_panel)
        makePanel();
    resizePanelForAppearance();
    centre();
    if (!m_panel->isVisible()) {
        // Managers read the state when the window is mapped, and drop it when it is withdrawn.
        X11WindowState::setOnAllDesktops(m_panel->windowHandle());
        m_panel->show();
    }
    m_panel->raise();
    m_panel->activateWindow();
}

void QuickEntryPanel::bringOtherWindowForward()
{
    // Takes the first visible window or dialog and stops there; tool windows, popups and tooltips
    // fail the type test. The main window is opened only if none is found.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == m_panel.get() || !window->isVisible() || !window->isWindow())
            continue;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        // Qt counts a minimized window as visible, so it gets this far and has to be restored
        // before raising helps.
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    if (m_openMainWindow)
        m_openMainWindow();
}

void QuickEntryPanel::makePanel()
{
    m_panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_panel->setObjectName(QStringLiteral("quickEntry.panel"));
    m_panel->setWindowTitle(tr("Quick Entry"));
    // Hiding it never ends the program; closing the main window still does.
    m_panel->setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback holds a guarded pointer, so a call after the window is gone does nothing.
    QPointer<QWidget> panel(m_panel.get());
    m_view = new QuickEntryView(m_model, [panel] {
        if (panel)
            panel->hide();
    });
    layout->addWidget(new AppScaledSurface(m_context.appearance, m_view, m_panel.get()));
    // The native window exists from here on, so that its desktop state can be set before it is shown.
    m_panel->winId();
}

// Width and height are chosen separately. At zoom 1.25 the least height is 187.5: a fitting height
// of 160 gives 187.5, which the caller rounds up to 188, while one of 240 stays 240.
QSizeF QuickEntryPanel::panelSize(double zoom, QSizeF fitting)
{
    return {std::max(QuickEntryView::baseWidth * zoom, fitting.width()), std::max(150.0 * zoom, fitting.height())};
}

void QuickEntryPanel::resizePanelForAppearance()
{
    if (!m_panel)
        return;
    // Drops the layout's cached sizes, so that the size hint read below reflects the new fonts and
    // lengths.
    if (QLayout* layout = m_panel->layout()) {
        layout->invalidate();
        layout->activate();
    }
    const double zoom = m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
    const QSizeF size = panelSize(zoom, m_panel->sizeHint());
    m_panel->resize(qCeil(size.width()), qCeil(size.height()));
    // Resizing keeps the top left corner, so a window on screen would drift off centre; a hidden
    // one is centred by `present`.
    if (m_panel->isVisible())
        centre();
}

void QuickEntryPanel::scheduleResize()
{
    // After the new fonts and lengths have reached the view; one resize for a burst of changes.
    if (m_panel)
        m_resize.request();
}

void QuickEntryPanel::centre()
{
    // On its own screen, whether or not the main window shows.
    WindowFit::place(m_panel.get(), nullptr);
}
