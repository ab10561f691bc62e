// The launcher's model over a session: a burst of session changes is one `changed` on the next turn, the rows it
// answers then read the new session (kept folds included), the star chart follows its switch, a chosen row runs
// against the session, and a model without a session answers nothing.
#include "LauncherTesting.h"
#include "SessionTesting.h"

#include "Session/ConstellationSettings.h"
#include "UI/Launcher/LauncherModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The pointer leads into the caller's list and holds only while that list lives unchanged, so keep
// the list in a variable. With repeated titles the first row wins; null means none.
const LauncherRow* rowTitled(const QList<LauncherRow>& rows, const QString& title)
{
    for (const LauncherRow& row : rows) {
        if (row.title == title)
            return &row;
    }
    return nullptr;
}

} // namespace

class TestLauncherModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aBurstOfChangesIsOneChangeAndTheRowsReadTheNewSession()
    {
        LauncherSession s;
        ConstellationSettings constellation{s.defaults};
        AppContext context;
        context.session = s.session.get();
        context.constellation = &constellation;
        LauncherModel model(context, CommandLauncherMode::commandPalette);
        // Connected before the changes, so it would also record a signal sent from inside a
        // setter.
        QSignalSpy changed(&model, &LauncherModel::changed);

        // Read once with the kept folds, so that a stale form would show.
        QList<LauncherRow> rows = model.rows(QStringLiteral("garden"));
        QVERIFY(rowTitled(rows, QStringLiteral("Garden")));
        const QList<LauncherRow> before = model.rows(QString());
        QVERIFY(rowTitled(before, QStringLiteral("Edit Task")));
        // No task is selected yet; the same row has to be enabled after the burst.
        QVERIFY(!rowTitled(before, QStringLiteral("Edit Task"))->isEnabled);

        // Same id, new title: anything kept by project and not by text would still answer "garden"
        // with the old name.
        Project renamed = launcherProject(6, QStringLiteral("Orchard"), QStringLiteral("e8a33d"));
        const Project home = launcherProject(5, QStringLiteral("Home"), QStringLiteral("4a90d9"));
        SessionTesting::of(s.session).setProjectPaths(
            {ProjectPath{home, QStringLiteral("Home")}, ProjectPath{renamed, QStringLiteral("Home / Orchard")}});
        SessionTesting::of(s.session).setSelectedTaskID(1);
        s.withTasks({taskNamed(1, QStringLiteral("Report")), taskNamed(9, QStringLiteral("Garden gate"))});
        // Three changes and no signal so far: it is put off to the event loop and not sent by the
        // setters.
        QCOMPARE(changed.count(), 0);
        // wait() returns at the first signal. Running the loop once more lets a second one arrive,
        // so that the count of 1 means something.
        QVERIFY(changed.wait());
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);

        rows = model.rows(QStringLiteral("garden"));
        QVERIFY(!rowTitled(rows, QStringLiteral("Garden")));
        QVERIFY(rowTitled(rows, QStringLiteral("Garden gate")));
        rows = model.rows(QString());
        QVERIFY(rowTitled(rows, QStringLiteral("Orchard")));
        QVERIFY(rowTitled(rows, QStringLiteral("Edit Task")));
        QVERIFY(rowTitled(rows, QStringLiteral("Edit Task"))->isEnabled);
        // The kept folds may save work but not change the answer: the rows equal those of the
        // static function without a map.
        QCOMPARE(rows, CommandLauncherView::filteredRows(CommandLauncherMode::commandPalette, QString(),
                                                         s.session.get(), true));

        // The star chart's switch is followed like the session.
        QVERIFY(rowTitled(rows, QStringLiteral("Constellation")));
        constellation.setEnabled(false);
        // Counts from here, so the signal from the burst cannot satisfy it.
        QVERIFY(changed.wait());
        rows = model.rows(QString());
        QVERIFY(!rowTitled(rows, QStringLiteral("Constellation")));
    }

    void aChosenRowRunsAgainstTheSession()
    {
        LauncherSession s;
        AppContext context;
        context.session = s.session.get();
        LauncherModel model(context, CommandLauncherMode::quickGoTo);
        // The presentation is set by hand so that its clearing can be seen, by activate() here and
        // by dismiss() below.
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));

        const QList<LauncherRow> rows = model.rows(QStringLiteral("garden"));
        const LauncherRow* garden = rowTitled(rows, QStringLiteral("Garden"));
        QVERIFY(garden);
        model.activate(*garden);
        // Choosing a destination does both: it moves the sidebar's selection and closes the
        // launcher.
        QCOMPARE(s.session->selection(), std::optional(SidebarSelection::project(6)));
        QVERIFY(!s.session->presentation());

        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        model.dismiss();
        QVERIFY(!s.session->presentation());
    }

    void withoutASessionItAnswersNothing()
    {
        // The context's session is null. Both calls at the end have nothing to check; reaching the
        // end of the test without a null dereference is the result.
        LauncherModel model(AppContext{}, CommandLauncherMode::commandPalette);
        QVERIFY(model.rows(QString()).isEmpty());
        LauncherRow row;
        row.kind = LauncherRowKind::forDestination(SidebarSelection::today());
        model.activate(row);
        model.dismiss();
    }
};

QTEST_MAIN(TestLauncherModel)
#include "tst_launchermodel.moc"
