// The sign-in screen over the real session, the loopback Vikunja and a local workspace in a temporary folder: the
// submit rule, values reaching the session exactly as typed, the busy state, the two-factor field, switching the
// method, and the local-workspace road with its failure.
#include "LoginViewTesting.h"
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "../UITesting.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/SignIn/LoginView.h"

#include <QFile>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Inheriting from the probe puts the view in the base class, and base members are destroyed after
// the derived ones. Left alone, the fixture and its session would therefore go first, which is why
// the destructor resets the view by hand.
struct Screen : LoginViewProbe
{
    SignInFixture fixture;

    explicit Screen(int generation = 2)
        : fixture(generation)
    {
        // Set before the view exists, so the view is built over a session that is already signed
        // out. Tests of a refused sign-in expect to find this same phase again afterwards.
        SessionTesting::of(fixture.session).setPhase(SessionPhase::signedOut);
        view = std::make_unique<LoginView>(std::make_unique<SignInModel>(fixture.session.get()));
        view->resize(640, 720);
        // The window has to be shown: the busy checks use isVisible(), which is false for a child
        // of a hidden window.
        view->show();
    }
    // The screen goes before the session it shows.
    ~Screen() { view.reset(); }

    // Types real key presses into the three fields, so each value travels through the view into
    // the session. Key presses add to what a field already holds; call this once, on empty fields.
    void fillPassword(const QString& password = QStringLiteral("secret")) const
    {
        type("login.server", fixture.address());
        type("login.username", QStringLiteral("ada"));
        type("login.password", password);
    }
    // Parses the body of the newest login request the fixture's server recorded. last() needs a
    // non-empty list, so call this only after a request has arrived. A key absent from the body
    // reads as an empty string through value().toString().
    QJsonObject lastLogin() const { return QJsonDocument::fromJson(fixture.vikunja->logins.last()).object(); }
    // Runs the event loop until the session's flag falls. A timeout returns from this helper only,
    // so the calling test goes on to its next check. It also relies on the flag being raised
    // before the call; otherwise it would end before the sign-in began.
    void waitUntilIdle() const { QTRY_VERIFY(!fixture.session->isAuthenticating()); }
};

} // namespace

// Each test that needs a screen builds its own, with its own fixture, so typed values and recorded
// logins do not carry over from one test to the next.
class TestLoginView : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale, so that locale-dependent text does not vary with the settings of
    // the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Every row gives the whole input of the rule; "secret" is the password or the token,
    // depending on the "token" column.
    void submitRule_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("allowed");
        const QString server = QStringLiteral("https://tasks.example.com");
        // The base case, which is allowed. The password rows after it change one input each, so a
        // failing row points to the condition that broke.
        QTest::newRow("password") << false << server << "ada" << false << "secret" << true;
        QTest::newRow("busy") << true << server << "ada" << false << "secret" << false;
        // Whitespace alone counts as no server, tabs and line breaks included; the user name is
        // judged in the same way in the next row.
        QTest::newRow("server of spaces") << false << " \t\n"
                                          << "ada" << false << "secret" << false;
        QTest::newRow("user of spaces") << false << server << "  " << false << "secret" << false;
        // The password is not trimmed: one space is enough to submit, while the empty string in
        // the next row is not.
        QTest::newRow("password of one space") << false << server << "ada" << false << " " << true;
        QTest::newRow("no password") << false << server << "ada" << false << "" << false;
        // With a token the empty user name does not matter, and spaces around the token do not
        // block it.
        QTest::newRow("token") << false << server << "" << true << " tk_abc " << true;
        // Unlike a password, a token made of spaces counts as empty, even with a user name
        // present.
        QTest::newRow("token of spaces") << false << server << "ada" << true << "  " << false;
    }
    // canSubmit() is called on a plain Form, so the rule is tested without a view, a session or a
    // server.
    void submitRule()
    {
        QFETCH(bool, busy);
        QFETCH(QString, server);
        QFETCH(QString, username);
        QFETCH(bool, token);
        QFETCH(QString, secret);
        QFETCH(bool, allowed);
        // The secret is put only into the field of the chosen method and the other one keeps its
        // default. An allowed row thus shows that the unused method's field is not required.
        LoginView::Form form;
        form.isAuthenticating = busy;
        form.serverAddress = server;
        form.username = username;
        form.method = token ? AuthMethod::apiToken : AuthMethod::password;
        (token ? form.apiToken : form.password) = secret;
        QCOMPARE(LoginView::canSubmit(form), allowed);
    }

    void fieldsWriteTheSessionAndFollowIt()
    {
        Screen screen;
        AppSession& session = *screen.fixture.session;
        screen.type("login.server", QStringLiteral(" tasks.example.com "));
        // The surrounding spaces must survive: the field passes on the raw text and does not trim
        // it while the user is typing.
        QCOMPARE(session.serverAddress(), QStringLiteral(" tasks.example.com "));
        screen.type("login.username", QStringLiteral("Ada "));
        QCOMPARE(session.username(), QStringLiteral("Ada "));

        // A change made elsewhere shows without moving the cursor.
        QLineEdit* server = screen.get("login.server");
        // Position 3 lies inside both the old text (19 characters) and the new one (25). A plain
        // QLineEdit::setText() would move the cursor to the end, 25, so finding 3 afterwards shows
        // that the view put it back.
        server->setCursorPosition(3);
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://other.example.com"));
        QCOMPARE(server->text(), QStringLiteral("https://other.example.com"));
        QCOMPARE(server->cursorPosition(), 3);

        // Secrets are echoed as dots and kept from predictive input; the code is plain.
        QCOMPARE(screen.get("login.password")->echoMode(), QLineEdit::Password);
        QVERIFY(screen.get("login.password")->inputMethodHints() & Qt::ImhSensitiveData);
        QCOMPARE(screen.get("login.apiToken")->echoMode(), QLineEdit::Password);
        QCOMPARE(screen.get("login.apiToken")->placeholderText(), QStringLiteral("tk_…"));
        QCOMPARE(screen.get("login.totp")->echoMode(), QLineEdit::Normal);
        QVERIFY(server->inputMethodHints() & Qt::ImhNoPredictiveText);

        // The code's field follows the session both ways.
        SessionTesting::of(session).setNeedsTOTPPasscode(true);
        QVERIFY(screen.shown("login.totp"));
        SessionTesting::of(session).setNeedsTOTPPasscode(false);
        QVERIFY(!screen.shown("login.totp"));
        QCOMPARE(server->placeholderText(), QStringLiteral("https://vikunja.example.com"));
    }

    // Two rounds against a server that demands a code. The first login goes out without one and
    // comes back with the request for it; the second repeats the kept password together with the
    // code and ends signed in.
    void aPasswordSignInWithATwoFactorCode()
    {
        Screen screen;
        screen.fixture.vikunja->totpPasscode = QStringLiteral("123456");
        screen.fixture.addProjectWithTask();
        QVERIFY(!screen.signIn()->isEnabled());
        QVERIFY(!screen.shown("login.totp"));
        screen.fillPassword();
        QVERIFY(screen.signIn()->isEnabled());
        UITesting::savePicture(screen.view.get(), QStringLiteral("login-password"));

        QTest::mouseClick(screen.signIn(), Qt::LeftButton);
        // While it runs both buttons wait; the fields and the picker still take input.
        QVERIFY(screen.fixture.session->isAuthenticating());
        // Checked straight after the click, before the test waits for the reply. The session has
        // to be busy by the time the click returns, which waitUntilIdle() below also depends on.
        QVERIFY(!screen.signIn()->isEnabled());
        QVERIFY(!screen.useLocal()->isEnabled());
        QVERIFY(screen.signIn()->findChild<BusyIndicator*>()->isVisible());
        // The title is cleared while the indicator inside the button is visible, and must be back
        // once the session is idle.
        QVERIFY(screen.signIn()->text().isEmpty());
        QVERIFY(screen.get("login.password")->isEnabled());
        QVERIFY(screen.get<QPushButton>("login.method.apiToken")->isEnabled());
        UITesting::savePicture(screen.view.get(), QStringLiteral("login-busy"));
        screen.waitUntilIdle();

        // The server wants a code: the field shows, empty, and Sign In stays possible (the code is never required).
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedOut);
        QVERIFY(screen.fixture.session->needsTOTPPasscode());
        QVERIFY(screen.shown("login.totp"));
        // This holds whether the body carries an empty code or leaves the key out, since both read
        // as an empty string here.
        QCOMPARE(screen.lastLogin().value(QLatin1String("totp_passcode")).toString(), QString());
        QVERIFY(screen.signIn()->isEnabled());
        QCOMPARE(screen.signIn()->text(), QStringLiteral("Sign In"));
        // The password has to stay in its field, because the second round submits it again without
        // retyping.
        QCOMPARE(screen.get("login.password")->text(), QStringLiteral("secret"));
        UITesting::savePicture(screen.view.get(), QStringLiteral("login-two-factor"));

        // Return in the code field signs in again with the code.
        screen.type("login.totp", QStringLiteral("123456"));
        QTest::keyClick(screen.get("login.totp"), Qt::Key_Return);
        screen.waitUntilIdle();
        QCOMPARE(screen.lastLogin().value(QLatin1String("totp_passcode")).toString(), QStringLiteral("123456"));
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedIn);
    }

    void valuesReachTheSessionExactlyAsTyped()
    {
        Screen screen;
        // A single space is a password, and the code typed earlier goes along while its field is hidden.
        screen.fillPassword(QStringLiteral(" "));
        // Fills the field directly while it is hidden. The request must carry 42 all the same, so
        // hiding the field may neither clear its value nor hold it back.
        screen.get("login.totp")->setText(QStringLiteral("42"));
        QVERIFY(!screen.shown("login.totp"));
        QTest::keyClick(screen.get("login.password"), Qt::Key_Return);
        screen.waitUntilIdle();
        // Exactly one request: Return in the password field must not submit twice. The count is
        // the baseline for the check at the end of the test.
        QCOMPARE(screen.fixture.vikunja->logins.size(), 1);
        QCOMPARE(screen.lastLogin().value(QLatin1String("password")).toString(), QStringLiteral(" "));
        QCOMPARE(screen.lastLogin().value(QLatin1String("totp_passcode")).toString(), QStringLiteral("42"));
        // Refused: everything stays filled in.
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedOut);
        QCOMPARE(screen.get("login.password")->text(), QStringLiteral(" "));
        QCOMPARE(screen.get("login.server")->text(), screen.fixture.address());

        // Return while the button is disabled starts nothing.
        screen.get("login.password")->clear();
        // An empty password breaks the submit rule, although the server and user name are still
        // filled in.
        QVERIFY(!screen.signIn()->isEnabled());
        QTest::keyClick(screen.get("login.username"), Qt::Key_Return);
        QVERIFY(!screen.fixture.session->isAuthenticating());
        // Still one request, so the refused Return did not reach the server either.
        QCOMPARE(screen.fixture.vikunja->logins.size(), 1);
    }

    void switchingTheMethodKeepsEveryValue()
    {
        Screen screen;
        screen.fillPassword();
        screen.choose("login.method.apiToken");
        QCOMPARE(screen.view->method(), AuthMethod::apiToken);
        QVERIFY(!screen.shown("login.username"));
        QVERIFY(!screen.shown("login.password"));
        QVERIFY(screen.shown("login.apiToken"));
        // The password form is complete, yet the button is disabled: only the chosen method's
        // secret counts, and the token is still empty.
        QVERIFY(!screen.signIn()->isEnabled());
        screen.type("login.apiToken", QStringLiteral("  tk_token  "));
        QVERIFY(screen.signIn()->isEnabled());
        UITesting::savePicture(screen.view.get(), QStringLiteral("login-api-token"));

        screen.choose("login.method.password");
        QVERIFY(screen.shown("login.username"));
        QCOMPARE(screen.get("login.username")->text(), QStringLiteral("ada"));
        QCOMPARE(screen.get("login.password")->text(), QStringLiteral("secret"));
        screen.choose("login.method.apiToken");
        // The token comes back with both leading and both trailing spaces, so switching away and
        // back neither trims nor clears it.
        QCOMPARE(screen.get("login.apiToken")->text(), QStringLiteral("  tk_token  "));
        QVERIFY(screen.get<QPushButton>("login.method.apiToken")->isChecked());
        QVERIFY(!screen.get<QPushButton>("login.method.password")->isChecked());
    }

    void aTokenGoesWithItsSpaces()
    {
        Screen screen;
        // The user name stays empty on purpose, as the token method does not ask for one.
        screen.type("login.server", screen.fixture.address());
        screen.choose("login.method.apiToken");
        // The session trims it; a token without the prefix is refused there, with its message.
        screen.type("login.apiToken", QStringLiteral("  nope  "));
        // The text is not blank, so the button is enabled and the click goes through. The refusal
        // has to come from the session and not from the submit rule.
        QTest::mouseClick(screen.signIn(), Qt::LeftButton);
        screen.waitUntilIdle();
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedOut);
        QVERIFY(screen.fixture.session->errorMessage());
        QCOMPARE(screen.get("login.apiToken")->text(), QStringLiteral("  nope  "));
    }

    void theLocalWorkspaceRoad()
    {
        Screen screen;
        // Clicked with an empty form: this road needs no server, user name or secret.
        QTest::mouseClick(screen.useLocal(), Qt::LeftButton);
        // It, too, turns the sign-in button into a spinner until it ends.
        QVERIFY(screen.signIn()->findChild<BusyIndicator*>()->isVisible());
        QVERIFY(!screen.useLocal()->isEnabled());
        screen.waitUntilIdle();
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedIn);
        // The phase alone would look the same after signing in to a server, so the mode is
        // compared as well.
        QCOMPARE(screen.fixture.session->mode(), WorkspaceMode::local);
    }

    void aLocalWorkspaceThatCannotOpenLeavesTheScreenAsItWas()
    {
        Screen screen;
        // A file where the workspace folder should be.
        QFile blocker(screen.fixture.workspacePath());
        // Opening for writing creates the file, and a folder cannot then be made at the same path.
        // This has to happen before the click that opens the workspace.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Both methods are filled in before the failure, so the checks at the end can show that
        // neither set of values was lost.
        screen.fillPassword();
        screen.choose("login.method.apiToken");
        screen.type("login.apiToken", QStringLiteral("tk_x"));
        QTest::mouseClick(screen.useLocal(), Qt::LeftButton);
        screen.waitUntilIdle();
        QCOMPARE(screen.fixture.session->phase(), SessionPhase::signedOut);
        QVERIFY(screen.fixture.session->errorMessage());
        QVERIFY(screen.useLocal()->isEnabled());
        // Enabled again because the session is idle and the token method, still chosen, holds a
        // token.
        QVERIFY(screen.signIn()->isEnabled());
        QCOMPARE(screen.get("login.apiToken")->text(), QStringLiteral("tk_x"));
        screen.choose("login.method.password");
        QCOMPARE(screen.get("login.password")->text(), QStringLiteral("secret"));
        QCOMPARE(screen.get("login.username")->text(), QStringLiteral("ada"));
    }

    // A saved account that another window had at launch: the screen says so and offers to restore it again.
    void aRefusedRestoreIsOfferedAgain()
    {
        Screen screen;
        AppSession& session = *screen.fixture.session;
        screen.fixture.addProjectWithTask();
        // Stores the login that the retry signs in with, so it must be in place before the button
        // is clicked.
        screen.fixture.saveLogin(QStringLiteral("tk_restored"));
        QWidget* offer = screen.get<QWidget>("login.retry");
        QPushButton* retry = screen.get<QPushButton>("login.retryRestore");
        QVERIFY(!offer->isVisibleTo(screen.view.get()));

        const QString inUse = QStringLiteral("This account is open in another Kovra window.");
        // The refusal is staged by setting the message; no second window is opened. The offer is
        // visible while there is a message and hidden without one.
        SessionTesting::of(session).setRestoreRetryMessage(inUse);
        QVERIFY(offer->isVisibleTo(screen.view.get()));
        QCOMPARE(screen.get<QLabel>("login.retryMessage")->text(), inUse);
        QCOMPARE(retry->text(), QStringLiteral("Try Again"));
        UITesting::savePicture(screen.view.get(), QStringLiteral("login-retry-restore"));
        // Not while a sign-in runs.
        SessionTesting::of(session).setIsAuthenticating(true);
        QVERIFY(!retry->isEnabled());
        SessionTesting::of(session).setIsAuthenticating(false);
        QVERIFY(retry->isEnabled());

        // From here on nothing is staged: the click runs the restore with the saved login against
        // the fixture's server.
        QTest::mouseClick(retry, Qt::LeftButton);
        // Allows up to a minute in place of the macro's default of five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(session.phase(), SessionPhase::signedIn, 60000);
        // Read without a further wait, so the fixture's one task must already be loaded when the
        // phase turns to signed in.
        QCOMPARE(session.tasks().size(), 1);
        QVERIFY(!offer->isVisibleTo(screen.view.get()));
    }
};

QTEST_MAIN(TestLoginView)
#include "tst_loginview.moc"
