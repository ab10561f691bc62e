#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppSession;

// Shows the session's errors as warning alerts, one at a time and in the order they arrived, never the same
// error twice in a row, and clears the session's error once its alert has been dismissed, unless the session has
// moved on to another error meanwhile. GUI thread.
class SessionErrorPresenter : public QObject
{
    Q_OBJECT

public:
    // Shows one alert and returns once it has been dismissed.
    using PresentAlert = std::function<void(const std::optional<QString>& title, const QString& message)>;

    // Starts watching the session's message at once; an error already set is shown only after the message
    // changes again. `session` must outlive the presenter.
    explicit SessionErrorPresenter(AppSession* session, PresentAlert presentAlert = showAlert,
                                   QObject* parent = nullptr);

    // Queues the session's current error, if any, and shows the queued alerts unless that is already under way.
    void present();

private:
    struct Entry
    {
        std::optional<QString> title;
        QString message;
        bool operator==(const Entry&) const = default;
    };

    // A modal warning alert for the whole application with the title (or "Something Went Wrong") as heading,
    // the message below it and one "OK" button. Both texts are shown as plain text.
    static void showAlert(const std::optional<QString>& title, const QString& message);

    void watch();

    AppSession* m_session;
    PresentAlert m_presentAlert;
    bool m_isPresenting = false;
    QList<Entry> m_queue;
    // Armed: the next change of the message schedules one job; later changes before it runs add nothing.
    QMetaObject::Connection m_watch;
};
