// The detail pane in the real window over a local workspace in a temporary folder: a task with a description, an
// attachment and a related task in another project is selected; a comment is written, edited and deleted; the
// attachment is previewed and saved; the related task is opened; the task is completed from the header.

#include "FakeHotKeySystem.h"
#include "LocalProgramRun.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "../UI/UITesting.h"
#include "App/KovraApplication.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/SessionErrorPresenter.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"
#include "UI/TaskDetail/AttachmentRow.h"
#include "UI/TaskDetail/AttachmentsSection.h"
#include "UI/TaskDetail/CommentComposer.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/RelationRow.h"
#include "UI/TaskDetail/RelationsSection.h"
#include "UI/TaskDetail/TaskDetailHeader.h"
#include "UI/TaskDetail/TaskDetailView.h"
#include "UI/TaskList/TaskCompletionToggle.h"
#include "UI/TaskList/TaskListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <ctime>

namespace {

constexpr qint64 day = 86'400'000;

// A run of the program with what these tests read of its window.
struct ProgramRun : LocalProgramRun
{
    using LocalProgramRun::LocalProgramRun;

    // The detail column's pane once it is on screen, else null.
    TaskDetailView* pane() const
    {
        auto* main = window().findChild<MainView*>();
        auto* view = main ? qobject_cast<TaskDetailView*>(main->detailView()) : nullptr;
        return view && view->isVisible() && view->isShowingContent() ? view : nullptr;
    }
};

} // namespace

class TaskDetailEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void aTaskReadWrittenOnAndCompletedInThePane()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        QVERIFY(run.open());
        AppSession& session = run.session();
        const qint64 inbox = *session.writableProjectIDs().cbegin();
        ProjectDraft draft;
        draft.title = QStringLiteral("Travel");
        const auto travel = runToEnd(session.createProject(draft));
        QVERIFY(travel.value && *travel.value);
        const auto pack = runToEnd(session.createTaskAndReturn(
            QStringLiteral("Pack"), QStringLiteral("Socks and **shoes**"), std::nullopt, inbox, false));
        const auto hotel = runToEnd(session.createTaskAndReturn(QStringLiteral("Book hotel"), QString(), std::nullopt,
                                                                (*travel.value)->id, false));
        QVERIFY(pack.value && *pack.value && hotel.value && *hotel.value);
        const VikunjaTask task = **pack.value;
        const qint64 hotelID = (*hotel.value)->id;
        const QList<TaskUploadFile> files{
            TaskUploadFile{QStringLiteral("list.txt"), QStringLiteral("text/plain"), QByteArray("socks\nshoes\n")}};
        QVERIFY(runToEnd(session.uploadAttachments(task, files)).value.value_or(false));
        QVERIFY(
            runToEnd(session.changeRelation(task, hotelID, TaskRelationKind::related, false)).value.value_or(false));
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());

        // 1. Selected, the task shows in the detail column.
        session.navigate(SidebarSelection::project(inbox));
        SessionTesting::of(session).setSelectedTaskID(task.id);
        TaskDetailView* pane = nullptr;
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == task.id);
        QCOMPARE(pane->windowTitle(), QStringLiteral("Pack"));

        // 2. A comment written with Ctrl+Return appears under "You".
        CommentsSection* comments = pane->comments();
        QTRY_VERIFY(!session.loadingCommentTaskIDs().contains(task.id));
        AutoGrowingTextEdit* composer = comments->composer()->field();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("Passport first"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(comments->rows().size(), 1);
        CommentRow* row = comments->rows().first();
        QCOMPARE(row->authorLabel()->text(), QStringLiteral("You"));
        QTRY_VERIFY(composer->toPlainText().isEmpty());

        // 3. Edited, then deleted through the confirmation.
        row->contextMenu()->actions()[0]->trigger();
        row->editor()->setPlainText(QStringLiteral("Passport and tickets"));
        QTest::keyClick(row->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!row->isEditing());
        QCOMPARE(session.commentsByTaskID().value(task.id).value(0).comment, QStringLiteral("Passport and tickets"));
        row->contextMenu()->actions()[1]->trigger();
        QMessageBox* alert = nullptr;
        QTRY_VERIFY((alert = run.window().findChild<MainView*>()->alerts()->box()) && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Delete Comment?"));
        QPushButton* remove = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("Delete"))
                remove = qobject_cast<QPushButton*>(button);
        }
        QVERIFY(remove);
        remove->click();
        QTRY_VERIFY(comments->rows().isEmpty());
        QVERIFY(session.commentsByTaskID().value(task.id).isEmpty());

        // 4. The attachment opens in a preview window.
        AttachmentsSection* attachments = pane->attachments();
        QTRY_COMPARE(attachments->rows().size(), 1);
        QTest::mouseClick(attachments->rows().first()->openArea(), Qt::LeftButton);
        QTRY_VERIFY(attachments->preview() && attachments->preview()->isVisible());
        QCOMPARE(attachments->preview()->textView()->toPlainText(), QStringLiteral("socks\nshoes\n"));
        attachments->preview()->close();

        // 5. Saved into a folder: the file is there and the row is plain again.
        QTemporaryDir target;
        attachments->setSaveFolder(target.path());
        attachments->rows().first()->saveButton()->click();
        QTRY_VERIFY(attachments->saveDialog() && attachments->saveDialog()->isVisible());
        static_cast<QDialog*>(attachments->saveDialog())->accept();
        QTRY_VERIFY(!attachments->rows().first()->isAvailable());
        QFile saved(target.filePath(QStringLiteral("list.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("socks\nshoes\n"));

        // 6. The related task opens: it is selected in its project.
        RelationsSection* relations = pane->relations();
        QTRY_COMPARE(relations->rows().size(), 1);
        relations->rows().first()->click();
        QTRY_COMPARE(session.selectedTaskID(), std::optional<qint64>(hotelID));
        QCOMPARE(session.selection(), std::optional(SidebarSelection::project((*travel.value)->id)));
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == hotelID);

        // 7. Back on the first task, its header's control completes it: busy while in flight, then the column
        // follows the session's selection once the task left the open list.
        session.navigate(SidebarSelection::project(inbox));
        SessionTesting::of(session).setSelectedTaskID(task.id);
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == task.id);
        TaskCompletionToggle* toggle = pane->header()->toggle();
        bool sawUpdating = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, pane,
                         [&] { sawUpdating = sawUpdating || pane->header()->toggle()->isUpdating(); });
        poll.start();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(std::none_of(session.tasks().cbegin(), session.tasks().cend(),
                                 [&](const VikunjaTask& t) { return t.id == task.id; }));
        poll.stop();
        QVERIFY(sawUpdating);
        const std::optional<qint64> selected = session.selectedTaskID();
        QVERIFY(selected != std::optional<qint64>(task.id));
        if (selected)
            QTRY_VERIFY((pane = run.pane()) && pane->taskID() == *selected);
        else
            QTRY_VERIFY(!run.pane());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(TaskDetailEndToEndTest)
#include "tst_taskdetailendtoend.moc"
