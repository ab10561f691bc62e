#pragma once

#include "Core/CancellationToken.h"
#include "Migration/WorkspaceMigration.h"
#include "Model/ServerModels.h"
#include "UI/ConnectServer/ConnectServerModel.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/HostedScreen.h"

#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The sheet that moves a local workspace to a server: the address and a password (with a two-factor code) or an
// API token, then a connecting page and the copy's progress, chosen from the session's state. It checks only that
// what it needs is filled and hands every value on as typed. "Cancel" stops a connect that has not begun copying;
// once the copy runs nothing stops it and the sheet cannot be dismissed. It reads its model only; `context` gives
// the zoom.
class ConnectServerView : public HostedScreen
{
    Q_OBJECT

public:
    enum class Page { form, connecting, progress };

    ConnectServerView(const AppContext& context, std::unique_ptr<ConnectServerModel> model, QWidget* parent = nullptr);
    // Stops a connect that is still running, as "Cancel" does (no-op during the copy, which the session sees through).
    ~ConnectServerView() override;

    // The copy's progress, else connecting, else the form.
    static Page pageFor(bool hasMigration, bool isConnectingServer);
    // completed ÷ total, capped at 1; 0 for a total below 1.
    static double fraction(const MigrationProgress& progress);
    // "N of M".
    static QString counterText(const MigrationProgress& progress);

    Page page() const;
    AuthMethod method() const { return m_method; }
    bool canSubmit() const;
    // Starts the connect when the rule allows it.
    void connectServer();
    // Stops a connect before the copy and dismisses at once; refused during the copy.
    void cancel();

    QStackedWidget* pages() const { return m_pages; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* connectButton() const { return m_connect; }
    QLineEdit* serverField() const { return m_server; }
    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* totpField() const { return m_totp; }
    QLineEdit* apiTokenField() const { return m_apiToken; }
    QButtonGroup* methodPicker() const { return m_methods; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* stageLabel() const { return m_stage; }
    QLabel* counterLabel() const { return m_counter; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeForm();
    QWidget* makeConnecting();
    QWidget* makeProgress();
    void setMethod(AuthMethod method);
    void followModel();
    void updateState();
    void applyMinimumSize();

    AppContext m_context;
    std::unique_ptr<ConnectServerModel> m_model;
    AuthMethod m_method = AuthMethod::password;
    // The running connect's stop, shared with nothing: only this sheet cancels it.
    std::shared_ptr<CancellationSource> m_connectStop;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_connectingPage = nullptr;
    QWidget* m_progressPage = nullptr;
    QLineEdit* m_server = nullptr;
    QButtonGroup* m_methods = nullptr;
    QWidget* m_usernameRow = nullptr;
    QWidget* m_passwordRow = nullptr;
    QWidget* m_totpRow = nullptr;
    QWidget* m_apiTokenRow = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_totp = nullptr;
    QLineEdit* m_apiToken = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_connect = nullptr;
};
