/*
 * Checks that assigning a VikunjaTask by copy, by move or to itself keeps its content, and that a
 * task can be replaced by a subtask it owns. Test tasks are filled with values derived from their
 * id and nested into a chain, and a helper returns a reference one level down. The walk along that
 * chain makes the source of an assignment part of its target.
 */
#include "Model/VikunjaModels.h"

#include <QtTest>

namespace {

const Instant kDay = Instant::fromMSecs(1'714'600'000'000);

// Every field away from its default, and strings long enough to live on the heap.
VikunjaTask populated(qint64 id)
{
    VikunjaTask task;
    task.id = id;
    task.title = QStringLiteral("Task number %1 with a title that needs its own buffer").arg(id);
    task.description = QStringLiteral("<p>Description of %1</p>").arg(id);
    task.done = true;
    // The dates use different multiples of the id, so fields mixed up in a copy would differ. For
    // id 2 the offsets in seconds are done +2, due +4, start -2, end +6, created -20 and updated
    // +20.
    task.doneAt = kDay.addSecs(id);
    task.dueDate = kDay.addSecs(2 * id);
    task.reminders = {TaskReminder{kDay, -3600, TaskReminderRelation::dueDate}};
    task.projectID = id + 100;
    task.repeatAfter = 86400;
    task.repeatMode = 2;
    task.priority = 4;
    task.startDate = kDay.addSecs(-id);
    task.endDate = kDay.addSecs(3 * id);
    task.assignees = {VikunjaUser{id, QStringLiteral("Ada"), QStringLiteral("ada")}};
    TaskAttachment attachment;
    attachment.id = id + 7;
    attachment.taskID = id;
    attachment.file.name = QStringLiteral("notes-%1.pdf").arg(id);
    task.attachments = {attachment};
    task.labels = {VikunjaLabel{id + 5, QStringLiteral("Work"), QStringLiteral("e8e8e8")}};
    task.relatedTasks.insert(QStringLiteral("somethingnew"), {});
    task.hexColor = QStringLiteral("FF8800");
    task.percentDone = 0.5;
    task.identifier = QStringLiteral("WORK-%1").arg(id);
    task.index = id;
    task.isFavorite = true;
    task.coverImageAttachmentID = id + 7;
    task.bucketID = 31;
    task.createdBy = VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")};
    task.created = kDay.addSecs(-10 * id);
    task.updated = kDay.addSecs(10 * id);
    return task;
}

// Task 1 with task 2 as its only subtask, which has task 3, and so on: each level owned by the one above only.
VikunjaTask subtaskChain(qint64 depth)
{
    // Built from the deepest task upwards: for depth 4, task 4 goes into 3, that into 2 and that
    // into 1, which is returned.
    VikunjaTask task = populated(depth);
    for (qint64 id = depth - 1; id >= 1; --id) {
        VikunjaTask parent = populated(id);
        parent.relatedTasks.insert(QStringLiteral("subtask"), {std::move(task)});
        task = std::move(parent);
    }
    return task;
}

VikunjaTask& firstSubtask(VikunjaTask& task)
{
    // Call this only on a task that has a subtask: the lookup adds an empty list for a missing
    // key, and first() needs an element. The reference points into the task passed in.
    return task.relatedTasks[QStringLiteral("subtask")].first();
}

} // namespace

class TestTaskCopy : public QObject
{
    Q_OBJECT

private slots:
    void assignmentCarriesEveryField()
    {
        const VikunjaTask source = subtaskChain(2);
        // The target starts with the values of id 9, so a field left out of the assignment would
        // keep its old value and break the comparison.
        VikunjaTask copied = populated(9);
        copied = source;
        QVERIFY(copied == source);

        VikunjaTask moved = populated(9);
        // Moving from a copy leaves source intact for the comparison.
        VikunjaTask spare = source;
        moved = std::move(spare);
        QVERIFY(moved == source);

        VikunjaTask self = source;
        VikunjaTask& alias = self;
        self = alias;
        QVERIFY(self == source);
    }

    // Walking a subtask chain assigns each task its own subtask; the assignment must not release the subtask
    // while it still reads it.
    void assignsItsOwnSubtask()
    {
        VikunjaTask walk = subtaskChain(4);
        // Copied beforehand, because the assignment below replaces the list that holds the
        // original subtask.
        const VikunjaTask second = firstSubtask(walk);
        walk = firstSubtask(walk);
        QVERIFY(walk == second);
        QCOMPARE(walk.id, 2);
        QCOMPARE(walk.identifier, QStringLiteral("WORK-2"));

        const VikunjaTask third = firstSubtask(walk);
        // The same step with a move: the object moved from sits inside the target's own
        // relatedTasks.
        walk = std::move(firstSubtask(walk));
        QVERIFY(walk == third);
        QCOMPARE(walk.id, 3);

        // Task 4 is the deepest, so after this step no subtask entry is left.
        walk = firstSubtask(walk);
        QCOMPARE(walk.id, 4);
        QCOMPARE(walk.title, populated(4).title);
        QVERIFY(!walk.relatedTasks.contains(QStringLiteral("subtask")));
    }
};

QTEST_GUILESS_MAIN(TestTaskCopy)
#include "tst_taskcopy.moc"
