// The sign-in screen over a small stand-in model and no session: combinations of the model's flags that a real
// sign-in passes through only for a moment (busy while the server wants a code and the saved account is offered
// again), and every command reaching the model with the values as typed. Pictures go to pictures/ beside the test.
#include "../StubAccountForm.h"
#include "../UITesting.h"
#include "LoginViewTesting.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/SignIn/LoginView.h"
#include "UI/SignIn/SignInModel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Holds the values the screen reads and records what the screen asks; an edited field is taken over at once and
// announced, as the session does.
class StubSignInModel : public StubAccountForm<SignInModel>
{
public:
    StubSignInModel()
        : StubAccountForm(nullptr)
    {}

    bool isAuthenticating() const override { return busy; }
    bool needsTOTPPasscode() const override { return wantsCode; }
    std::optional<QString> restoreRetryMessage() const override { return retry; }

    void signIn(const QString& password, const QString& code) override
    {
        calls.append(QStringLiteral("password[%1] code[%2]").arg(password, code));
    }
    void signInWithToken(const QString& token) override { calls.append(QStringLiteral("token[%1]").arg(token)); }
    void useLocalWorkspace() override { calls.append(QStringLiteral("local")); }
    void retryRestore() override { calls.append(QStringLiteral("retry")); }

    bool busy = false;
    bool wantsCode = false;
    std::optional<QString> retry;
    QStringList calls;
};

struct Screen : LoginViewProbe
{
    StubSignInModel* model = nullptr;

    Screen()
    {
        auto stub = std::make_unique<StubSignInModel>();
        model = stub.get();
        view = std::make_unique<LoginView>(std::move(stub));
        view->resize(640, 760);
        view->show();
    }

    bool spinning() const { return signIn()->findChild<BusyIndicator*>()->isVisibleTo(view.get()); }
};

} // namespace

class TestSignInStubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A filled form over each state of the model.
    void followsTheModelsState_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("wantsCode");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("codeShown");
        QTest::addColumn<bool>("canSignIn");
        QTest::newRow("idle") << false << false << false << false << false << true;
        QTest::newRow("code wanted") << false << true << false << false << true << true;
        QTest::newRow("code wanted, token chosen") << false << true << false << true << false << true;
        QTest::newRow("offered again") << false << false << true << false << false << true;
        QTest::newRow("busy") << true << false << false << false << false << false;
        QTest::newRow("busy, code wanted, offered again") << true << true << true << false << true << false;
        QTest::newRow("busy with a token, offered again") << true << false << true << true << false << false;
    }
    void followsTheModelsState()
    {
        QFETCH(bool, busy);
        QFETCH(bool, wantsCode);
        QFETCH(bool, offered);
        QFETCH(bool, token);
        QFETCH(bool, codeShown);
        QFETCH(bool, canSignIn);
        Screen screen;
        screen.type("login.server", QStringLiteral("https://tasks.example.com"));
        screen.type("login.username", QStringLiteral("ada"));
        screen.type("login.password", QStringLiteral("secret"));
        screen.type("login.apiToken", QStringLiteral("tk_abc"));
        if (token)
            screen.choose("login.method.apiToken");

        const QString inUse = QStringLiteral("This account is open in another Kovra window.");
        screen.model->busy = busy;
        screen.model->wantsCode = wantsCode;
        if (offered)
            screen.model->retry = inUse;
        emit screen.model->changed();

        QCOMPARE(screen.shown("login.totp"), codeShown);
        QCOMPARE(screen.shown("login.username"), !token);
        QCOMPARE(screen.shown("login.apiToken"), token);
        QCOMPARE(screen.signIn()->isEnabled(), canSignIn);
        QCOMPARE(screen.view->canSubmit(), canSignIn);
        QCOMPARE(screen.spinning(), busy);
        QCOMPARE(screen.signIn()->text(), busy ? QString() : QStringLiteral("Sign In"));
        QCOMPARE(screen.useLocal()->isEnabled(), !busy);
        QCOMPARE(screen.shown("login.retry"), offered);
        QCOMPARE(screen.get<QLabel>("login.retryMessage")->text(), offered ? inUse : QString());
        QCOMPARE(screen.get<QPushButton>("login.retryRestore")->isEnabled(), !busy);
        // The fields and the picker take input all the while.
        QVERIFY(screen.get("login.password")->isEnabled());
        QVERIFY(screen.get<QPushButton>("login.method.apiToken")->isEnabled());
        if (busy && wantsCode && offered)
            UITesting::savePicture(screen.view.get(), QStringLiteral("login-stub-busy-code-retry"));

        // Back to idle: the button's title returns and the offer goes.
        screen.model->busy = false;
        screen.model->retry.reset();
        emit screen.model->changed();
        QVERIFY(!screen.spinning());
        QCOMPARE(screen.signIn()->text(), QStringLiteral("Sign In"));
        QVERIFY(screen.signIn()->isEnabled());
        QVERIFY(!screen.shown("login.retry"));
    }

    // What the screen hands the model, exactly as typed, and what it holds back.
    void commandsReachTheModelAsTyped()
    {
        Screen screen;
        QLineEdit* server = screen.get("login.server");
        screen.type("login.server", QStringLiteral(" a "));
        QCOMPARE(screen.model->address, QStringLiteral(" a "));
        screen.type("login.username", QStringLiteral("Ada "));
        QCOMPARE(screen.model->user, QStringLiteral("Ada "));

        // The model's own change shows without moving the cursor.
        server->setCursorPosition(1);
        screen.model->address = QStringLiteral("https://other.example.com");
        emit screen.model->changed();
        QCOMPARE(server->text(), QStringLiteral("https://other.example.com"));
        QCOMPARE(server->cursorPosition(), 1);

        // Return in any field starts the sign-in while the rule allows it; the hidden code goes along.
        QTest::keyClick(screen.get("login.password"), Qt::Key_Return);
        QVERIFY(screen.model->calls.isEmpty());
        screen.type("login.password", QStringLiteral(" "));
        screen.get("login.totp")->setText(QStringLiteral("42"));
        QTest::keyClick(screen.get("login.username"), Qt::Key_Return);
        QCOMPARE(screen.model->calls, QStringList{"password[ ] code[42]"});

        screen.choose("login.method.apiToken");
        screen.type("login.apiToken", QStringLiteral("  tk_x  "));
        QTest::mouseClick(screen.signIn(), Qt::LeftButton);
        QTest::mouseClick(screen.useLocal(), Qt::LeftButton);
        screen.model->retry = QStringLiteral("Open elsewhere.");
        emit screen.model->changed();
        QTest::mouseClick(screen.get<QPushButton>("login.retryRestore"), Qt::LeftButton);
        QCOMPARE(screen.model->calls, (QStringList{"password[ ] code[42]", "token[  tk_x  ]", "local", "retry"}));

        // Busy: neither the sign-in nor the local workspace starts, whatever is pressed.
        screen.model->calls.clear();
        screen.model->busy = true;
        emit screen.model->changed();
        QTest::keyClick(screen.get("login.apiToken"), Qt::Key_Return);
        screen.view->submit();
        screen.view->useLocalWorkspace();
        QVERIFY(screen.model->calls.isEmpty());
    }
};

QTEST_MAIN(TestSignInStubModel)
#include "tst_signinstubmodel.moc"
