#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class AppSession;

// What the sign-in screen and the connect-a-server sheet share: the server address and user name the session keeps
// for the form, edited keystroke by keystroke. `changed()` comes at once, not once per turn: a button left enabled
// for a turn after its work began would take a second press. The reads and commands are virtual, so that a test can
// show a form over a stand-in; without a session the reads are empty and the commands do nothing.
class AccountFormModel : public QObject
{
    Q_OBJECT

public:
    virtual QString serverAddress() const;
    virtual QString username() const;

    virtual void enterServerAddress(const QString& address);
    virtual void enterUsername(const QString& username);

signals:
    // Any of the reads may have changed.
    void changed();

protected:
    explicit AccountFormModel(AppSession* session, QObject* parent = nullptr);

    AppSession* session() const;

private:
    QPointer<AppSession> m_session;
};
