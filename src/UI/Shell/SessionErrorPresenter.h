#pragma once

#include "Core/OncePerTurn.h"
#include "UI/Shell/ConfirmationPresenter.h"
#include "UI/Shell/SessionErrorModel.h"

#include <QList>
#include <QObject>

#include <memory>

// Shows the session's errors, read from its model, as warning alerts, one at a time and in the order they
// arrived, never the same error twice in a row, and dismisses each through the model once its alert has been
// closed (the model keeps an error the session has moved on from). GUI thread.
class SessionErrorPresenter : public QObject
{
    Q_OBJECT

public:
    // Starts following the model at once; an error already reported is shown only after the message changes
    // again. Without a presenter the alerts are warning message boxes modal to the whole application, headed by
    // the title (or "Something Went Wrong"), with one "OK".
    explicit SessionErrorPresenter(std::unique_ptr<SessionErrorModel> model,
                                   std::shared_ptr<ConfirmationPresenter> alerts = {}, QObject* parent = nullptr);
    ~SessionErrorPresenter() override;

    // Queues the current error, if any, and shows the queued alerts unless that is already under way.
    void present();

private:
    // Opens the first queued alert; its dismissal clears the error and opens the next.
    void showNext();

    std::unique_ptr<SessionErrorModel> m_model;
    std::shared_ptr<ConfirmationPresenter> m_alerts;
    bool m_isPresenting = false;
    QList<SessionError> m_queue;
    // A burst of changes of the message is looked at once.
    OncePerTurn m_presentation;
};
