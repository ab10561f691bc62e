/*
 * Checks the task detail pane as a whole: which copy of a task it shows, what it loads from the
 * backend, and how its header, buttons, description and facts follow the session. A test fills a
 * DetailSession, shows the pane for an id, then changes the session or the id and reads the
 * widgets. The pane reacts to session changes later than the call that made them, so tests call
 * settle or wait with eventually before they check. Backend requests are counted by name, and the
 * counts add up until clearCalls is used.
 */
#include "SessionTesting.h"
#include "TaskDetailTesting.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/TaskDescriptionSection.h"
#include "UI/TaskDetail/TaskDetailHeader.h"
#include "UI/TaskDetail/TaskDetailMetadata.h"
#include "UI/TaskList/TaskActionsMenu.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

// Qt Test runs a slot once for each row of the slot with the same name and _data at its end. Each
// run builds its own DetailSession, so no counts, tasks or zoom carry over from one row to the
// next.
class TestTaskDetailView : public QObject
{
    Q_OBJECT

private slots:
    // Where the id is found decides what is shown and whether the detail is loaded.
    void resolution_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("detailLoads");
        // The last column is the expected number of readTask calls: only a copy from the open
        // tasks is read again in detail. Comments and attachments are loaded once in all four
        // cases.
        QTest::newRow("open and completed: the open copy") << "both"
                                                           << "Open copy" << 1;
        QTest::newRow("completed only") << "completed"
                                        << "Completed copy" << 0;
        QTest::newRow("saved filter only") << "filter"
                                           << "Filter copy" << 0;
        QTest::newRow("fallback only") << "fallback"
                                       << "Fallback copy" << 0;
    }
    void resolution()
    {
        QFETCH(QString, where);
        QFETCH(QString, shown);
        QFETCH(int, detailLoads);
        DetailSession s;
        if (where == QLatin1String("both")) {
            s.withTasks({taskNamed(7, QStringLiteral("Open copy"))});
            // Both copies have id 7 and differ in title alone, so the title shown tells which one
            // was picked.
            SessionTesting::of(s.session).setCompletedTasks({taskNamed(7, QStringLiteral("Completed copy"))});
        } else if (where == QLatin1String("completed")) {
            SessionTesting::of(s.session).setCompletedTasks({taskNamed(7, QStringLiteral("Completed copy"))});
            // The filter copy is there as a rival: the completed copy has to win over it.
            SessionTesting::of(s.session).setSavedFilterTasks({taskNamed(7, QStringLiteral("Filter copy"))});
        } else if (where == QLatin1String("filter")) {
            SessionTesting::of(s.session).setSavedFilterTasks({taskNamed(7, QStringLiteral("Filter copy"))});
        }
        std::optional<VikunjaTask> fallback;
        if (where == QLatin1String("fallback"))
            fallback = taskNamed(7, QStringLiteral("Fallback copy"));
        // The fallback is handed in by the caller and is empty in the other cases; in its own case
        // the session holds no task 7 at all.
        TaskDetailView* pane = s.show(7, fallback);
        QVERIFY(pane->isShowingContent());
        QCOMPARE(pane->header()->titleLabel()->text(), shown);
        QCOMPARE(pane->windowTitle(), shown);
        // The loads are asynchronous, so the comments are waited for. The two counts below are
        // read straight after, which holds only if those requests go out no later than the one for
        // comments.
        QVERIFY(eventually([&] { return s.count("listComments") == 1; }));
        QCOMPARE(s.count("readTask"), detailLoads);
        QCOMPARE(s.count("listTaskAttachments"), 1);
    }

    void unresolvedShowsLoadingUntilTheTaskAppears()
    {
        DetailSession s;
        TaskDetailView* pane = s.show(7);
        QVERIFY(!pane->isShowingContent());
        QVERIFY(pane->loadingPage()->isVisible());
        QCOMPARE(pane->loadingPage()->findChild<QLabel*>(QStringLiteral("detail.loadingLabel"))->text(),
                 QStringLiteral("Loading Task…"));
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-loading"));
        // Found nowhere: all three loads still run, once.
        QVERIFY(eventually([&] { return s.count("listComments") == 1; }));
        QCOMPARE(s.count("readTask"), 1);
        QCOMPARE(s.count("listTaskAttachments"), 1);

        // The task turns up in the session without any call to the pane, which has to notice it by
        // itself and swap the loading page for the content.
        SessionTesting::of(s.session).setCompletedTasks({taskNamed(7, QStringLiteral("Back"))});
        QVERIFY(eventually([&] { return pane->isShowingContent(); }));
        QCOMPARE(pane->header()->titleLabel()->text(), QStringLiteral("Back"));
        // A hide and a show, or the same id again, start nothing more.
        pane->hide();
        pane->show();
        pane->setTaskID(7);
        // Gives a load started by mistake the time to reach the backend before the counts are
        // read.
        DetailSession::settle();
        QCOMPARE(s.count("readTask"), 1);
        QCOMPARE(s.count("listComments"), 1);
    }

    // Another selection goes to the same pane: it loads the new id once, and keeps the scroll position.
    void keptAcrossSelections()
    {
        DetailSession s;
        VikunjaTask a = fullTask(7, QStringLiteral("First"));
        // Long enough at 600 by 500 to scroll past 200. Both tasks get the same text so that the
        // second is as tall as the first; a shorter one would clamp the scroll bar and the kept
        // position could not be seen.
        a.description = QString(QStringLiteral("A long line of text.\n\n")).repeated(80);
        VikunjaTask b = fullTask(8, QStringLiteral("Second"));
        b.description = a.description;
        s.withTasks({a, b});
        TaskDetailView* pane = s.show(7, std::nullopt, {600, 500});
        QVERIFY(eventually([&] { return s.count("listComments") == 1; }));
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 200);
        bar->setValue(200);
        TaskDetailHeader* header = pane->header();
        pane->setTaskID(8);
        DetailSession::settle();
        // The same pointer means the header was updated in place and not built anew for the second
        // task.
        QCOMPARE(pane->header(), header);
        QCOMPARE(header->titleLabel()->text(), QStringLiteral("Second"));
        QCOMPARE(bar->value(), 200);
        // Counts are not cleared between the tasks: one load for 7 and one for 8 make 2.
        QVERIFY(eventually([&] { return s.count("listComments") == 2; }));
        QCOMPARE(s.count("readTask"), 2);
    }

    void linksAndCopies_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("frontend"); // "-": no instance information
        QTest::addColumn<QString>("link");     // empty: none
        QTest::newRow("local workspace") << true << "-"
                                         << "";
        QTest::newRow("server address") << false << "-"
                                        << "https://tasks.example.com/tasks/7";
        // An empty front end address counts as not given, and the server address is used.
        QTest::newRow("empty front end") << false << ""
                                         << "https://tasks.example.com/tasks/7";
        // The path of the front end is kept and its closing slash is not doubled: "/app/" becomes
        // "/app/tasks/7".
        QTest::newRow("front end") << false << "https://web.example.com/app/"
                                   << "https://web.example.com/app/tasks/7";
        // An address that is given but has no host yields no link at all; it does not fall back to
        // the server address.
        QTest::newRow("front end without host") << false << "not a url"
                                                << "";
    }
    void linksAndCopies()
    {
        QFETCH(bool, local);
        QFETCH(QString, frontend);
        QFETCH(QString, link);
        DetailSession s;
        if (local)
            SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        // With "-" no InstanceInfo is set, which is a different case from an InstanceInfo whose
        // frontendURL is empty.
        if (frontend != QLatin1String("-")) {
            InstanceInfo info;
            info.frontendURL = frontend;
            SessionTesting::of(s.session).setInstanceInfo(info);
        }
        s.withTasks({fullTask(7, QStringLiteral("Linked"))});
        TaskDetailView* pane = s.show(7);
        QCOMPARE(pane->copyLinkButton()->isVisible(), !link.isEmpty());
        QClipboard* clipboard = QGuiApplication::clipboard();
        pane->header()->identifierButton()->click();
        // The identifier button copies the link where there is one and its own text otherwise.
        QCOMPARE(clipboard->text(), link.isEmpty() ? QStringLiteral("HOME-7") : link);
        // This click also puts "7" on the clipboard, so the check of the link button below cannot
        // pass on the link left there by the identifier button.
        pane->header()->idButton()->click();
        QCOMPARE(clipboard->text(), QStringLiteral("7"));
        if (!link.isEmpty()) {
            pane->copyLinkButton()->click();
            QCOMPARE(clipboard->text(), link);
        }
    }

    void barStates()
    {
        DetailSession s;
        s.withTasks({fullTask(7, QStringLiteral("Edited")), taskNamed(9, QStringLiteral("Read only"), 8)});
        TaskDetailView* pane = s.show(7);
        QVERIFY(pane->editButton()->isEnabled());
        QCOMPARE(pane->actionsMenu()->task().id, qint64(7));
        QCOMPARE(pane->actionsButton()->menu(), pane->actionsMenu());

        // Any open presentation blocks editing, even one that has nothing to do with task 7.
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::newTask));
        DetailSession::settle();
        QVERIFY(!pane->editButton()->isEnabled());
        // The reason for the disabled button changes here within one turn: the presentation goes
        // and a running change of 7 comes. The toggle's isUpdating shows that the second reason
        // has arrived.
        SessionTesting::of(s.session).setPresentation(std::nullopt);
        SessionTesting::of(s.session).setMutatingTaskIDs({7});
        DetailSession::settle();
        QVERIFY(!pane->editButton()->isEnabled());
        QVERIFY(pane->header()->toggle()->isUpdating());
        SessionTesting::of(s.session).setMutatingTaskIDs({});
        DetailSession::settle();
        pane->editButton()->click();
        QVERIFY(s.session->presentation());
        QCOMPARE(s.session->presentation()->kind(), AppPresentation::Kind::editTask);

        // The click above opened the editor, which would disable the button by itself. With it
        // closed and no change running, the disabled button for 9 comes from the task.
        SessionTesting::of(s.session).setPresentation(std::nullopt);
        pane->setTaskID(9);
        DetailSession::settle();
        QVERIFY(!pane->editButton()->isEnabled());
        QCOMPARE(pane->actionsMenu()->task().id, qint64(9));
    }

    void toggleRoutes()
    {
        DetailSession s;
        s.withTasks({taskNamed(7, QStringLiteral("Open"))});
        VikunjaTask done = taskNamed(8, QStringLiteral("Done"));
        done.done = true;
        SessionTesting::of(s.session).setCompletedTasks({done});
        // Task 8 is put in the backend by hand as well as in the session's completed list, so that
        // both sides hold it when its toggle sends updateTask.
        s.backend->tasks.append(done);
        TaskDetailView* pane = s.show(7);
        // Drops the calls made while the pane was loading, so that the count and first() below
        // speak of this click.
        s.backend->clearCalls();
        pane->header()->toggle()->click();
        QVERIFY(eventually([&] { return s.count("updateTask") == 1; }));
        QCOMPARE(s.backend->callsOf("updateTask").first().task->done, true);

        pane->setTaskID(8);
        DetailSession::settle();
        QVERIFY(pane->header()->toggle()->done());
        QVERIFY(pane->header()->titleLabel()->font().strikeOut());
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-done-task"));
        // Needed a second time: the updateTask sent for 7 would otherwise satisfy the wait for a
        // count of 1 at once, and first() would return it with done set to true.
        s.backend->clearCalls();
        pane->header()->toggle()->click();
        QVERIFY(eventually([&] { return s.count("updateTask") == 1; }));
        QCOMPARE(s.backend->callsOf("updateTask").first().task->done, false);
    }

    // The description is prepared again only for another text: not for the same text of another task, nor for a
    // new format alone.
    void descriptionKeptAcrossEqualTexts()
    {
        DetailSession s;
        VikunjaTask a = taskNamed(7, QStringLiteral("A"));
        a.description = QStringLiteral("Same **text**");
        VikunjaTask b = taskNamed(8, QStringLiteral("B"));
        b.description = a.description;
        VikunjaTask c = taskNamed(9, QStringLiteral("C"));
        // Set before the pane is shown, so that the first and only preparation up to task 9 is
        // made as Markdown.
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        s.withTasks({a, b, c});
        TaskDetailView* pane = s.show(7);
        TaskDetailModel* model = pane->model();
        QCOMPARE(model->descriptionPreparations(), 1);
        QCOMPARE(model->description().kind(), DescriptionContent::Kind::markdown);
        // Id and format change in the same turn while the text stays equal, so the count must stay
        // at 1.
        pane->setTaskID(8);
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::html);
        DetailSession::settle();
        QCOMPARE(model->descriptionPreparations(), 1);
        // Task 9 has no description. Going from a text to none is a change of text, hence the
        // second preparation.
        pane->setTaskID(9);
        DetailSession::settle();
        QCOMPARE(model->descriptionPreparations(), 2);
        QCOMPARE(model->description().kind(), DescriptionContent::Kind::empty);
        QVERIFY(pane->descriptionSection()->view()->emptyLabel()->isVisible());
        QCOMPARE(pane->descriptionSection()->view()->emptyLabel()->text(), QStringLiteral("No description"));
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-empty-description"));
    }

    void htmlDescriptionIsPlainText()
    {
        DetailSession s;
        s.backend->format = TaskDescriptionFormat::html;
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::html);
        VikunjaTask t = taskNamed(7, QStringLiteral("From a version 1 server"));
        // Read as Markdown, the second paragraph would become a heading and lose its "#"; as plain
        // text it must keep the character.
        t.description = QStringLiteral("<p>First <b>bold</b> line</p><p># not a heading</p>");
        s.withTasks({t});
        TaskDetailView* pane = s.show(7);
        MarkdownText* text = pane->descriptionSection()->view()->textView();
        QVERIFY(text->isPlain());
        QVERIFY(text->toPlainText().contains(QStringLiteral("# not a heading")));
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-html-description"));
    }

    // A change elsewhere in the program changes nothing here: no announcement, no widget made or dropped.
    void otherTasksLeaveThePaneAlone()
    {
        DetailSession s;
        QList<VikunjaTask> tasks{fullTask(7, QStringLiteral("Shown"))};
        // Fifty further tasks with ids 100 to 149. As 7 is first in the list, list[10] below is
        // task 109 and list[11] is 110, neither of them shown.
        for (qint64 id = 100; id < 150; ++id)
            tasks.append(taskNamed(id, QStringLiteral("Other %1").arg(id)));
        s.withTasks(tasks);
        TaskDetailView* pane = s.show(7);
        QVERIFY(eventually([&] { return s.count("listComments") == 1; }));
        DetailSession::settle();
        // The spy starts only once the comments are requested and the pane has settled, because
        // announcements from the first load would be counted too.
        QSignalSpy changes(pane->model(), &TaskDetailModel::changed);
        // findChildren searches the whole tree below the pane, so a widget added or removed at any
        // depth changes the number.
        const qsizetype children = pane->findChildren<QWidget*>().size();
        SessionTesting::of(s.session).modifyTasks([](QList<VikunjaTask>& list) { list[10].isFavorite = true; });
        SessionTesting::of(s.session).modifyTasks([](QList<VikunjaTask>& list) { list[11].isFavorite = true; });
        DetailSession::settle();
        QCOMPARE(changes.size(), 0);
        QCOMPARE(pane->findChildren<QWidget*>().size(), children);

        // A change of the shown task is one announcement for the turn, however many signals came.
        SessionTesting::of(s.session).modifyTasks(
            [](QList<VikunjaTask>& list) { list[0].title = QStringLiteral("Renamed"); });
        // Has to follow the renaming without a settle in between; with one, the two changes would
        // fall in separate turns and could give two announcements.
        SessionTesting::of(s.session).setMutatingTaskIDs({7});
        DetailSession::settle();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(pane->header()->titleLabel()->text(), QStringLiteral("Renamed"));
    }

    void headerAndFacts()
    {
        DetailSession s;
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        s.withTasks({fullTask(7, QStringLiteral("Renew the passport before the trip"))});
        TaskDetailView* pane = s.show(7);
        TaskDetailHeader* header = pane->header();
        QVERIFY(header->dot()->isVisible());
        QVERIFY(header->star()->isVisible());
        QCOMPARE(header->star()->accessibleName(), QStringLiteral("Favorite"));
        QCOMPARE(header->identifierButton()->text(), QStringLiteral("HOME-7"));
        QCOMPARE(header->identifierButton()->accessibleName(), QStringLiteral("HOME-7. Copy link."));
        QCOMPARE(header->idButton()->text(), QStringLiteral("ID 7"));
        QCOMPARE(header->idButton()->accessibleName(), QStringLiteral("Task ID 7. Copy."));
        QVERIFY(header->titleLabel()->font().bold());

        QStringList labels;
        for (const TaskMetadataRow& row : pane->metadata()->rows())
            labels.append(row.label);
        QCOMPARE(labels, (QStringList{"Due", "Defer Until", "Priority", "Progress", "Repeats", "Reminders",
                                      "Assigned To", "Labels", "Created", "Updated"}));
        // The overdue date in red; the priority's weight.
        const QLabel* due = pane->metadata()->valueWidgets()[0]->findChild<QLabel*>();
        // Value widgets pair with the rows by index, so the first belongs to "Due".
        QCOMPARE(due->palette().color(QPalette::WindowText), ViewColors::red());
        QCOMPARE(due->font().weight(), QFont::Medium);
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-full-zoom-1.0"));

        s.appearance->setInterfaceZoom(1.5);
        s.surface->resize(1100, 1300);
        DetailSession::settle();
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-full-zoom-1.5"));

        VikunjaTask plain = taskNamed(7, QStringLiteral("Plain"));
        // The same id with a bare copy: the visible pane has to empty itself from the session's
        // change alone, without setTaskID.
        s.withTasks({plain});
        DetailSession::settle();
        QVERIFY(!header->dot()->isVisible());
        QVERIFY(!header->star()->isVisible());
        QVERIFY(!header->identifierButton()->isVisible());
        QVERIFY(header->idButton()->isVisible());
        QVERIFY(pane->metadata()->rows().isEmpty());
        // With no rows left the metadata box stays visible, so emptiness is told from rows() and
        // not from visibility.
        QVERIFY(pane->metadata()->isVisible());
    }

    // Each fact's label sits on the baseline of the first line of its value, at any zoom and width.
    void factsShareTheirLabelsBaseline_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("width");
        QTest::newRow("1.0 wide") << 1.0 << 900;
        QTest::newRow("1.0 narrow") << 1.0 << 420;
        QTest::newRow("1.5 wide") << 1.5 << 1100;
    }
    void factsShareTheirLabelsBaseline()
    {
        QFETCH(double, zoom);
        QFETCH(int, width);
        DetailSession s;
        s.withTasks({fullTask(7, QStringLiteral("Renew the passport before the trip"))});
        TaskDetailView* pane = s.show(7);
        s.appearance->setInterfaceZoom(zoom);
        s.surface->resize(width, 1300);
        DetailSession::settle();
        TaskDetailMetadata* facts = pane->metadata();
        // Where the first line of a label's text stands, in the box's coordinates.
        const auto baseline = [facts](const QLabel* label) {
            // boundingRect must get the alignment and wrapping the label has. Without the wrap
            // flag, a value of several lines would be measured as one line, and the top of a
            // vertically centred text would come out wrong.
            const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
            const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
            // The baseline lies one ascent below the top of the text: with the top at 4 and an
            // ascent of 12 it is at 16 in the label. mapTo then moves it into the coordinates of
            // the facts box, which must be an ancestor of the label, so that labels and values can
            // be compared.
            return label->mapTo(facts, QPoint(0, text.top() + label->fontMetrics().ascent())).y();
        };
        const QList<QLabel*> labels = facts->findChildren<QLabel*>(QStringLiteral("detail.metadata.label"));
        const QList<QWidget*> values = facts->valueWidgets();
        // Labels and values are matched by index below; a different number would pair the wrong
        // ones or run past the end of values.
        QCOMPARE(labels.size(), values.size());
        int compared = 0;
        QStringList apart;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QLabel* value = nullptr;
            for (const QLabel* text : values[i]->findChildren<QLabel*>()) {
                // Picks the topmost label that has text, which holds the value's first line. At
                // equal height the one found first stays.
                if (!text->text().isEmpty() && (!value || text->y() < value->y()))
                    value = text;
            }
            // A value without any text has no baseline to compare and is left out of the count.
            if (!value)
                continue;
            ++compared;
            // One pixel of rounding is allowed: 16 against 17 passes, 16 against 18 is reported.
            // Misfits are collected so that a failure names all of them.
            if (std::abs(baseline(labels[i]) - baseline(value)) > 1)
                apart.append(QStringLiteral("%1 %2 against %3")
                                 .arg(labels[i]->text())
                                 .arg(baseline(labels[i]))
                                 .arg(baseline(value)));
        }
        QVERIFY2(apart.isEmpty(), qPrintable(apart.join(QStringLiteral(", "))));
        // Guards against passing with little compared, for instance if the values stopped using
        // labels.
        QVERIFY(compared >= 8);
        // The row's name becomes part of the file name: "1.0 wide" gives "detail-facts-1.0-wide".
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-facts-") +
                                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // A value wrapped at one width takes the height of its lines at the next, whichever way the pane changes, and
    // stays within the pane: no line (a reminder's or a date's time of day) is cut off.
    void wrappedFactsFollowThePanesWidth_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QList<int>>("widths");
        // The widths are applied in order to one and the same pane. The order matters, since each
        // layout starts from the heights left by the width before it.
        QTest::newRow("narrowed") << 1.0 << true << QList<int>{760, 300};
        QTest::newRow("narrowed without progress") << 1.0 << false << QList<int>{760, 300};
        QTest::newRow("narrowed in steps") << 1.0 << true << QList<int>{900, 520, 400, 300};
        QTest::newRow("widened") << 1.0 << true << QList<int>{300, 420, 760};
        QTest::newRow("narrowed at 1.5") << 1.5 << true << QList<int>{1100, 450};
    }
    void wrappedFactsFollowThePanesWidth()
    {
        QFETCH(double, zoom);
        QFETCH(bool, progress);
        QFETCH(QList<int>, widths);
        DetailSession s;
        VikunjaTask task = fullTask(7, QStringLiteral("Renew the passport before the trip"));
        // Adds a reminder one day (86,400 seconds) after the moment 1,800,000,000, so that the
        // reminders take more room.
        task.reminders.append(TaskReminder{Instant::fromSecs(1'800'000'000 + 86'400), 0, TaskReminderRelation::none});
        if (!progress)
            task.percentDone = 0;
        s.withTasks({task});
        // Lower than the pane's content: no spare height to hide a row that is too low.
        const int height = int(500 * zoom);
        TaskDetailView* pane = s.show(7, std::nullopt, QSize(widths.first(), height));
        s.appearance->setInterfaceZoom(zoom);
        DetailSession::settle();
        // The first width is the one the pane was shown with, so the first pass checks the
        // starting layout, after the zoom, before any change of width.
        for (int width : std::as_const(widths)) {
            s.surface->resize(width, height);
            // The resize is asked of the surface; the facts are measured only when the pane itself
            // has reached the width.
            QTRY_COMPARE(pane->width(), width);
            DetailSession::settle();
            const QStringList unfit = unfitFacts(pane);
            QVERIFY2(unfit.isEmpty(),
                     qPrintable(QStringLiteral("at %1: ").arg(width) + unfit.join(QStringLiteral(", "))));
        }
        UITesting::savePicture(s.surface.get(), QStringLiteral("detail-facts-after-") +
                                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTaskDetailView)
#include "tst_taskdetailview.moc"
