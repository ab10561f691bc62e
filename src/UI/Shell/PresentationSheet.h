#pragma once

#include "Session/SessionValues.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Shell/SheetDialog.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <optional>

class AppSession;
class AppearanceSettings;

class PresentationRouter;

// The window's one sheet: a window-modal dialog over the main window that follows the session's presentation.
// It shows the router's screen for the value, keeps it while the identity stays the same, replaces it for a new
// identity and closes it for none. However it goes (Escape, the close button, the screen's own request, or the
// session), `presentation` ends as none and `presentationDidDismiss()` is called once.
class PresentationSheet : public QObject
{
    Q_OBJECT

public:
    // `window` is the main window's content: the dialog is transient for its window.
    PresentationSheet(AppSession* session, PresentationRouter* router, AppearanceSettings* appearance, QWidget* window);
    // Closes the dialog without touching the session: the signed-in page is going.
    ~PresentationSheet() override;

    // Brings the dialog in line with the session's presentation.
    void sync();

    QDialog* dialog() const { return m_dialog; }
    HostedScreen* screen() const { return m_screen; }

private:
    void open(const AppPresentation& presentation);
    void closeQuietly();
    void userDismissed();
    void resetUnshown(AppPresentation::ID id);

    AppSession* m_session;
    PresentationRouter* m_router;
    AppearanceSettings* m_appearance;
    QWidget* m_window;
    QPointer<QDialog> m_dialog;
    QPointer<HostedScreen> m_screen;
    std::optional<AppPresentation::ID> m_shownID;
};
