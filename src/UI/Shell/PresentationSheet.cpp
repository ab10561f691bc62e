/*
 * Keeps one window-modal dialog in step with the session's presentation. The session's signal
 * drives sync(), which opens, keeps, replaces or closes the dialog; the dialog and its screen
 * report back through userDismissed(). Both paths go through closeQuietly(), which drops the
 * dialog without telling the session, so each caller decides what the session hears.
 */
#include "UI/Shell/PresentationSheet.h"

#include "Session/AppSession.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Shell/PresentationRouter.h"

#include <QPointer>
#include <QTimer>

PresentationSheet::PresentationSheet(AppSession* session, PresentationRouter* router, AppearanceSettings* appearance,
                                     QWidget* window)
    : QObject(window)
    , m_session(session)
    , m_router(router)
    , m_appearance(appearance)
    , m_window(window)
{
    connect(m_session, &AppSession::presentationChanged, this, &PresentationSheet::sync);
}

PresentationSheet::~PresentationSheet()
{
    closeQuietly();
}

void PresentationSheet::sync()
{
    // With A shown, a new value with A's ID changes nothing, B closes A and opens B, and none just
    // closes A.
    const std::optional<AppPresentation>& presentation = m_session->presentation();
    if (!presentation) {
        if (!m_dialog)
            return;
        closeQuietly();
        m_session->presentationDidDismiss();
        return;
    }
    if (m_dialog && m_shownID == presentation->id())
        return;
    if (m_dialog) {
        // Replaced: the old dialog must not write `presentation`, or it would cancel the new value.
        closeQuietly();
        m_session->presentationDidDismiss();
    }
    open(*presentation);
}

void PresentationSheet::open(const AppPresentation& presentation)
{
    // Copied because the timer below fires after this call has returned.
    const AppPresentation::ID id = presentation.id();
    HostedScreen* screen = m_router ? m_router->makeScreen(presentation) : nullptr;
    if (!screen) {
        // Nothing may stay disabled behind a sheet that never opened.
        QTimer::singleShot(0, this, [this, id] { resetUnshown(id); });
        return;
    }
    auto* dialog = new SheetDialog(screen, m_appearance, m_window->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->place(m_window->window());
    m_dialog = dialog;
    m_screen = screen;
    m_shownID = id;
    // closeQuietly() cuts the dialog's connections but not the screen's, so a late request from a
    // replaced screen is stopped by this comparison.
    connect(screen, &HostedScreen::dismissRequested, this, [this, dialog] {
        if (m_dialog == dialog)
            userDismissed();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_dialog == dialog)
            userDismissed();
    });
    dialog->open();
}

void PresentationSheet::closeQuietly()
{
    // The members are cleared first, so that code reached from hide() finds no sheet. Deletion
    // waits because this can run inside the dialog's own signal.
    QDialog* dialog = m_dialog;
    m_dialog = nullptr;
    m_screen = nullptr;
    m_shownID.reset();
    if (!dialog)
        return;
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    dialog->deleteLater();
}

void PresentationSheet::userDismissed()
{
    // With m_dialog already null, a sync() set off by dismissPresentation() returns early and the
    // dismissal is reported once.
    closeQuietly();
    // `presentation` is none before anyone hears of the dismissal.
    m_session->dismissPresentation();
    m_session->presentationDidDismiss();
}

void PresentationSheet::resetUnshown(AppPresentation::ID id)
{
    const std::optional<AppPresentation>& presentation = m_session->presentation();
    // By now the session may have moved on; only the value that failed to open is reset.
    if (!presentation || presentation->id() != id || m_dialog)
        return;
    m_session->dismissPresentation();
    m_session->presentationDidDismiss();
}
