#pragma once

#include "Model/ServerModels.h"
#include "UI/SignIn/SignInModel.h"

#include <QString>
#include <QWidget>

#include <memory>

class BusyIndicator;
class QButtonGroup;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The whole window while the session is signed out: sign in to a server with a password (and a two-factor code
// when the server asks for one) or an API token, or work without a server. The server address and user name are
// the session's own values, edited keystroke by keystroke; the password, code and token live only in this screen,
// which the window builds afresh for every sign-in. The screen checks only that what it needs is filled and hands
// everything on exactly as typed; the session trims, checks and reports. When the saved account could not be
// restored because another window has it, the screen says so and offers to try again. It reads its model only.
class LoginView : public QWidget
{
    Q_OBJECT

public:
    explicit LoginView(std::unique_ptr<SignInModel> model, QWidget* parent = nullptr);
    ~LoginView() override;

    // The example address shown in an empty server field.
    static inline const QString serverPlaceholder = QStringLiteral("https://vikunja.example.com");

    // What the submit rule reads.
    struct Form
    {
        bool isAuthenticating = false;
        QString serverAddress;
        QString username;
        AuthMethod method = AuthMethod::password;
        QString password;
        QString apiToken;
    };
    // Not while signing in; the address filled; with a password, the user name filled and a password of any kind
    // (never trimmed); with a token, the token filled. The two-factor code is never required.
    static bool canSubmit(const Form& form);

    AuthMethod method() const { return m_method; }
    bool canSubmit() const;
    // Starts the sign-in with the chosen method when the rule allows it; nothing waits for it here.
    void submit();
    void useLocalWorkspace();
    // Restores the saved account again, when the session offers that.
    void retryRestore();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setMethod(AuthMethod method);
    void followModel();
    void updateState();
    void applyMetrics();
    Form form() const;

    std::unique_ptr<SignInModel> m_model;
    AuthMethod m_method = AuthMethod::password;

    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QVBoxLayout* m_brandLayout = nullptr;
    QVBoxLayout* m_localLayout = nullptr;
    QLabel* m_symbol = nullptr;
    QFormLayout* m_formLayout = nullptr;
    QLineEdit* m_server = nullptr;
    QButtonGroup* m_methods = nullptr;
    QWidget* m_methodPicker = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_totp = nullptr;
    QLineEdit* m_apiToken = nullptr;
    QLabel* m_tokenHelp = nullptr;
    QPushButton* m_signIn = nullptr;
    BusyIndicator* m_spinner = nullptr;
    QPushButton* m_useLocal = nullptr;
    QWidget* m_retry = nullptr;
    QLabel* m_retryMessage = nullptr;
    QPushButton* m_retryButton = nullptr;
};
