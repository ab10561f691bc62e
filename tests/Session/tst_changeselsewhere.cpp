// Another device (or another member of a shared project) changes a task while this session holds an older copy of
// it. Whatever this session then changes, from that copy or from a queue of offline changes, the server ends with
// the other device's fields and the user's, every one, in both API generations.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Session/TaskDraftSave.h"

#include <QStandardPaths>

namespace {

using Fault = StatefulVikunja::Fault;

const Instant kElsewhereDue = Instant::fromSecs(1'900'000'000);

void addProjects(SignInFixture& f)
{
    f.addProjectWithTask();
    Project home;
    home.id = 2;
    home.title = QStringLiteral("Home");
    home.maxPermission = 2;
    f.vikunja->projects.append(home);
}

// What the other device does to task 10 on the server: renames it, completes it, sets a due date and rewrites its
// description.
void changeElsewhere(SignInFixture& f)
{
    StatefulVikunja::TaskRow& row = f.vikunja->tasks.first();
    row.task.title = QStringLiteral("Renew passport and ID");
    row.task.done = true;
    row.task.doneAt = f.vikunja->serverNow();
    row.task.dueDate = kElsewhereDue;
    row.task.description = QStringLiteral("Bring two photos");
}

// The other device's fields are all still on the server.
void verifyElsewhereKept(const VikunjaTask& stored)
{
    QCOMPARE(stored.title, QStringLiteral("Renew passport and ID"));
    QVERIFY(stored.done);
    QCOMPARE(stored.dueDate, std::optional(kElsewhereDue));
    QCOMPARE(QString(stored.description), QStringLiteral("Bring two photos"));
}

VikunjaTask shownTask(const AppSession& session, qint64 id)
{
    return session.openTask(id).value_or(VikunjaTask{});
}

} // namespace

class TestChangesElsewhere : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A quick change made from the copy on screen: only the field it sets is written.
    void quickChangeKeepsWhatChangedElsewhere_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("change");
        for (const int generation : {1, 2}) {
            for (const char* change : {"priority", "star", "move"})
                QTest::addRow("v%d %s", generation, change) << generation << QString::fromLatin1(change);
        }
    }
    void quickChangeKeepsWhatChangedElsewhere()
    {
        QFETCH(int, generation);
        QFETCH(QString, change);
        SignInFixture f(generation);
        addProjects(f);
        QVERIFY(f.signIn());
        QCOMPARE(shownTask(*f.session, 10).title, QStringLiteral("Renew passport"));
        changeElsewhere(f);

        if (change == QLatin1String("priority"))
            QVERIFY(f.run(f.session->setPriority(10, TaskPriority::medium)));
        else if (change == QLatin1String("star"))
            QVERIFY(f.run(f.session->toggleFavorite(10)));
        else
            QVERIFY(f.run(f.session->moveTask(10, 2)));
        QVERIFY(!f.session->errorMessage());

        const VikunjaTask stored = f.vikunja->materialized(f.vikunja->tasks.first());
        verifyElsewhereKept(stored);
        QCOMPARE(stored.priority,
                 change == QLatin1String("priority") ? TaskPriority(TaskPriority::medium).rawValue() : 0);
        QCOMPARE(stored.isFavorite, change == QLatin1String("star"));
        QCOMPARE(stored.projectID, change == QLatin1String("move") ? 2 : 1);
    }

    // The editor's save: the sheet was opened on the old copy and the user set only the priority.
    void editorSaveKeepsWhatChangedElsewhere_data()
    {
        QTest::addColumn<int>("generation");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
    }
    void editorSaveKeepsWhatChangedElsewhere()
    {
        QFETCH(int, generation);
        SignInFixture f(generation);
        addProjects(f);
        QVERIFY(f.signIn());
        const VikunjaTask opened = shownTask(*f.session, 10);
        const SessionClock clock = [&] { return f.session->now(); };
        TaskDraft initial(clock);
        initial.load(opened, f.session->descriptionFormat(), clock);
        TaskDraft draft = initial;
        draft.priority = TaskPriority(TaskPriority::medium).rawValue();
        changeElsewhere(f);

        const TaskDraftSave save =
            TaskDraftSaving::build(draft, initial, opened, {}, {}, f.session->descriptionFormat());
        QCOMPARE(save.fields, TaskFieldSet(TaskFieldSet::priority));
        QVERIFY(runToEnd(f.session->persistTask(save.task, save.fields, std::nullopt)).get());

        const VikunjaTask stored = f.vikunja->materialized(f.vikunja->tasks.first());
        verifyElsewhereKept(stored);
        QCOMPARE(stored.priority, TaskPriority(TaskPriority::medium).rawValue());
        // The session shows what the server holds now: the task is done, so off the open list.
        QVERIFY(!f.session->openTask(10));
    }

    // Changes queued while the server could not be reached, merged in the outbox, then sent: each sends the fields
    // it set, the later value of each, onto the task as the server holds it by then.
    void queuedChangesKeepWhatChangedElsewhere_data()
    {
        QTest::addColumn<int>("generation");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
    }
    void queuedChangesKeepWhatChangedElsewhere()
    {
        QFETCH(int, generation);
        SignInFixture f(generation);
        addProjects(f);
        QVERIFY(f.signIn());

        f.vikunja->faults = [](const QString&, const QString&) { return std::optional(Fault::unreachable); };
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.session->isOffline());
        QVERIFY(f.run(f.session->toggleFavorite(10)));
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::urgent)));
        const QList<OutboxEntry> queued = f.session->offlineSync().outbox()->entries;
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().operation.as<OutboxOperation::UpdateTask>()->fields,
                 TaskFieldSet::priority | TaskFieldSet::isFavorite);

        changeElsewhere(f);
        f.vikunja->faults = nullptr;
        QVERIFY(f.run(f.session->refresh()));
        QVERIFY(!f.session->errorMessage());
        QVERIFY(f.session->offlineSync().outbox()->entries.isEmpty());

        const VikunjaTask stored = f.vikunja->materialized(f.vikunja->tasks.first());
        verifyElsewhereKept(stored);
        QCOMPARE(stored.priority, TaskPriority(TaskPriority::urgent).rawValue());
        QVERIFY(stored.isFavorite);
        // Done elsewhere, so no longer on the open list after the replay's reload.
        QVERIFY(!f.session->openTask(10));
    }

    // A reload while changes wait lays only their fields over the server's copy: a rename made elsewhere shows, and
    // the queued priority stays on screen.
    void reloadLaysOnlyQueuedFields()
    {
        SignInFixture f(2);
        addProjects(f);
        QVERIFY(f.signIn());
        f.vikunja->faults = [](const QString& method, const QString&) {
            return method == QLatin1String("GET") ? std::nullopt : std::optional(Fault::unreachable);
        };
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.session->isOffline());
        f.vikunja->tasks.first().task.title = QStringLiteral("Renew passport and ID");

        // The replay stops at its first write; the reload reads the server's list.
        QVERIFY(f.run(f.session->refresh()));
        const VikunjaTask shown = shownTask(*f.session, 10);
        QCOMPARE(shown.title, QStringLiteral("Renew passport and ID"));
        QCOMPARE(shown.priority, TaskPriority(TaskPriority::high).rawValue());
    }
};

QTEST_GUILESS_MAIN(TestChangesElsewhere)
#include "tst_changeselsewhere.moc"
