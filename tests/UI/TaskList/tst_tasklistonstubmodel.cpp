// The open task list over a small stand-in for its screen model and no session: it shows the model's title,
// lines and selection, follows the model's changes and signals, and lays the overlay the model's state asks for.
// Pictures go to pictures/ beside the test.
#include "../UITesting.h"
#include "BackendSession.h"

#include "Model/Calendar.h"
#include "Session/UserDefaults.h"
#include "UI/TaskList/TaskListView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers a "Today" header over its tasks, in order, and whatever state a test sets.
class StubTaskList : public TaskListModel
{
public:
    // The base gets no session, so what the view asks for has to be answered by the overrides from
    // the fields below.
    StubTaskList()
        : TaskListModel(nullptr, List::open)
    {}

    // Ignores the list shown, the sort order and the flags, and makes new lines on each call.
    QList<Line> openLines(const TaskListItemModel&, TaskListSortOption, bool, bool, bool* hasOpenTasks) override
    {
        // Lets a test tell how often the view asked for lines, by comparing the count before and
        // after a change.
        ++reads;
        QList<Line> lines;
        if (!tasks.isEmpty()) {
            TaskListEntry header;
            header.kind = TaskListEntry::Kind::header;
            header.section = TaskDateSection::today;
            header.count = tasks.size();
            lines.append(Line::of(std::move(header)));
        }
        // A fixed time keeps the rows' content independent of the day the test runs.
        const Instant now = Instant::fromSecs(1'800'000'000);
        for (const VikunjaTask& task : std::as_const(tasks)) {
            TaskListEntry row;
            row.kind = TaskListEntry::Kind::task;
            row.taskID = task.id;
            row.setContent(TaskRowContent::make(task, nullptr, false, false, true, now, Calendar::system()));
            lines.append(Line::of(std::move(row)));
        }
        // The pointer is optional and may be null when the caller has no use for the answer.
        if (hasOpenTasks)
            *hasOpenTasks = !tasks.isEmpty();
        return lines;
    }
    // Returns a copy of the current record with the line's id, or nullopt if no task has it, for
    // instance after the task was removed.
    std::optional<VikunjaTask> task(const TaskListEntry& line) const override
    {
        for (const VikunjaTask& task : tasks) {
            if (task.id == line.taskID)
                return task;
        }
        return std::nullopt;
    }
    QString title() const override { return heading; }
    QString searchText() const override { return search; }
    std::optional<qint64> selectedTaskID() const override { return selected; }
    bool isLoadingFirstTasks() const override { return loading; }

    // Writing to these fields announces nothing. A test has to call scheduleChange() or emit the
    // matching signal afterwards for the view to take notice.
    QList<VikunjaTask> tasks;
    QString heading = QStringLiteral("Errands");
    QString search;
    std::optional<qint64> selected;
    bool loading = false;
    int reads = 0;
};

// Holds a view over the stub along with the settings it needs. Members are destroyed in reverse
// order: the view first, then the settings, and last the folder in which the settings file lies.
struct Rig
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    // Not owned: the view takes the stub over, so this pointer is good only as long as the view
    // lives.
    StubTaskList* model = nullptr;
    std::unique_ptr<TaskListView> view;

    explicit Rig(QList<VikunjaTask> tasks = {taskNamed(1, QStringLiteral("Buy stamps")),
                                             taskNamed(2, QStringLiteral("Return the library books")),
                                             taskNamed(3, QStringLiteral("Pick up the parcel"))})
    {
        // The stub is filled before it is handed over, so the view finds tasks and selection at
        // its first read. The selection is 2 even where a test passes no such task.
        auto stub = std::make_unique<StubTaskList>();
        stub->tasks = std::move(tasks);
        stub->selected = 2;
        model = stub.get();
        AppContext context;
        context.defaults = defaults;
        view = std::make_unique<TaskListView>(context, std::move(stub));
        view->resize(520, 360);
        view->show();
    }
    QStringList lines() const
    {
        // Only headers are told apart from tasks, as the stub makes no other kind of line.
        QStringList out;
        for (const TaskListEntry& entry : view->model()->entries()) {
            out.append(entry.kind == TaskListEntry::Kind::header
                           ? QStringLiteral("# %1 %2").arg(entry.section.title()).arg(entry.count)
                           : entry.content().title());
        }
        return out;
    }
    qint64 currentTaskID() const
    {
        // Without a current row the index is invalid and its data empty, which reads as 0; the
        // tasks here therefore use ids from 1 up.
        return view->list()->currentIndex().data(TaskListItemModel::taskIDRole).toLongLong();
    }
};

} // namespace

class TestTaskListOnStubModel : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the language and region, so that formatted text does not depend on the machine's
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void showsTheModelsTitleLinesAndSelection()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.view.get()));
        QCOMPARE(rig.view->titleLabel()->text(), QStringLiteral("Errands"));
        QCOMPARE(rig.lines(),
                 (QStringList{"# Today 3", "Buy stamps", "Return the library books", "Pick up the parcel"}));
        QCOMPARE(rig.currentTaskID(), 2);
        QCOMPARE(rig.view->overlayState(), QString());
        UITesting::savePicture(rig.view.get(), QStringLiteral("tasklist-stub"));
    }

    // One change announced is one read of the lines, at the next turn; the selection and the search text follow
    // their own signals at once.
    void followsTheModel()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.view.get()));
        // The view has already read the lines while being set up, so only the difference from this
        // count matters.
        const int reads = rig.model->reads;
        // One task leaves and one comes, so the header still counts 3. The selected task 2 moves
        // up to be the first row and must stay current.
        rig.model->tasks.removeFirst();
        rig.model->tasks.append(taskNamed(4, QStringLiteral("Call the plumber")));
        rig.model->scheduleChange();
        rig.model->scheduleChange();
        QTRY_COMPARE(rig.lines(),
                     (QStringList{"# Today 3", "Return the library books", "Pick up the parcel", "Call the plumber"}));
        QCOMPARE(rig.model->reads, reads + 1);
        QCOMPARE(rig.currentTaskID(), 2);

        // No event loop runs between the signal and the check, so the view has to react within the
        // emit itself.
        rig.model->selected = 4;
        emit rig.model->selectedTaskChanged();
        QCOMPARE(rig.currentTaskID(), 4);

        rig.model->search = QStringLiteral("parcel");
        emit rig.model->searchTextChanged();
        QCOMPARE(rig.view->searchField()->text(), QStringLiteral("parcel"));
    }

    void laysTheOverlayTheModelAsksFor_data()
    {
        QTest::addColumn<bool>("hasTasks");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("overlay");
        // The view shows different overlays for the same empty list: a search text turns "No Open
        // Tasks" into "No Results", and a first load shows "loading".
        QTest::newRow("tasks") << true << false << QString() << QString();
        QTest::newRow("no tasks") << false << false << QString() << QStringLiteral("No Open Tasks");
        QTest::newRow("no results") << false << false << QStringLiteral("zzz") << QStringLiteral("No Results");
        QTest::newRow("first load") << false << true << QString() << QStringLiteral("loading");
    }
    void laysTheOverlayTheModelAsksFor()
    {
        QFETCH(bool, hasTasks);
        QFETCH(bool, loading);
        QFETCH(QString, search);
        QFETCH(QString, overlay);
        Rig rig(hasTasks ? QList<VikunjaTask>{taskNamed(1, QStringLiteral("Buy stamps"))} : QList<VikunjaTask>{});
        QVERIFY(QTest::qWaitForWindowExposed(rig.view.get()));
        // The view is already on screen with the defaults, so the new state takes effect only
        // through the change scheduled here. That arrives with a later turn of the event loop,
        // which is why the overlay is awaited and not compared at once.
        rig.model->loading = loading;
        rig.model->search = search;
        rig.model->scheduleChange();
        QTRY_COMPARE(rig.view->overlayState(), overlay);
        // Only the "no tasks" row saves a picture, so the other rows do not overwrite it.
        if (!hasTasks && !loading && search.isEmpty())
            UITesting::savePicture(rig.view.get(), QStringLiteral("tasklist-stub-empty"));
    }
};

QTEST_MAIN(TestTaskListOnStubModel)
#include "tst_tasklistonstubmodel.moc"
