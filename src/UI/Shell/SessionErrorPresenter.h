#pragma once

#include "Core/OncePerTurn.h"
#include "UI/Shell/ConfirmationPresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AppSession;

// Shows the session's errors as warning alerts, one at a time and in the order they arrived, never the same
// error twice in a row, and clears the session's error once its alert has been dismissed, unless the session has
// moved on to another error meanwhile. GUI thread.
class SessionErrorPresenter : public QObject
{
    Q_OBJECT

public:
    // Starts watching the session's message at once; an error already set is shown only after the message
    // changes again. `session` must outlive the presenter. Without a presenter the alerts are warning message
    // boxes modal to the whole application, headed by the title (or "Something Went Wrong"), with one "OK".
    explicit SessionErrorPresenter(AppSession* session, std::shared_ptr<ConfirmationPresenter> alerts = {},
                                   QObject* parent = nullptr);
    ~SessionErrorPresenter() override;

    // Queues the session's current error, if any, and shows the queued alerts unless that is already under way.
    void present();

private:
    struct Entry
    {
        std::optional<QString> title;
        QString message;
        bool operator==(const Entry&) const = default;
    };

    // Opens the first queued alert; its dismissal clears the session's error and opens the next.
    void showNext();

    AppSession* m_session;
    std::shared_ptr<ConfirmationPresenter> m_alerts;
    bool m_isPresenting = false;
    QList<Entry> m_queue;
    // A burst of changes of the message is looked at once.
    OncePerTurn m_presentation;
};
