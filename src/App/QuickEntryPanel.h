#pragma once

#include "App/QuickEntryPanelController.h"
#include "Core/OncePerTurn.h"
#include "UI/Capture/QuickEntryView.h"
#include "UI/Shell/AppContext.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

class QWidget;

// Owns the floating quick-entry panel: one top-level tool window above the others, on every desktop under X11,
// made on the first presentation that can show it and then only hidden and shown again, so that what was typed
// in it lives as long as the process. Closing it only hides it, and it never keeps the program running.
class QuickEntryPanel : public QObject, public QuickEntryPanelController
{
    Q_OBJECT

public:
    using OpenMainWindow = std::function<void()>;

    // `context.session` and `context.appearance` must outlive the controller.
    QuickEntryPanel(AppContext context, OpenMainWindow openMainWindow, QObject* parent = nullptr);
    ~QuickEntryPanel() override;

    bool isPanelVisible() const override;
    void hidePanel() override;
    // Shows, centres and activates the panel with a fresh presentation; when quick entry cannot be used yet,
    // brings another window of the program forward instead (or opens the main window).
    void present() override;

    // Signed in, no workspace moving to a server, and a project the user may write to.
    bool isUsable() const;
    QuickEntryModel* model() const { return m_model; }
    // None before the first usable presentation.
    QWidget* panel() const { return m_panel.get(); }
    QuickEntryView* view() const { return m_view; }

    // The panel's content size in points: the base size times the zoom, or the content's fitting size where larger.
    static QSizeF panelSize(double zoom, QSizeF fitting);

private:
    void makePanel();
    void resizePanelForAppearance();
    void scheduleResize();
    void centre();
    void bringOtherWindowForward();

    AppContext m_context;
    OpenMainWindow m_openMainWindow;
    QuickEntryModel* m_model = nullptr;
    std::unique_ptr<QWidget> m_panel;
    QPointer<QuickEntryView> m_view;
    OncePerTurn m_resize{this, [this] { resizePanelForAppearance(); }};
};
