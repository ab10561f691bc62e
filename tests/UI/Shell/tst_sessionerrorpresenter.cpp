/*
 * Drives a presenter that turns session errors into alerts, shown one after another. Cases put a
 * message and a title into a fixture session and turn the event loop until the recorded alerts
 * match. An AlertScript usually answers in place of a dialog, so a case can change the session
 * while an alert is up; the last case leaves it out and reads the real QMessageBox. The script is
 * declared before the presenter, because the callback it hands over points back at it.
 */
#include "SessionTesting.h"
#include "UI/Shell/SessionErrorPresenter.h"

#include "../UITesting.h"
#include "SessionFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

struct Alert
{
    std::optional<QString> title;
    QString message;
    // What the session held while this alert was on screen.
    std::optional<QString> sessionMessage;
    bool operator==(const Alert&) const = default;
};

// Stands in for the alert: records it and, while it is "on screen", runs what the test scripted for that alert and
// lets the event loop turn before it is dismissed.
struct AlertScript
{
    explicit AlertScript(AppSession* session)
        : session(session)
    {}

    // Borrowed; it is read again for each alert, so the session must outlive the script.
    AppSession* session;
    QList<Alert> shown;
    // Entry 0 runs during the first alert, entry 1 during the second. Alerts past the end of the
    // list run nothing: with one entry and three alerts, only the first has a step.
    QList<std::function<void()>> whileShowing;

    // The callback captures this, so the script may be neither moved nor destroyed while a
    // presenter still holds the result.
    std::shared_ptr<UITesting::ScriptedPresenter> presenter()
    {
        auto alerts = std::make_shared<UITesting::ScriptedPresenter>();
        alerts->script = [this](const ConfirmationRequest& request, const ConfirmationPresenter::Answer& answer) {
            // An error has nothing to confirm, so the request must come without a confirm text.
            QVERIFY(request.confirmText.isEmpty());
            shown.append(Alert{request.title, request.message, session->errorMessage()});
            // The alert was appended just above, so the size is its number counted from one: the
            // first alert sees size 1 and runs entry 0.
            if (shown.size() <= whileShowing.size())
                whileShowing[shown.size() - 1]();
            // Events posted by the step are delivered before the answer, while the alert still
            // counts as open.
            turn();
            answer(false);
        };
        return alerts;
    }

    // One pass can post work for the next, hence several passes. Cases also call this after their
    // last expected alert, to give an unwanted extra one the chance to appear.
    static void turn()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The message changes first, so at that moment the session still holds the earlier title. A call
// without a title clears the earlier one.
void report(AppSession& session, const QString& message, const std::optional<QString>& title = std::nullopt)
{
    SessionTesting::of(session).setErrorMessage(message);
    SessionTesting::of(session).setErrorTitle(title);
}

} // namespace

class TestSessionErrorPresenter : public QObject
{
    Q_OBJECT

private slots:
    void anErrorIsShownOnceAndClearedAfterwards();
    void errorsRaisedDuringAnAlertFollowInOrder();
    void anErrorWaitingInTheQueueIsNotQueuedTwice();
    void anUnchangedMessageRaisesNothing();
    void aReplacedErrorIsKeptAndShownNext();
    void nothingIsShownWithoutAMessageChange();
    void theDefaultAlertIsAPlainTextWarning();
};

void TestSessionErrorPresenter::anErrorIsShownOnceAndClearedAfterwards()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    AlertScript script(&session);
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());

    report(session, QStringLiteral("The server did not answer."), QStringLiteral("Server Unreachable"));
    QTRY_COMPARE(script.shown.size(), 1);
    QCOMPARE(script.shown[0].title, QStringLiteral("Server Unreachable"));
    QCOMPARE(script.shown[0].message, QStringLiteral("The server did not answer."));
    // The script answers before control returns to the test, so the session can be compared here
    // without waiting.
    QCOMPARE(session.errorMessage(), std::nullopt);
    QCOMPARE(session.errorTitle(), std::nullopt);

    report(session, QStringLiteral("No title here."));
    QTRY_COMPARE(script.shown.size(), 2);
    // An error without a title gets the general heading.
    QCOMPARE(script.shown[1].title, QStringLiteral("Something Went Wrong"));
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 2);
}

void TestSessionErrorPresenter::errorsRaisedDuringAnAlertFollowInOrder()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    AlertScript script(&session);
    script.whileShowing = {[&] {
        report(session, QStringLiteral("B"));
        // Gives the presenter the chance to take up B before C overwrites it in the session.
        AlertScript::turn();
        report(session, QStringLiteral("C"), QStringLiteral("Title C"));
    }};
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());

    report(session, QStringLiteral("A"));
    // A, B and C each get an alert. Only A's has a scripted step, so nothing new is raised while B
    // and C are shown.
    QTRY_COMPARE(script.shown.size(), 3);
    QCOMPARE(script.shown[1].message, QStringLiteral("B"));
    QCOMPARE(script.shown[2].message, QStringLiteral("C"));
    QCOMPARE(script.shown[2].title, QStringLiteral("Title C"));
    // B was replaced by C before its alert: C stays until its own alert is dismissed.
    QCOMPARE(script.shown[1].sessionMessage, QStringLiteral("C"));
    QCOMPARE(session.errorMessage(), std::nullopt);
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 3);
}

void TestSessionErrorPresenter::anErrorWaitingInTheQueueIsNotQueuedTwice()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    AlertScript script(&session);
    script.whileShowing = {[&] {
        report(session, QStringLiteral("B"), QStringLiteral("T"));
        AlertScript::turn();
        // Withdrawing B makes its second report a real change, from no message to B, and not a
        // repeat of the same value.
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);
        AlertScript::turn();
        report(session, QStringLiteral("B"), QStringLiteral("T"));
    }};
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());

    report(session, QStringLiteral("A"));
    // A and a single B: the second report of B arrives while the first still waits behind A, and
    // adds no third alert.
    QTRY_COMPARE(script.shown.size(), 2);
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 2);
    QCOMPARE(script.shown[1].message, QStringLiteral("B"));
}

void TestSessionErrorPresenter::anUnchangedMessageRaisesNothing()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    AlertScript script(&session);
    script.whileShowing = {[&] {
        // The same message again while its alert is up, then a new heading alone.
        SessionTesting::of(session).setErrorMessage(QStringLiteral("A"));
        AlertScript::turn();
        // A was reported without a title, so the session now holds a different pair from the one
        // reported, though the message is the same.
        SessionTesting::of(session).setErrorTitle(QStringLiteral("Other heading"));
    }};
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());

    report(session, QStringLiteral("A"));
    QTRY_COMPARE(script.shown.size(), 1);
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 1);
    // The heading changed while the alert was up: not the error that was shown, so it is not cleared.
    QCOMPARE(session.errorMessage(), QStringLiteral("A"));
    QCOMPARE(session.errorTitle(), QStringLiteral("Other heading"));
}

void TestSessionErrorPresenter::aReplacedErrorIsKeptAndShownNext()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    AlertScript script(&session);
    script.whileShowing = {[&] { report(session, QStringLiteral("B")); }};
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());

    report(session, QStringLiteral("A"));
    QTRY_COMPARE(script.shown.size(), 2);
    QCOMPARE(script.shown[0].message, QStringLiteral("A"));
    QCOMPARE(script.shown[1].message, QStringLiteral("B"));
    // Dismissing A left B in the session; clearing without comparing first would have lost it
    // here.
    QCOMPARE(script.shown[1].sessionMessage, QStringLiteral("B"));
    QCOMPARE(session.errorMessage(), std::nullopt);
}

void TestSessionErrorPresenter::nothingIsShownWithoutAMessageChange()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    // Set before the presenter exists, so there is no change for it to see.
    report(session, QStringLiteral("Set before the presenter"));
    AlertScript script(&session);
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session), script.presenter());
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 0);

    SessionTesting::of(session).setErrorTitle(QStringLiteral("A heading alone"));
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 0);

    // The session withdrawing its message shows nothing either.
    SessionTesting::of(session).setErrorMessage(std::nullopt);
    AlertScript::turn();
    QCOMPARE(script.shown.size(), 0);

    // Shows that the presenter was listening all along; without this the zero counts above would
    // also hold for one that never reacts.
    report(session, QStringLiteral("Now"));
    QTRY_COMPARE(script.shown.size(), 1);
}

void TestSessionErrorPresenter::theDefaultAlertIsAPlainTextWarning()
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    // No presenter callback is passed, so the alert is the built-in message box.
    SessionErrorPresenter presenter(std::make_unique<SessionErrorModel>(&session));
    // The markup and the ampersand must come out as typed, which is why the informative text is
    // later compared with this same string.
    const QString message = QStringLiteral("<b>Project</b> & <img src=x> could not be saved.");

    QString heading;
    QString informative;
    QStringList buttons;
    // Starts true and is combined with each label in turn, so one label in another text format
    // makes it false for good.
    bool plain = true;
    bool bold = false;
    QString windowTitle;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    poll.setInterval(20);
    // The box is read and closed from a timer, so this works even if showing it runs an event loop
    // of its own and holds up the test body.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before anything is read, so the button texts are collected only once.
        poll.stop();
        heading = box->text();
        informative = box->informativeText();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text());
        for (QLabel* label : box->findChildren<QLabel*>())
            plain = plain && label->textFormat() == Qt::PlainText;
        QVERIFY(box->isModal());
        // This is the object name Qt gives the label with the main text; the lookup relies on it.
        bold = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold();
        windowTitle = box->windowTitle();
        UITesting::savePicture(box, QStringLiteral("error-alert"));
        // Dismisses the box, which the final check on the session needs.
        box->buttons().first()->click();
    });
    poll.start();

    report(session, message);
    QTRY_VERIFY(!heading.isEmpty());
    QCOMPARE(heading, QStringLiteral("Something Went Wrong"));
    QCOMPARE(informative, message);
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(plain);
    QVERIFY(bold);
    QCOMPARE(windowTitle, QStringLiteral("Warning — ") + QGuiApplication::applicationDisplayName());
    // Clearing follows the dismissal and may need another turn of the event loop.
    QTRY_COMPARE(session.errorMessage(), std::nullopt);
}

QTEST_MAIN(TestSessionErrorPresenter)
#include "tst_sessionerrorpresenter.moc"
