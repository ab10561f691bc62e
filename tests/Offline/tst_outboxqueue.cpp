// Queueing into the outbox: merging changes of one task, deletions of tasks never sent, the entry in flight, the
// set of tasks waiting to sync.
#include "OfflineSamples.h"

#include "Offline/OutboxQueue.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

using OfflineSamples::task;

namespace {

// Two calls with equal arguments give equal tasks, which is what lets the expected lists below be
// built afresh instead of kept from the calls that queued them.
VikunjaTask edited(qint64 id, const QString& title)
{
    return task(id, title);
}

// Leaves out the entry ids, which are fresh for each entry and so cannot be written into an
// expected list. The order of the entries is kept, so a comparison checks their positions too.
QList<OutboxOperation> operationsOf(const OutboxFile& outbox)
{
    QList<OutboxOperation> out;
    for (const OutboxEntry& entry : outbox.entries)
        out.append(entry.operation);
    return out;
}

// The title comes from the id, so label(1) is "L1" and label(2) is "L2": sets built from different
// ids never compare equal.
VikunjaLabel label(qint64 id)
{
    return VikunjaLabel{id, QStringLiteral("L%1").arg(id), {}};
}

} // namespace

// The data-driven test below passes the set through QTest::addColumn and QFETCH, which need its
// type known to the meta-type system.
Q_DECLARE_METATYPE(TaskFieldSet)

class TestOutboxQueue : public QObject
{
    Q_OBJECT

    static void enqueue(OutboxFile& outbox, OutboxOperation op, std::optional<QUuid> inFlight = std::nullopt)
    {
        // The operation arrives by value and is moved on, so a caller that passes a named
        // operation keeps its own copy to compare afterwards.
        OutboxQueue::enqueue(outbox, std::move(op), inFlight);
    }

private slots:
    // The merged edit takes the later place, behind the label change of task 8, and the later
    // title. The field sets are joined: all(true) with all(false) gives all(true), so the
    // description edit of the first change is still sent although the second did not touch it.
    void twoEditsBecomeOneAtTheEnd()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("first")), TaskFieldSet::all(true)));
        enqueue(outbox, OutboxOperation::setLabels(8, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("second")), TaskFieldSet::all(false)));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{
                     OutboxOperation::setLabels(8, {label(1)}),
                     OutboxOperation::updateTask(edited(7, QStringLiteral("second")), TaskFieldSet::all(true))}));
        // Every entry has its own fresh id.
        QVERIFY(!outbox.entries[0].id.isNull());
        QVERIFY(outbox.entries[0].id != outbox.entries[1].id);
    }

    // Two changes of one task become one that sends what both set, each field with its later value.
    void mergedEditsSendTheFieldsOfBoth()
    {
        OutboxFile outbox;
        VikunjaTask first = edited(7, QStringLiteral("Milk"));
        first.priority = 3;
        enqueue(outbox, OutboxOperation::updateTask(first, TaskFieldSet::priority));
        // Each change starts from a copy of the previous task, as an edit of the current state
        // would. The last task therefore holds all the values, priority 4 and the favourite mark
        // included.
        VikunjaTask second = first;
        second.priority = 4;
        second.isFavorite = true;
        enqueue(outbox, OutboxOperation::updateTask(second, TaskFieldSet::priority | TaskFieldSet::isFavorite));
        VikunjaTask third = second;
        third.dueDate = Instant::fromSecs(1'800'000'000);
        // This change names only the due date, yet the merged entry must still send the priority
        // and the favourite mark queued before it. The three sets join to priority, isFavorite and
        // dueDate, with the values read from the third task: priority 4, not the 3 queued first.
        enqueue(outbox, OutboxOperation::updateTask(third, TaskFieldSet::dueDate));
        QCOMPARE(operationsOf(outbox),
                 QList<OutboxOperation>{OutboxOperation::updateTask(
                     third, TaskFieldSet::priority | TaskFieldSet::isFavorite | TaskFieldSet::dueDate)});
    }

    // The fields a queued update sets are kept in the file; an outbox written before they were read as every field,
    // its description edit as it says.
    void queuedUpdateFieldsInTheFile_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<TaskFieldSet>("fields");
        // With no 'fields' key the set falls back to every field, and 'descriptionChanged' alone
        // decides whether the description is among them.
        QTest::newRow("no record, description kept")
            << QByteArray("'descriptionChanged':false") << TaskFieldSet::all(false);
        QTest::newRow("no record, description edited")
            << QByteArray("'descriptionChanged':true") << TaskFieldSet::all(true);
        QTest::newRow("priority") << QByteArray("'descriptionChanged':false,'fields':['priority']")
                                  << TaskFieldSet(TaskFieldSet::priority);
        QTest::newRow("description") << QByteArray("'descriptionChanged':true,'fields':['description']")
                                     << TaskFieldSet(TaskFieldSet::description);
        // An empty list is not the same as a missing one: it reads as no field at all, while a
        // missing one reads as every field.
        QTest::newRow("none") << QByteArray("'descriptionChanged':false,'fields':[]") << TaskFieldSet();
    }
    void queuedUpdateFieldsInTheFile()
    {
        QFETCH(QByteArray, payload);
        QFETCH(TaskFieldSet, fields);
        // The JSON is written with single quotes to keep the rows readable, and each of them
        // becomes a double quote before decoding. A row's text can therefore not contain an
        // apostrophe of its own.
        QByteArray json = "{'updateTask':{'task':{'id':7,'title':'Milk'}," + payload + "}}";
        json.replace('\'', '"');
        const OutboxOperation read = JSONCoding::decode<OutboxOperation>(json);
        QCOMPARE(read.as<OutboxOperation::UpdateTask>()->fields, fields);
        // Whatever form was read, writing it and reading it again must give the same operation, so
        // an older record keeps its meaning once it is saved anew.
        QCOMPARE(JSONCoding::decode<OutboxOperation>(JSONCoding::encode(read)), read);
    }

    // Copies of a change share it until one of them is changed: a merge, or an edit of a queued entry, changes that
    // copy alone, never the caller's or the snapshot a save holds.
    void aChangeToOneCopyLeavesTheOthers()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("first")), TaskFieldSet::all(true)));
        // Taken before the merge, so it shares the first change with the queue at the moment the
        // queue has to alter it.
        const OutboxFile snapshot = outbox;
        const OutboxOperation second =
            OutboxOperation::updateTask(edited(7, QStringLiteral("second")), TaskFieldSet::all(false));
        // Merging gives the queued entry all(true), taken from the first change. The caller's
        // operation must still say all(false), which is checked after the queue.
        enqueue(outbox, second);
        QCOMPARE(operationsOf(outbox), QList<OutboxOperation>{OutboxOperation::updateTask(
                                           edited(7, QStringLiteral("second")), TaskFieldSet::all(true))});
        QCOMPARE(second, OutboxOperation::updateTask(edited(7, QStringLiteral("second")), TaskFieldSet::all(false)));

        OutboxFile renamed = snapshot;
        // edit() hands out a writable change, so it has to part from the shared one first;
        // otherwise the new title would show up in the snapshot as well.
        renamed.entries[0].operation.edit<OutboxOperation::UpdateTask>()->task.title = QStringLiteral("renamed");
        QCOMPARE(operationsOf(snapshot), QList<OutboxOperation>{OutboxOperation::updateTask(
                                             edited(7, QStringLiteral("first")), TaskFieldSet::all(true))});
        QVERIFY(renamed != snapshot);
    }

    // Merging is by task and by kind. The second label set removes the first and goes to the end,
    // leaving creation, edit "a", labels 2; edit "b" then removes "a" and goes to the end, leaving
    // creation, labels 2, edit "b". The creation stays in front, as the other two need the task to
    // exist.
    void editsOfOtherKindsStayInPlace()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("a")), TaskFieldSet::all(false)));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(2)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("b")), TaskFieldSet::all(false)));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{
                     OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5),
                     OutboxOperation::setLabels(-1, {label(2)}),
                     OutboxOperation::updateTask(edited(-1, QStringLiteral("b")), TaskFieldSet::all(false))}));
    }

    void entryInFlightIsUntouched()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("sending")), TaskFieldSet::all(true)));
        // A full copy, id included, so the later comparison shows that neither the content nor the
        // id of the entry being sent has changed.
        const OutboxEntry sending = outbox.entries.first();
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("later")), TaskFieldSet::all(false)),
                sending.id);
        QCOMPARE(outbox.entries.size(), 2);
        QCOMPARE(outbox.entries.first(), sending);
        // Not merged with the entry in flight, so its flag is not taken over either.
        QCOMPARE(outbox.entries.last().operation,
                 OutboxOperation::updateTask(edited(7, QStringLiteral("later")), TaskFieldSet::all(false)));

        // A creation being sent is kept, and its deletion queued with the local id.
        OutboxFile creating;
        // Without an entry in flight, this pair would cancel out, as in
        // deletingATaskNeverSentSendsNothing. Here the server may already be creating the task, so
        // only a queued deletion can remove it again.
        enqueue(creating, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        const OutboxEntry creation = creating.entries.first();
        enqueue(creating, OutboxOperation::deleteTask(-1), creation.id);
        QCOMPARE(operationsOf(creating), (QList<OutboxOperation>{creation.operation, OutboxOperation::deleteTask(-1)}));
    }

    // The creation, the edit and the label set of task -1 all go, and no deletion takes their
    // place because no server has heard of the task. The deletion of task 3 is another task's and
    // stays.
    void deletingATaskNeverSentSendsNothing()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::deleteTask(3));
        enqueue(outbox, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("a")), TaskFieldSet::all(true)));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(1)}));
        enqueue(outbox, OutboxOperation::deleteTask(-1));
        QCOMPARE(operationsOf(outbox), QList<OutboxOperation>{OutboxOperation::deleteTask(3)});
    }

    // No creation of task 7 is queued, so the server has it and must be told. Its edit and label
    // set are dropped as pointless before a deletion, and the edit of task 8 is kept ahead of it.
    void deletingASentTaskLeavesOneDeletion()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("a")), TaskFieldSet::all(true)));
        enqueue(outbox, OutboxOperation::setLabels(7, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(8, QStringLiteral("b")), TaskFieldSet::all(false)));
        enqueue(outbox, OutboxOperation::deleteTask(7));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{
                     OutboxOperation::updateTask(edited(8, QStringLiteral("b")), TaskFieldSet::all(false)),
                     OutboxOperation::deleteTask(7)}));
    }

    // Each operation carries the whole label set, not a difference, so the older one can be
    // dropped without losing anything.
    void onlyTheNewestLabelSet()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::setLabels(7, {label(1)}));
        enqueue(outbox, OutboxOperation::setLabels(7, {label(1), label(2)}));
        QCOMPARE(operationsOf(outbox), QList<OutboxOperation>{OutboxOperation::setLabels(7, {label(1), label(2)})});
    }

    void queuedTaskIDsMapConfirmedLocalIDs()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::createTask(-1, QStringLiteral("sent"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::createTask(-2, QStringLiteral("waiting"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::deleteTask(9));
        enqueue(outbox, OutboxOperation::setLabels(10, {}));
        // The map's keys are local ids written as text. Task -1 is confirmed as 42 and is reported
        // under that id only, while -2 has no mapping yet and stays as it is. Deletions and label
        // changes count as waiting too, which brings in 9 and 10.
        outbox.idMap.insert(QStringLiteral("-1"), 42);
        QCOMPARE(OutboxQueue::queuedTaskIDs(outbox), (QSet<qint64>{42, -2, 9, 10}));
        QCOMPARE(OutboxQueue::queuedTaskIDs(OutboxFile{}), QSet<qint64>{});
    }
};

QTEST_GUILESS_MAIN(TestOutboxQueue)
#include "tst_outboxqueue.moc"
