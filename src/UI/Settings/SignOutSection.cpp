/*
 * Asks before signing out, then runs the chosen way as a coroutine, so the interface keeps
 * responding. confirm opens a box that follows the session's queue while it is open, and its click
 * handler starts sendThenSignOut or signOutNow. When sending ends without a sign-out, stillWaiting
 * reports what is left and schedules confirm again. The coroutines take guarded pointers by value,
 * because the session or the section may be destroyed while they are suspended.
 */
#include "UI/Settings/SignOutSection.h"

#include "Core/EnglishPlural.h"
#include "Session/AppSession.h"
#include "UI/Common/AlertLook.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The send-first run outlives the dialog and the window; the flag is reset only if the section is still there.
QCoro::Task<void> sendThenSignOut(QPointer<AppSession> session, QPointer<SignOutSection> section)
{
    if (section)
        section->setSendingBeforeSignOut(true);
    // Stays false when the session is gone or the call throws, so both count as not signed out.
    bool signedOut = false;
    if (session) {
        try {
            signedOut = co_await session->signOutAfterDraining();
        } catch (...) {
            // The session reports its own failures.
        }
    }
    if (section) {
        // Must come before stillWaiting(): ending the sending state hides the status label, which
        // would wipe out the message stillWaiting() shows.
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
    // The box is a child of the window, not of this section, so it would otherwise stay open after
    // the section is gone.
    if (m_confirmation)
        m_confirmation->deleteLater();
}

QString SignOutSection::confirmationTitle(qsizetype pendingTaskCount)
{
    if (pendingTaskCount == 0)
        return tr("Sign out of Kovra?");
    const QString pronoun = countedPronoun(pendingTaskCount);
    // Both values go through one arg() call, which fills %2 in both places and does not scan the
    // inserted text for markers.
    return tr("This device has %1. Signing out now will lose %2 unless you send %2 first.")
        .arg(countedPhrase(pendingTaskCount, tr("unsent change")), pronoun);
}

void SignOutSection::setSendingBeforeSignOut(bool sending)
{
    m_isSendingBeforeSignOut = sending;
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
    // One box at a time, and none during a send-first run, so a second sign-out cannot be started
    // from here meanwhile.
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
    // Escape or closing the box counts as Cancel, which the click handler matches to neither
    // action, so nothing happens.
    box->setEscapeButton(cancel);

    const QPointer<AppSession> session = m_session;
    // The warning and the send-first choice follow the queue while the dialog is open.
    const auto follow = [box, sendFirst, session] {
        // With 2 tasks waiting, the heading warns and the send-first button shows. If the queue
        // empties while the box is open, the heading returns to the plain question and the button
        // disappears.
        const qsizetype unsent = session ? session->pendingSyncTaskIDs().size() : 0;
        AlertLook::setHeading(box, confirmationTitle(unsent));
        sendFirst->setVisible(unsent > 0);
    };
    follow();
    // The box is the context object, so the connection ends with it and the captured raw pointers
    // are not used after their widgets are gone.
    connect(session, &AppSession::pendingSyncTaskIDsChanged, box, follow);

    const QPointer<SignOutSection> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, session, sendFirst, signOut](QAbstractButton* clicked) {
        // The returned task is dropped on purpose: a QCoro task starts running when called and
        // carries on without its handle.
        if (clicked == sendFirst)
            sendThenSignOut(session, self);
        else if (clicked == signOut)
            signOutNow(session);
    });
    m_confirmation = box;
    // open() returns at once instead of running a nested event loop; the answer arrives later
    // through buttonClicked.
    box->open();
}
