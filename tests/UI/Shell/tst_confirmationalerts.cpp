#include "SessionTesting.h"
#include "UI/Shell/ConfirmationAlerts.h"

#include "../UITesting.h"
#include "Session/AppSession.h"
#include "SessionFakes.h"

#include <QWidget>
#include <QtTest>

namespace {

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
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    QWidget window;
    std::shared_ptr<UITesting::ScriptedPresenter> presenter = std::make_shared<UITesting::ScriptedPresenter>();
    std::unique_ptr<ConfirmationAlerts> alerts;

    Rig()
    {
        presenter->script = [this](const ConfirmationRequest&, ConfirmationPresenter::Answer answer) {
            presenter->open = std::move(answer);
        };
        alerts = std::make_unique<ConfirmationAlerts>(std::make_unique<ConfirmationAlertsModel>(&session), &window,
                                                      presenter);
    }

    void answer(bool confirmed)
    {
        QVERIFY(presenter->open);
        const ConfirmationPresenter::Answer answer = std::exchange(presenter->open, {});
        answer(confirmed);
    }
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
        SessionTesting::of(rig.session)
            .setPendingTaskDeletion(PendingTaskDeletion{task(7, QStringLiteral("Write <b>it</b>"))});
        SessionTesting::of(rig.session).setPendingLabelDeletion(PendingLabelDeletion{3, QStringLiteral("Errand")});
        turn();
        QCOMPARE(rig.presenter->requests.size(), 1);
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
};

QTEST_MAIN(ConfirmationAlertsTest)
#include "tst_confirmationalerts.moc"
