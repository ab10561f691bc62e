// Queueing into the outbox: merging changes of one task, deletions of tasks never sent, the entry in flight, the
// set of tasks waiting to sync.
#include "OfflineSamples.h"

#include "Offline/OutboxQueue.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

using OfflineSamples::task;

namespace {

VikunjaTask edited(qint64 id, const QString& title)
{
    return task(id, title);
}

QList<OutboxOperation> operationsOf(const OutboxFile& outbox)
{
    QList<OutboxOperation> out;
    for (const OutboxEntry& entry : outbox.entries)
        out.append(entry.operation);
    return out;
}

VikunjaLabel label(qint64 id)
{
    return VikunjaLabel{id, QStringLiteral("L%1").arg(id), {}};
}

} // namespace

class TestOutboxQueue : public QObject
{
    Q_OBJECT

    static void enqueue(OutboxFile& outbox, OutboxOperation op, std::optional<QUuid> inFlight = std::nullopt)
    {
        OutboxQueue::enqueue(outbox, std::move(op), inFlight);
    }

private slots:
    void twoEditsBecomeOneAtTheEnd()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("first")), true));
        enqueue(outbox, OutboxOperation::setLabels(8, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("second")), false));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{OutboxOperation::setLabels(8, {label(1)}),
                                         OutboxOperation::updateTask(edited(7, QStringLiteral("second")), true)}));
        // Every entry has its own fresh id.
        QVERIFY(!outbox.entries[0].id.isNull());
        QVERIFY(outbox.entries[0].id != outbox.entries[1].id);
    }

    // Copies of a change share it until one of them is changed: a merge, or an edit of a queued entry, changes that
    // copy alone, never the caller's or the snapshot a save holds.
    void aChangeToOneCopyLeavesTheOthers()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("first")), true));
        const OutboxFile snapshot = outbox;
        const OutboxOperation second = OutboxOperation::updateTask(edited(7, QStringLiteral("second")), false);
        enqueue(outbox, second);
        QCOMPARE(operationsOf(outbox),
                 QList<OutboxOperation>{OutboxOperation::updateTask(edited(7, QStringLiteral("second")), true)});
        QCOMPARE(second, OutboxOperation::updateTask(edited(7, QStringLiteral("second")), false));

        OutboxFile renamed = snapshot;
        renamed.entries[0].operation.edit<OutboxOperation::UpdateTask>()->task.title = QStringLiteral("renamed");
        QCOMPARE(operationsOf(snapshot),
                 QList<OutboxOperation>{OutboxOperation::updateTask(edited(7, QStringLiteral("first")), true)});
        QVERIFY(renamed != snapshot);
    }

    void editsOfOtherKindsStayInPlace()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("a")), false));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(2)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("b")), false));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5),
                                         OutboxOperation::setLabels(-1, {label(2)}),
                                         OutboxOperation::updateTask(edited(-1, QStringLiteral("b")), false)}));
    }

    void entryInFlightIsUntouched()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("sending")), true));
        const OutboxEntry sending = outbox.entries.first();
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("later")), false), sending.id);
        QCOMPARE(outbox.entries.size(), 2);
        QCOMPARE(outbox.entries.first(), sending);
        // Not merged with the entry in flight, so its flag is not taken over either.
        QCOMPARE(outbox.entries.last().operation,
                 OutboxOperation::updateTask(edited(7, QStringLiteral("later")), false));

        // A creation being sent is kept, and its deletion queued with the local id.
        OutboxFile creating;
        enqueue(creating, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        const OutboxEntry creation = creating.entries.first();
        enqueue(creating, OutboxOperation::deleteTask(-1), creation.id);
        QCOMPARE(operationsOf(creating), (QList<OutboxOperation>{creation.operation, OutboxOperation::deleteTask(-1)}));
    }

    void deletingATaskNeverSentSendsNothing()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::deleteTask(3));
        enqueue(outbox, OutboxOperation::createTask(-1, QStringLiteral("new"), {}, std::nullopt, 5));
        enqueue(outbox, OutboxOperation::updateTask(edited(-1, QStringLiteral("a")), true));
        enqueue(outbox, OutboxOperation::setLabels(-1, {label(1)}));
        enqueue(outbox, OutboxOperation::deleteTask(-1));
        QCOMPARE(operationsOf(outbox), QList<OutboxOperation>{OutboxOperation::deleteTask(3)});
    }

    void deletingASentTaskLeavesOneDeletion()
    {
        OutboxFile outbox;
        enqueue(outbox, OutboxOperation::updateTask(edited(7, QStringLiteral("a")), true));
        enqueue(outbox, OutboxOperation::setLabels(7, {label(1)}));
        enqueue(outbox, OutboxOperation::updateTask(edited(8, QStringLiteral("b")), false));
        enqueue(outbox, OutboxOperation::deleteTask(7));
        QCOMPARE(operationsOf(outbox),
                 (QList<OutboxOperation>{OutboxOperation::updateTask(edited(8, QStringLiteral("b")), false),
                                         OutboxOperation::deleteTask(7)}));
    }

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
        outbox.idMap.insert(QStringLiteral("-1"), 42);
        QCOMPARE(OutboxQueue::queuedTaskIDs(outbox), (QSet<qint64>{42, -2, 9, 10}));
        QCOMPARE(OutboxQueue::queuedTaskIDs(OutboxFile{}), QSet<qint64>{});
    }
};

QTEST_GUILESS_MAIN(TestOutboxQueue)
#include "tst_outboxqueue.moc"
