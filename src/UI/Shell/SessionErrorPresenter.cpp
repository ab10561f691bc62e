#include "UI/Shell/SessionErrorPresenter.h"

#include "Session/AppSession.h"
#include "UI/Shell/MessageBoxPresenter.h"

SessionErrorPresenter::SessionErrorPresenter(AppSession* session, std::shared_ptr<ConfirmationPresenter> alerts,
                                             QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_alerts(alerts ? std::move(alerts) : std::make_shared<MessageBoxPresenter>(nullptr))
    , m_presentation(this, [this] { present(); })
{
    // Shown from a later turn, by which time the session has set the title that goes with the message.
    connect(m_session, &AppSession::errorMessageChanged, this, [this] { m_presentation.request(); });
}

SessionErrorPresenter::~SessionErrorPresenter()
{
    if (m_isPresenting)
        m_alerts->withdraw();
}

void SessionErrorPresenter::present()
{
    if (const std::optional<QString>& message = m_session->errorMessage()) {
        const Entry entry{m_session->errorTitle(), *message};
        if (m_queue.isEmpty() || m_queue.last() != entry)
            m_queue.append(entry);
    }
    if (!m_isPresenting)
        showNext();
}

void SessionErrorPresenter::showNext()
{
    if (m_queue.isEmpty())
        return;
    const Entry entry = m_queue.takeFirst();
    m_isPresenting = true;
    const QPointer<SessionErrorPresenter> self(this);
    m_alerts->present(ConfirmationRequest{entry.title.value_or(tr("Something Went Wrong")), entry.message, {}, false},
                      [self, entry](bool) {
                          if (!self)
                              return;
                          self->m_isPresenting = false;
                          AppSession* session = self->m_session;
                          // Cleared only when the session still reports this very error.
                          if (session->errorMessage() == entry.message && session->errorTitle() == entry.title)
                              session->dismissError();
                          if (self)
                              self->showNext();
                      });
}
