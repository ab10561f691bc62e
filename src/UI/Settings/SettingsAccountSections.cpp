/*
 * Builds the account part of the settings: connection rows, signing out, and moving a device-only
 * workspace to a server. Signing out runs from confirm() through the message box to one of two
 * coroutines; the send-first one reports back through setSendingBeforeSignOut() and, if the
 * session is still signed in, stillWaiting(), which opens the confirmation again. These runs and
 * the dialogs can outlast the section that started them, so they reach it through QPointer and
 * check before use.
 */
#include "UI/Settings/SettingsAccountSections.h"

#include "Core/EnglishPlural.h"
#include "Session/AppSession.h"
#include "UI/Common/AlertLook.h"
#include "UI/ConnectServer/ConnectServerView.h"
#include "UI/Settings/SettingsPresentation.h"
#include "UI/Shell/SheetDialog.h"
#include "UI/Style/AppScaledSurface.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString apiText(const std::optional<APIVersion>& version)
{
    if (!version)
        return QStringLiteral("—");
    return *version == APIVersion::v1 ? QStringLiteral("V1") : QStringLiteral("V2");
}

// The send-first run outlives the dialog and the window; the flag is reset only if the section is still there.
QCoro::Task<void> sendThenSignOut(QPointer<AppSession> session, QPointer<SignOutSection> section)
{
    // The pointers are by-value parameters, so the coroutine keeps its own copies across the
    // co_await, during which either object may be destroyed; hence the second check after it.
    if (section)
        section->setSendingBeforeSignOut(true);
    // Stays false when the call below throws, so a failure ends like a run that left changes
    // unsent.
    bool signedOut = false;
    if (session) {
        try {
            signedOut = co_await session->signOutAfterDraining();
        } catch (...) {
            // The session reports its own failures.
        }
    }
    if (section) {
        // Cleared before stillWaiting(), since clearing hides the status label that stillWaiting()
        // fills and shows, and confirm() refuses to open while the flag is set.
        section->setSendingBeforeSignOut(false);
        if (!signedOut && session)
            section->stillWaiting();
    }
}

QCoro::Task<void> signOutNow(QPointer<AppSession> session)
{
    if (!session)
        co_return;
    try {
        co_await session->signOut();
    } catch (...) {
    }
}

} // namespace

ServerConnectionSection::ServerConnectionSection(SettingsPresentation* presentation, QWidget* parent)
    : SettingsSection(tr("Connection"), parent)
    , m_presentation(presentation)
{
    setObjectName(QStringLiteral("settings.section.connection"));
    m_server = addTextRow(tr("Server"));
    m_api = addTextRow(tr("API"));
    m_version = addTextRow(tr("Vikunja Version"));
    m_username = addTextRow(tr("Signed in as"));
    m_tokenMethod = addTextRow(tr("Signed in with"));
    m_tokenMethod->setText(tr("API Token"));
    m_status = addTextRow(tr("Status"));
    m_status->setText(tr("Offline"));
    m_waiting = addTextRow(tr("Waiting to Sync"));

    connect(presentation, &SettingsPresentation::connectionChanged, this, &ServerConnectionSection::refresh);
    refresh();
}

void ServerConnectionSection::refresh()
{
    if (!m_presentation)
        return;
    const SettingsConnection connection = m_presentation->connection();
    m_server->setText(connection.serverAddress);
    m_api->setText(apiText(connection.apiVersion));
    row(tr("Vikunja Version"))->setVisible(connection.serverVersion.has_value());
    if (connection.serverVersion)
        m_version->setText(*connection.serverVersion);
    const bool password = connection.authMethod == AuthMethod::password;
    row(tr("Signed in as"))->setVisible(password);
    m_username->setText(password ? connection.username : QString());
    // Exactly one of the two sign-in rows shows: the username for a password, the fixed API Token
    // text otherwise.
    row(tr("Signed in with"))->setVisible(!password);
    row(tr("Status"))->setVisible(connection.isOffline);
    const qsizetype waiting = connection.waitingToSync;
    row(tr("Waiting to Sync"))->setVisible(waiting > 0);
    m_waiting->setText(countedPhrase(waiting, tr("task")));
    setFooter(connection.isOffline ? tr("Kovra can’t reach the server. Changes you make are saved here and sent when "
                                        "it can.")
                                   : QString());
}

SignOutSection::SignOutSection(AppSession* session, QWidget* parent)
    : SettingsSection(QString(), parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("settings.section.signOut"));
    m_signOut = new QPushButton(tr("Sign Out"));
    m_signOut->setObjectName(QStringLiteral("settings.signOut"));
    // Destructive: drawn in the desktop's warning colour for text.
    QPalette palette = m_signOut->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xc0, 0x1c, 0x28));
    m_signOut->setPalette(palette);
    addControl(m_signOut, Qt::AlignLeft);
    m_status = plainTextLabel();
    m_status->setObjectName(QStringLiteral("settings.signOut.status"));
    m_status->hide();
    addControl(m_status, Qt::AlignLeft);
    setFooter(tr("The token is stored in the system keyring. Your password is never saved."));
    connect(m_signOut, &QPushButton::clicked, this, &SignOutSection::confirm);
}

SignOutSection::~SignOutSection()
{
    // The box belongs to the window, so without this it would stay open after the section is gone,
    // with its buttons no longer handled.
    if (m_confirmation)
        m_confirmation->deleteLater();
}

QString SignOutSection::confirmationTitle(qsizetype pendingTaskCount)
{
    if (pendingTaskCount == 0)
        return tr("Sign out of Kovra?");
    // The pronoun agrees with the count and fills both %2 places; the two-argument arg() replaces
    // all markers in one pass.
    const QString pronoun = countedPronoun(pendingTaskCount);
    return tr("This device has %1. Signing out now will lose %2 unless you send %2 first.")
        .arg(countedPhrase(pendingTaskCount, tr("unsent change")), pronoun);
}

void SignOutSection::setSendingBeforeSignOut(bool sending)
{
    m_isSendingBeforeSignOut = sending;
    // The button is disabled during the run, and confirm() checks the flag as well, which covers
    // calls that do not come from the button.
    m_signOut->setEnabled(!sending);
    if (sending) {
        m_status->setText(tr("Sending your changes…"));
        m_status->show();
    } else {
        m_status->hide();
    }
}

void SignOutSection::stillWaiting()
{
    const qsizetype unsent = m_session ? m_session->pendingSyncTaskIDs().size() : 0;
    m_status->setText(tr("Still signed in: %1 waiting to sync.").arg(countedPhrase(unsent, tr("task"))));
    m_status->show();
    // The choice again, with what still waits, once the confirmation that started this has closed.
    QTimer::singleShot(0, this, &SignOutSection::confirm);
}

void SignOutSection::confirm()
{
    // At most one confirmation is open at a time. m_confirmation clears itself when the closed box
    // is deleted, which lets the next call through.
    if (!m_session || m_confirmation || m_isSendingBeforeSignOut)
        return;
    auto* box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    AlertLook::apply(box, AlertLook::Kind::question, confirmationTitle(0));
    QPushButton* sendFirst = box->addButton(tr("Try Sending, Then Sign Out"), QMessageBox::AcceptRole);
    sendFirst->setObjectName(QStringLiteral("settings.signOut.sendFirst"));
    QPushButton* signOut = box->addButton(tr("Sign Out"), QMessageBox::DestructiveRole);
    signOut->setObjectName(QStringLiteral("settings.signOut.confirm"));
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("settings.signOut.cancel"));
    // Without a default the first button takes the focus and Return would sign out.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    const QPointer<AppSession> session = m_session;
    // The warning and the send-first choice follow the queue while the dialog is open.
    const auto follow = [box, sendFirst, session] {
        const qsizetype unsent = session ? session->pendingSyncTaskIDs().size() : 0;
        AlertLook::setHeading(box, confirmationTitle(unsent));
        sendFirst->setVisible(unsent > 0);
    };
    // Run once by hand, because the signal below reports only later changes. With 0 unsent the
    // send-first button is hidden and the plain question shows; with 2 the heading warns of them
    // and the button appears.
    follow();
    // The box is the context object, so the connection ends with it and the captured box and
    // button pointers are not used afterwards.
    connect(session, &AppSession::pendingSyncTaskIDsChanged, box, follow);

    const QPointer<SignOutSection> self(this);
    // Cancel matches neither branch and so changes nothing. The returned tasks are not kept; the
    // runs carry on after the box closes.
    connect(box, &QMessageBox::buttonClicked, this, [self, session, sendFirst, signOut](QAbstractButton* clicked) {
        if (clicked == sendFirst)
            sendThenSignOut(session, self);
        else if (clicked == signOut)
            signOutNow(session);
    });
    m_confirmation = box;
    // open() returns at once instead of blocking, so the answer comes through buttonClicked.
    box->open();
}

LocalWorkspaceSection::LocalWorkspaceSection(const AppContext& context, QWidget* parent)
    : SettingsSection(tr("Workspace"), parent)
    , m_context(context)
    , m_session(context.session)
{
    setObjectName(QStringLiteral("settings.section.workspace"));
    addTextRow(tr("Workspace"))->setText(tr("On This Device"));
    m_connect = new QPushButton(tr("Connect a Server…"));
    m_connect->setObjectName(QStringLiteral("settings.connectServer"));
    connect(m_connect, &QPushButton::clicked, this, &LocalWorkspaceSection::presentConnectSheet);
    addControl(m_connect, Qt::AlignLeft);
    setFooter(tr("Your tasks are stored on this device only. Connecting a Vikunja server moves them there once, so "
                 "they sync across your devices."));
}

void LocalWorkspaceSection::presentConnectSheet()
{
    // One sheet at a time; the finished handler clears the pointer so the button works again.
    if (m_connectSheet || !m_session)
        return;
    auto* screen = new ConnectServerView(m_context);
    // Owned by the window, not the section: a successful move rebuilds the section while the sheet still finishes.
    auto* dialog = new SheetDialog(screen, window());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(screen->windowTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_context.appearance ? static_cast<QWidget*>(new AppScaledSurface(m_context.appearance, screen))
                                           : screen);
    // Takes the larger of minimum and hint in each direction: a 400×300 minimum and a 360×500 hint
    // give 400×500.
    dialog->resize(screen->minimumSize().expandedTo(screen->sizeHint()));
    const QPointer<SheetDialog> guard(dialog);
    // Dismissing goes through done(), which emits finished, so the handler below also does the
    // clean-up for this way of closing.
    connect(screen, &HostedScreen::dismissRequested, dialog, [guard] {
        if (guard)
            guard->done(QDialog::Accepted);
    });
    // However it ends, the dialog goes with it and the flag is clear.
    const QPointer<LocalWorkspaceSection> self(this);
    // The dialog is the context here, so clean-up still runs if the section is gone by then; self
    // only guards the reset of its pointer.
    connect(dialog, &QDialog::finished, dialog, [guard, self] {
        if (self)
            self->m_connectSheet = nullptr;
        if (guard) {
            guard->hide();
            // Deferred, since the dialog is still emitting finished at this point.
            guard->deleteLater();
        }
    });
    m_connectSheet = dialog;
    dialog->open();
}
