/*
 * Turns changes of the session's error into a queue of alerts. A change requests present(), which
 * queues the current error; showNext() opens one alert, and its answer clears the error and opens
 * the next. m_isPresenting keeps a second alert from opening meanwhile.
 */
#include "UI/Shell/SessionErrorPresenter.h"

#include "UI/Shell/MessageBoxPresenter.h"

#include <QPointer>

SessionErrorPresenter::SessionErrorPresenter(std::unique_ptr<SessionErrorModel> model,
                                             std::shared_ptr<ConfirmationPresenter> alerts, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_alerts(alerts ? std::move(alerts) : std::make_shared<MessageBoxPresenter>(nullptr))
    , m_presentation(this, [this] { present(); })
{
    // Shown from a later turn, by which time the session has set the title that goes with the message.
    connect(m_model.get(), &SessionErrorModel::changed, this, [this] { m_presentation.request(); });
}

SessionErrorPresenter::~SessionErrorPresenter()
{
    // The alerts object may be shared, so it is told to withdraw only while this presenter has an
    // alert open.
    if (m_isPresenting)
        m_alerts->withdraw();
}

void SessionErrorPresenter::present()
{
    if (const std::optional<SessionError> error = m_model->error()) {
        if (m_queue.isEmpty() || m_queue.last() != *error)
            m_queue.append(*error);
    }
    if (!m_isPresenting)
        showNext();
}

void SessionErrorPresenter::showNext()
{
    if (m_queue.isEmpty())
        return;
    const SessionError error = m_queue.takeFirst();
    m_isPresenting = true;
    // The answer may arrive after the presenter is gone. It is tested again after dismiss(), whose
    // listeners could destroy it.
    const QPointer<SessionErrorPresenter> self(this);
    m_alerts->present(ConfirmationRequest{error.title.value_or(tr("Something Went Wrong")), error.message, {}, false},
                      [self, error](bool) {
                          if (!self)
                              return;
                          self->m_isPresenting = false;
                          self->m_model->dismiss(error);
                          if (self)
                              self->showNext();
                      });
}
