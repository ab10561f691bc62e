#include "UI/Shell/SessionErrorPresenter.h"

#include "Session/AppSession.h"
#include "UI/Common/AlertLook.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

SessionErrorPresenter::SessionErrorPresenter(AppSession* session, PresentAlert presentAlert, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_presentAlert(std::move(presentAlert))
{
    watch();
}

void SessionErrorPresenter::watch()
{
    // One-shot: fires at the first change after it was armed and schedules one job for a later turn, by which
    // time the session has set the title that goes with the message.
    m_watch = connect(
        m_session, &AppSession::errorMessageChanged, this,
        [this] {
            disconnect(m_watch);
            QTimer::singleShot(0, this, [this] {
                watch();
                present();
            });
        },
        Qt::DirectConnection);
}

void SessionErrorPresenter::present()
{
    if (const std::optional<QString>& message = m_session->errorMessage()) {
        const Entry entry{m_session->errorTitle(), *message};
        if (m_queue.isEmpty() || m_queue.last() != entry)
            m_queue.append(entry);
    }
    if (m_isPresenting)
        return;
    const QPointer<SessionErrorPresenter> self(this);
    m_isPresenting = true;
    while (!m_queue.isEmpty()) {
        const Entry entry = m_queue.takeFirst();
        m_presentAlert(entry.title, entry.message);
        if (!self)
            return;
        // Cleared only when the session still reports this very error.
        if (m_session->errorMessage() == entry.message && m_session->errorTitle() == entry.title) {
            m_session->setErrorMessage(std::nullopt);
            m_session->setErrorTitle(std::nullopt);
        }
    }
    m_isPresenting = false;
}

void SessionErrorPresenter::showAlert(const std::optional<QString>& title, const QString& message)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::ApplicationModal);
    // The message is the server's or the session's text: never rendered as markup.
    AlertLook::apply(&box, AlertLook::Kind::warning, title.value_or(tr("Something Went Wrong")), message);
    box.exec();
}
