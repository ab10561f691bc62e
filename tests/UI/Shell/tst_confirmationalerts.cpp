/*
 * Exercises the alerts that ask before a deletion or an archive: over a real session with a
 * scripted presenter, over a stub model, and with a real message box. A confirmation starts as a
 * pending value; once the event loop has turned, ConfirmationAlerts sends a request to the
 * presenter, together with a callback that carries the answer back to the model. Tests call turn()
 * before they expect a new request, while a withdrawal or an answer takes effect at once. The last
 * test uses the model alone, for answers that come too late.
 */
#include "SessionTesting.h"
#include "UI/Shell/ConfirmationAlerts.h"

#include "../UITesting.h"
#include "Session/AppSession.h"
#include "SessionFakes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

namespace {

// Runs the event loop three times, so that work queued by work that was itself queued still gets
// its turn.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

VikunjaTask task(qint64 id, const QString& title)
{
    VikunjaTask made;
    made.id = id;
    made.title = title;
    made.projectID = 1;
    return made;
}

// The alerts over a presenter that keeps each answer for the test to give.
struct Rig
{
    // The order of the members matters: session is bound to the fixture above it, and alerts comes
    // last so that it is destroyed first, while the window and the session it uses still exist.
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    QWidget window;
    std::shared_ptr<UITesting::ScriptedPresenter> presenter = std::make_shared<UITesting::ScriptedPresenter>();
    std::unique_ptr<ConfirmationAlerts> alerts;

    Rig()
    {
        // Storing the callback instead of calling it lets a test act between the request and its
        // answer. The lambda captures this, so a Rig has to stay where it was built.
        presenter->script = [this](const ConfirmationRequest&, ConfirmationPresenter::Answer answer) {
            presenter->open = std::move(answer);
        };
        alerts = std::make_unique<ConfirmationAlerts>(std::make_unique<ConfirmationAlertsModel>(&session), &window,
                                                      presenter);
    }

    // Calls the callback the latest request left. A failed QVERIFY returns from this helper only,
    // and the calling test runs on.
    void answer(bool confirmed)
    {
        QVERIFY(presenter->open);
        // open is emptied before the callback runs, so a request that comes in during the call can
        // store its own callback, and a second answer without a new request fails the check above.
        const ConfirmationPresenter::Answer answer = std::exchange(presenter->open, {});
        answer(confirmed);
    }
};

// Stands in for the session: one value waits at a time, and each answer is recorded.
class StubAlertsModel : public ConfirmationAlertsModel
{
public:
    // The base gets no session; the three overrides below work from waiting alone.
    StubAlertsModel()
        : ConfirmationAlertsModel(nullptr)
    {}

    std::optional<PendingConfirmation> first() const override { return waiting; }
    bool isPending(const PendingConfirmation& confirmation) const override { return waiting == confirmation; }
    // Clears waiting without emitting changed, so the alerts hear of a new value only through
    // wait().
    void answer(const PendingConfirmation& confirmation, bool confirmed) override
    {
        answers.append({confirmation, confirmed});
        waiting.reset();
    }
    // Sets the waiting value, or clears it with nullopt. The value is in place before the signal
    // goes out, because a listener may call first() from inside it.
    void wait(std::optional<PendingConfirmation> confirmation)
    {
        waiting = std::move(confirmation);
        emit changed();
    }

    std::optional<PendingConfirmation> waiting;
    QList<std::pair<PendingConfirmation, bool>> answers;
};

} // namespace

class ConfirmationAlertsTest : public QObject
{
    Q_OBJECT

private slots:
    // The dialog opens and the call returns; the answer comes later and the next confirmation follows it.
    void oneAtATimeAnsweredLater()
    {
        Rig rig;
        // Both values are set before the loop turns, so the two compete and the test sees the task
        // come before the label.
        SessionTesting::of(rig.session)
            .setPendingTaskDeletion(PendingTaskDeletion{task(7, QStringLiteral("Write <b>it</b>"))});
        SessionTesting::of(rig.session).setPendingLabelDeletion(PendingLabelDeletion{3, QStringLiteral("Errand")});
        turn();
        QCOMPARE(rig.presenter->requests.size(), 1);
        // Points into the list, so it must not be used once the second request has been appended.
        const ConfirmationRequest& first = rig.presenter->requests.first();
        QCOMPARE(first.title, QStringLiteral("Delete Task?"));
        QCOMPARE(first.message,
                 QStringLiteral("\u201CWrite <b>it</b>\u201D will be permanently deleted. This can\u2019t be undone."));
        QCOMPARE(first.confirmText, QStringLiteral("Delete"));
        QVERIFY(first.destructive);
        QVERIFY(rig.alerts->isShowing());
        QCOMPARE(rig.alerts->kind(), ConfirmationAlerts::Kind::taskDeletion);

        rig.answer(false);
        QVERIFY(!rig.session.pendingTaskDeletion());
        turn();
        QCOMPARE(rig.presenter->requests.size(), 2);
        QCOMPARE(rig.presenter->requests.last().title, QStringLiteral("Delete Tag?"));
        QCOMPARE(rig.alerts->kind(), ConfirmationAlerts::Kind::labelDeletion);
    }

    void aValueTheSessionClearsWithdrawsItsDialog()
    {
        Rig rig;
        SessionTesting::of(rig.session).setPendingProjectArchive(PendingProjectArchive{4, QStringLiteral("Garden")});
        turn();
        QCOMPARE(rig.presenter->requests.size(), 1);
        QVERIFY(!rig.presenter->requests.first().destructive);
        QCOMPARE(rig.presenter->requests.first().confirmText, QStringLiteral("Archive"));
        SessionTesting::of(rig.session).setPendingProjectArchive(std::nullopt);
        // No turn() comes before this line: the withdrawal has to happen inside the setter call.
        QCOMPARE(rig.presenter->withdrawals, 1);
        QVERIFY(!rig.alerts->isShowing());
        turn();
        QCOMPARE(rig.presenter->requests.size(), 1);
    }

    void confirmingActsOnTheValueItOpenedWith()
    {
        Rig rig;
        SessionTesting::of(rig.session).setPendingProjectArchive(PendingProjectArchive{4, QStringLiteral("Garden")});
        turn();
        rig.answer(true);
        QVERIFY(!rig.session.pendingProjectArchive());
        QVERIFY(!rig.alerts->isShowing());
        turn();
        QCOMPARE(rig.presenter->requests.size(), 1);
    }
    // Over a stand-in model: an alert answers once, with the value it opened with; one whose value was replaced
    // closes unanswered and the new value opens.
    void theModelHearsTheValueTheAlertOpenedWith()
    {
        QWidget window;
        auto stub = std::make_unique<StubAlertsModel>();
        // Stays usable after the move below, because alerts owns the model for the rest of the
        // test.
        StubAlertsModel* model = stub.get();
        auto presenter = std::make_shared<UITesting::ScriptedPresenter>();
        // Captured by reference on purpose: a copy of the shared pointer, stored in the
        // presenter's own script, would keep the presenter alive for good.
        presenter->script = [&presenter](const ConfirmationRequest&, ConfirmationPresenter::Answer answer) {
            presenter->open = std::move(answer);
        };
        ConfirmationAlerts alerts(std::move(stub), &window, presenter);
        const PendingConfirmation first = PendingLabelDeletion{3, QStringLiteral("Errand")};
        const PendingConfirmation second = PendingLabelDeletion{4, QStringLiteral("Garden")};
        model->wait(first);
        turn();
        QCOMPARE(presenter->requests.size(), 1);
        model->wait(second);
        // Putting label 4 in place of label 3 withdraws the first dialog within the signal, and
        // the model gets neither a yes nor a no for it.
        QCOMPARE(presenter->withdrawals, 1);
        QVERIFY(model->answers.isEmpty());
        turn();
        QCOMPARE(presenter->requests.size(), 2);
        QCOMPARE(
            presenter->requests.last().message,
            QStringLiteral("\u201CGarden\u201D will be removed from every task that carries it. This can\u2019t be "
                           "undone."));
        std::exchange(presenter->open, {})(true);
        QCOMPARE(model->answers.size(), 1);
        QVERIFY(model->answers.first() == std::pair(second, true));
        turn();
        QCOMPARE(presenter->requests.size(), 2);
    }

    // The message box over a stand-in model: Cancel answers "no" with the value shown.
    void theMessageBoxAnswersTheModel()
    {
        QWidget window;
        window.resize(480, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto stub = std::make_unique<StubAlertsModel>();
        StubAlertsModel* model = stub.get();
        // With no presenter given, the alerts put up a message box, which box() returns.
        ConfirmationAlerts alerts(std::move(stub), &window);
        const PendingConfirmation shown = PendingCommentDeletion{7, 11, 5};
        model->wait(shown);
        // box() is null until the dialog has been made, so both parts are polled together.
        QTRY_VERIFY(alerts.box() && alerts.box()->isVisible());
        QCOMPARE(alerts.kind(), ConfirmationAlerts::Kind::commentDeletion);
        UITesting::savePicture(alerts.box(), QStringLiteral("alert-stub-comment"));
        const QList<QAbstractButton*> buttons = alerts.box()->buttons();
        const auto cancel = std::find_if(buttons.cbegin(), buttons.cend(), [](QAbstractButton* button) {
            return button->text() == QStringLiteral("Cancel");
        });
        QVERIFY(cancel != buttons.cend());
        (*cancel)->click();
        QTRY_VERIFY(!alerts.isShowing());
        QCOMPARE(model->answers.size(), 1);
        QVERIFY(model->answers.first() == std::pair(shown, false));
    }

    // An answer counts only for the value the session still holds: a replaced value's answer leaves the new one.
    void anAnswerToAReplacedValueLeavesTheNewOne_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void anAnswerToAReplacedValueLeavesTheNewOne()
    {
        QFETCH(bool, confirmed);
        SessionFixture fixture;
        ConfirmationAlertsModel model(fixture.session.get());
        const PendingProjectArchive replaced{4, QStringLiteral("Garden")};
        const PendingProjectArchive current{5, QStringLiteral("Errands")};
        // Only current is ever set in the session; replaced plays the value that an older dialog
        // would still carry.
        SessionTesting::of(*fixture.session).setPendingProjectArchive(current);
        QVERIFY(model.first() == PendingConfirmation(current));
        // Project 4 is not the pending one, so neither answer may touch project 5.
        model.answer(replaced, confirmed);
        QCOMPARE(fixture.session->pendingProjectArchive(), current);
        QVERIFY(model.isPending(current) && !model.isPending(replaced));
        // The same call with the matching value does clear it, so the earlier answer was turned
        // down for its value.
        model.answer(current, false);
        QVERIFY(!fixture.session->pendingProjectArchive());
        QVERIFY(!model.first());
    }
};

QTEST_MAIN(ConfirmationAlertsTest)
#include "tst_confirmationalerts.moc"
