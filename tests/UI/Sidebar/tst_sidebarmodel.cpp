/*
 * Checks that a SidebarModel gathers several session changes into one changed signal but passes a
 * new selection on at once. Each test builds its own session fixture and an AppContext pointing at
 * it, then constructs the model and attaches its signal spies before touching the session, since a
 * spy records only what is emitted after it exists. Turning the event loop delivers the gathered
 * change; flushChange delivers it without waiting for the loop.
 */
#include "SessionTesting.h"
#include "UI/Sidebar/SidebarModel.h"

#include "Session/AppSession.h"
#include "SessionFakes.h"
#include "SidebarTesting.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Several passes, because handling one posted event may post another that a single pass could
// leave in the queue.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

bool hasProjectRow(const QList<SidebarRow>& rows, const QString& title)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&](const SidebarRow& row) {
        return row.kind == SidebarRow::Kind::project && row.title == title;
    });
}

} // namespace

class SidebarModelTest : public QObject
{
    Q_OBJECT

private slots:
    void aBurstOfChangesIsOneChangeAndTheRowsFollowTheSession()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        AppContext context;
        context.session = &session;
        context.defaults = fixture.defaults;
        SidebarModel presentation(context);
        QSignalSpy changed(&presentation, &SidebarModel::changed);

        Project archived = SidebarTesting::project(2, QStringLiteral("Old"));
        archived.isArchived = true;
        session.applyProjectSnapshot({SidebarTesting::project(1, QStringLiteral("Garden")), archived});
        SessionTesting::of(session).setIsLoadingProjects(false);
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        // Three changes to the session and still no signal: the announcement waits for the event
        // loop, so the turn below brings the count to 1, not 3.
        QCOMPARE(changed.size(), 0);
        turn();
        QCOMPARE(changed.size(), 1);
        const QList<SidebarRow> rows = presentation.rows(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(hasProjectRow(rows, QStringLiteral("Garden")));
        QVERIFY(!hasProjectRow(rows, QStringLiteral("Old")));

        // The archive toggle is stored, announced at once for the header and joins the next change for the rows.
        QSignalSpy archivedShown(&presentation, &SidebarModel::archivedShownChanged);
        presentation.setShowsArchivedProjects(true);
        QCOMPARE(archivedShown.size(), 1);
        QCOMPARE(fixture.defaults->value(SidebarModel::showArchivedProjectsKey).toBool(), true);
        presentation.flushChange();
        QCOMPARE(changed.size(), 2);
        QVERIFY(
            hasProjectRow(presentation.rows(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("Old")));
        // The flush used up the pending change, so another turn must not announce it a second
        // time.
        turn();
        QCOMPARE(changed.size(), 2);
    }

    void theDestinationIsAnnouncedAtOnce()
    {
        SessionFixture fixture;
        AppContext context;
        context.session = fixture.session.get();
        context.defaults = fixture.defaults;
        SidebarModel presentation(context);
        QSignalSpy selection(&presentation, &SidebarModel::selectionChanged);
        SessionTesting::of(fixture.session).setSelection(SidebarSelection::project(1));
        QCOMPARE(selection.size(), 1);
        QCOMPARE(presentation.selection(), SidebarSelection::project(1));
    }
};

QTEST_MAIN(SidebarModelTest)
#include "tst_sidebarmodel.moc"
