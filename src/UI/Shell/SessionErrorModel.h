#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppSession;

// One error the session reports: its heading, when it has one, and its message.
struct SessionError
{
    std::optional<QString> title;
    QString message;

    bool operator==(const SessionError&) const = default;
};

// Between the session and its error alerts: the error the session reports now, and clearing it once its alert has
// been dismissed. `changed()` comes at once with each change of the message (a heading alone announces nothing).
// The read and the command are virtual, so that a test can stand a subclass in.
class SessionErrorModel : public QObject
{
    Q_OBJECT

public:
    // Without a session there is never an error.
    explicit SessionErrorModel(AppSession* session, QObject* parent = nullptr);

    virtual std::optional<SessionError> error() const;
    // Clears the session's error, only while it still reports this very error.
    virtual void dismiss(const SessionError& error);

signals:
    void changed();

private:
    QPointer<AppSession> m_session;
};
