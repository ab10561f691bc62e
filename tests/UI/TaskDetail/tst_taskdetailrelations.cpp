/*
 * Checks the related tasks shown in the task detail pane: how they are grouped and ordered, that
 * the section hides when it has nothing to list, and where a click on a row leads. Each test fills
 * relatedTasks of task 7, hands the task to the session with withTasks and only then calls
 * show(7). Results are read back from the pane's RelationsSection and, for clicks, from the
 * session.
 */
#include "SessionTesting.h"
#include "TaskDetailTesting.h"

#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/RelationRow.h"
#include "UI/TaskDetail/RelationsSection.h"

#include <QAccessible>
#include <QLabel>

namespace {

VikunjaTask related(qint64 id, const QString& title, bool done = false)
{
    VikunjaTask t = taskNamed(id, title);
    t.done = done;
    return t;
}

} // namespace

class TestTaskDetailRelations : public QObject
{
    Q_OBJECT

private slots:
    void groupsAndRows()
    {
        DetailSession s;
        VikunjaTask shown = taskNamed(7, QStringLiteral("Shown"));
        shown.relatedTasks.insert(QStringLiteral("blocking"), {related(11, QStringLiteral("Paint the hall"))});
        shown.relatedTasks.insert(QStringLiteral("blocked"), {related(12, QStringLiteral("Buy paint"), true)});
        // Task 10 has the lower id, is inserted first and also comes first in plain text order
        // ("1" before "2"), so none of these can give the order expected below, with Task 2 on
        // top.
        shown.relatedTasks.insert(QStringLiteral("subtask"),
                                  {related(13, QStringLiteral("Task 10")), related(14, QStringLiteral("Task 2"))});
        shown.relatedTasks.insert(QStringLiteral("nonsense"), {related(15, QStringLiteral("Never shown"))});
        s.withTasks({shown});
        TaskDetailView* pane = s.show(7);
        RelationsSection* section = pane->relations();
        QVERIFY(section->isVisible());
        QStringList headings;
        for (QLabel* heading : section->headings())
            headings.append(heading->text());
        // The order goes by kind: neither by insertion nor by key, which would put "blocked"
        // before "subtask".
        QCOMPARE(headings, (QStringList{"Subtasks", "Blocked By", "Blocks"}));
        QStringList titles;
        for (RelationRow* row : section->rows())
            titles.append(row->task().title);
        QCOMPARE(titles, (QStringList{"Task 2", "Task 10", "Buy paint", "Paint the hall"}));

        // The index runs across the groups: two subtasks come first, so 2 is the one completed
        // task, Buy paint.
        RelationRow* done = section->rows()[2];
        QVERIFY(done->focusPolicy() & Qt::TabFocus);
        QCOMPARE(done->accessibleName(), QStringLiteral("Buy paint"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(done);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Completed"));
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(QAccessible::queryAccessibleInterface(section->rows()[0])->text(QAccessible::Value),
                 QStringLiteral("Not Completed"));
        UITesting::savePicture(section, QStringLiteral("relations-groups"));

        // The headings keep their weight when the zoom changes.
        QLabel* heading = section->headings().first();
        const double points = heading->font().pointSizeF();
        s.appearance->setInterfaceZoom(1.5);
        DetailSession::settle();
        QCOMPARE(heading->font().pointSizeF(), points * 1.5);
        QCOMPARE(heading->font().weight(), QFont::DemiBold);
    }

    void noRelationsTakeNoRoom()
    {
        DetailSession s;
        VikunjaTask shown = taskNamed(7, QStringLiteral("Alone"));
        // A kind that is present with an empty list must count the same as no relation.
        shown.relatedTasks.insert(QStringLiteral("related"), {});
        s.withTasks({shown});
        TaskDetailView* pane = s.show(7);
        QVERIFY(!pane->relations()->isVisible());
        QVERIFY(pane->relations()->rows().isEmpty());
    }

    // An open task is revealed in its list; anything else opens the editor on the embedded copy.
    void openRoutes()
    {
        DetailSession s;
        VikunjaTask shown = taskNamed(7, QStringLiteral("Shown"));
        VikunjaTask embeddedDone = related(12, QStringLiteral("Done elsewhere"), true);
        embeddedDone.description = QStringLiteral("as embedded");
        shown.relatedTasks.insert(QStringLiteral("related"),
                                  {related(11, QStringLiteral("Open sibling")), embeddedDone});
        // The session itself holds 11 but not 12, which exists just as the copy inside task 7.
        s.withTasks({shown, taskNamed(11, QStringLiteral("Open sibling"), 6)});
        // Open sibling does not match this search, so revealing it has to clear the text.
        SessionTesting::of(s.session).setSearchText(QStringLiteral("Shown"));
        TaskDetailView* pane = s.show(7);
        // Rows are sorted by title here: Done elsewhere is rows[0] and Open sibling rows[1], the
        // reverse of the insertion order.
        const QList<RelationRow*> rows = pane->relations()->rows();
        QCOMPARE(rows.size(), 2);
        QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() - 40, rows[1]->height() / 2));
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(11));
        QVERIFY(s.session->searchText().isEmpty());
        QVERIFY(!s.session->presentation());

        // The row pointers were taken before the first click, so this relies on the section
        // keeping its widgets while the selection changes.
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QVERIFY(s.session->presentation());
        QCOMPARE(s.session->presentation()->kind(), AppPresentation::Kind::editTask);
        QCOMPARE(s.session->presentation()->task()->description, QStringLiteral("as embedded"));
    }
};

QTEST_MAIN(TestTaskDetailRelations)
#include "tst_taskdetailrelations.moc"
