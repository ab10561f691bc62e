#pragma once

#include "UI/Common/AccountFormModel.h"

#include <QObject>
#include <QString>

#include <optional>

class AppSession;

// Between the session and the sign-in screen: the session's values the form shows (the server address and user
// name, edited keystroke by keystroke, the busy flag, whether the server wants a two-factor code, the offer to
// restore the saved account again) and the commands it starts. `changed()` comes at once, not once per turn: a
// Sign In button left enabled for a turn after a sign-in began would take a second press. Every read and command
// is virtual, so that a test can show the screen over a stand-in; without a session the reads are empty and the
// commands do nothing.
class SignInModel : public AccountFormModel
{
    Q_OBJECT

public:
    explicit SignInModel(AppSession* session, QObject* parent = nullptr);

    virtual bool isAuthenticating() const;
    virtual bool needsTOTPPasscode() const;
    // Set while the saved account could not be restored because another window has it.
    virtual std::optional<QString> restoreRetryMessage() const;

    // Neither is awaited: the session shows its own outcome.
    virtual void signIn(const QString& password, const QString& totpPasscode);
    virtual void signInWithToken(const QString& apiToken);
    virtual void useLocalWorkspace();
    // The session refuses it while anything else is under way.
    virtual void retryRestore();
};
