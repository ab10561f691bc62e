// The task detail pane over a session of 10,000 open tasks, on the offscreen platform, 720 points wide at zoom 1,
// showing tasks with a 5 KB Markdown description, 20 comments, 5 attachments, 10 related tasks and every fact
// row. Each figure runs from the change to the pane having updated and painted (a synchronous repaint), after the
// first show: selecting another such task (goal 40 ms), another of the 10,000 tasks flagged through the session
// (the pane's share, goal 0.5 ms, beside the same change in a session without a pane; no widget may be made or
// dropped), and a comment added to the shown task (goal 5 ms).
#include "Floors.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include "FakeBackend.h"
#include "FakeSignedIn.h"

#include "Session/AppSession.h"
#include "Session/UserDefaults.h"
#include "UI/TaskDetail/TaskDetailView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Ids run from 1 to this count: the two rich tasks take 1 and 2, and plain generated tasks fill 3
// to 10,000.
constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
// The session's clock returns this same instant, so a task due an hour earlier is overdue by the
// same amount in every run.
const Instant kNow = Instant::fromSecs(1'800'000'000);
// The rich tasks the pane shows in turn.
constexpr qint64 kFirst = 1;
constexpr qint64 kSecond = 2;

using Clock = std::chrono::steady_clock;

// Gives seconds as a double because SetIterationTime expects seconds, whatever unit the benchmark
// is displayed in.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString markdownDescription(TaskGenerator::Random& g)
{
    QString text;
    int section = 1;
    // The length is checked only between whole sections, so the text ends at the first section
    // that reaches 5,000 characters or more and no Markdown construct is cut in half.
    while (text.size() < 5000) {
        text += QStringLiteral("## Part %1\n\n").arg(section++);
        text += TaskGenerator::words(g, 40, TaskGenerator::kTaskWords) + QStringLiteral(" **bold** and `code`.\n\n");
        text += QStringLiteral("- ") + TaskGenerator::words(g, 6, TaskGenerator::kTaskWords) +
                QStringLiteral("\n- [x] ") + TaskGenerator::words(g, 5, TaskGenerator::kTaskWords) +
                QStringLiteral("\n\n");
    }
    return text;
}

// Every fact row, a long Markdown description, ten related tasks.
VikunjaTask richTask(TaskGenerator::Random& g, qint64 id, const QList<VikunjaLabel>& labels)
{
    // The generated task supplies what is not overwritten below. Its creation time must be set,
    // since the updated time is derived by dereferencing it.
    VikunjaTask t = TaskGenerator::openTask(g, id, kNow, kProjectCount, labels);
    t.description = markdownDescription(g);
    t.dueDate = kNow.addSecs(-3600);
    t.startDate = kNow.addSecs(86400);
    t.endDate = kNow.addSecs(2 * 86400);
    t.priority = 3;
    t.percentDone = 0.3;
    t.repeatAfter = 86400;
    t.reminders = {TaskReminder{kNow, -3600, TaskReminderRelation::dueDate}, TaskReminder{kNow.addSecs(600), 0, {}}};
    t.assignees = {VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")},
                   VikunjaUser{2, {}, QStringLiteral("bob")}};
    t.labels = labels.mid(0, 4);
    t.createdBy = VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")};
    t.updated = t.created->addSecs(3600);
    t.hexColor = QStringLiteral("1973ff");
    t.identifier = QStringLiteral("P1-%1").arg(id);
    // For r = 0 to 4 the task is filed under "subtask", for 5 to 9 under "related". Those with r =
    // 0, 3, 6 and 9 are done, so each group mixes two done tasks with three open ones.
    for (int r = 0; r < 10; ++r) {
        VikunjaTask related = TaskGenerator::openTask(g, 5000 + r, kNow, kProjectCount, {});
        related.done = r % 3 == 0;
        t.relatedTasks[r < 5 ? QStringLiteral("subtask") : QStringLiteral("related")].append(related);
    }
    return t;
}

// A signed-in session with its fake backend and settings. Members are destroyed in reverse order,
// so the session goes first and the folder holding the settings file last; keep the folder
// declared before the settings, whose initializer already uses its path.
struct Workspace
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::unique_ptr<AppSession> session;

    Workspace()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return kNow; });
        // The fixed seed gives the pane's workspace and the bare one the same data, which makes
        // their times comparable. The one generator is passed through every call, so adding or
        // reordering a call changes all data generated after it.
        TaskGenerator::Random g(20270115);
        const QList<Project> projects = TaskGenerator::projects(g, kProjectCount);
        const QList<VikunjaLabel> labels = TaskGenerator::labels(g, 30);
        QList<VikunjaTask> tasks;
        tasks.reserve(kTaskCount);
        tasks.append(richTask(g, kFirst, labels));
        tasks.append(richTask(g, kSecond, labels));
        for (int id = 3; id <= kTaskCount; ++id)
            tasks.append(TaskGenerator::openTask(g, id, kNow, kProjectCount, labels));
        // The list is put into the session's own order before it is handed over; tasks that
        // compare equal keep their generated order.
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);

        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        FakeSignedIn::signIn(session, backend, projects, labels, std::move(tasks));
        for (const qint64 id : {kFirst, kSecond}) {
            for (int c = 0; c < 20; ++c) {
                TaskComment comment;
                // Ids stay distinct between the two tasks: 100 to 119 for the first and 200 to 219
                // for the second.
                comment.id = id * 100 + c;
                comment.taskID = id;
                comment.comment = TaskGenerator::words(g, 10 + c, TaskGenerator::kTaskWords);
                comment.author = VikunjaUser{1 + c % 2, QStringLiteral("User %1").arg(c % 2), QString()};
                // Comments run from oldest to newest: c = 0 is 20 hours before the fixed instant
                // and c = 19 is one hour before it.
                comment.created = kNow.addSecs(-(20 - c) * 3600);
                comment.updated = comment.created;
                backend->comments.append(comment);
            }
            for (int a = 0; a < 5; ++a) {
                TaskAttachment attachment;
                attachment.id = id * 100 + a;
                attachment.taskID = id;
                attachment.created = kNow.addSecs(-a * 60);
                attachment.file.name = QStringLiteral("file-%1.pdf").arg(a);
                attachment.file.size = 1000 * (a + 1);
                backend->attachments.append(attachment);
            }
        }
        SessionTesting::of(session).setHasLoadedTasks(true);
    }
};

// The view is declared after the workspace so that it is destroyed first, while the session it was
// given as a raw pointer still exists.
struct Pane
{
    Workspace workspace;
    std::unique_ptr<TaskDetailView> view;

    Pane()
    {
        AppContext context;
        context.session = workspace.session.get();
        context.defaults = workspace.defaults;
        view = std::make_unique<TaskDetailView>(context, kFirst);
        view->resize(720, 900);
        view->show();
        // One pass handles only what is pending at that moment. Several passes let an answer that
        // queues further work be followed through.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Both rich tasks shown once: their comments and attachments loaded.
        view->setTaskID(kSecond);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Leaves the first task shown, the state the benchmarks start from.
        view->setTaskID(kFirst);
        settleAndPaint();
    }

    void settleAndPaint()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Paints before returning, where update() would only schedule a paint that could fall
        // outside the measured span.
        view->repaint();
    }
};

// Both are built on first use and shared by the benchmarks, so each benchmark has to leave the
// shown task and its comments as it found them.
std::unique_ptr<Pane> sharedPane;
std::unique_ptr<Workspace> bareWorkspace;

Pane& pane()
{
    if (!sharedPane)
        sharedPane = std::make_unique<Pane>();
    return *sharedPane;
}

Workspace& bare()
{
    if (!bareWorkspace)
        bareWorkspace = std::make_unique<Workspace>();
    return *bareWorkspace;
}

// A task far from the shown ones, flagged and unflagged through the session.
qint64 otherTask()
{
    return kTaskCount / 2;
}

// The session's part of a selection without a pane: the same three loads and their answers.
QCoro::Task<void> loadLikeThePane(AppSession* session, qint64 id)
{
    // A QCoro task starts running when called, so the attachments are already requested while the
    // detail is awaited. Awaiting here at once would put the loads one after the other.
    QCoro::Task<QList<TaskAttachment>> attachments = session->loadAttachments(id);
    co_await session->loadTaskDetail(id);
    co_await std::move(attachments);
}

// The floor runs the loads in the bare session, then the pane makes the same selection; only the
// pane's part becomes the iteration time.
void BM_SelectAnother(benchmark::State& state)
{
    Pane& p = pane();
    Workspace& b = bare();
    // The pane shows the first task on entry, so starting with the second makes even the first
    // iteration a real change.
    qint64 next = kSecond;
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            // The returned task is not awaited; the event passes below carry the coroutine on.
            loadLikeThePane(b.session.get(), next);
            b.session->loadComments(next);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        });
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            p.view->setTaskID(next);
            p.settleAndPaint();
        });
        state.SetIterationTime(secondsSince(begin));
        next = next == kFirst ? kSecond : kFirst;
    }
    p.view->setTaskID(kFirst);
    p.settleAndPaint();
    sides.report(state);
    // The report has to come first, because it fills the two counters read here; a missing counter
    // would read as zero.
    state.counters["pane_share_ms"] = state.counters["own_ms"] - state.counters["floor_ms"];
    state.counters["goal_ms"] = 40;
}

// Both sessions flip the same task once per iteration, so they stay in step. With 200 iterations,
// an even number, the flag ends as it began.
void BM_FlagOther(benchmark::State& state)
{
    Pane& p = pane();
    Workspace& b = bare();
    // Counts descendants at every depth, so a widget rebuilt deep inside the pane counts too.
    const qsizetype children = p.view->findChildren<QWidget*>().size();
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            b.session->toggleFavorite(otherTask());
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        });
        const Clock::time_point begin = Clock::now();
        // No forced repaint: a pane that has nothing to change asks for none, and whatever it asks for is painted
        // while the events are processed.
        sides.own([&] {
            p.workspace.session->toggleFavorite(otherTask());
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        });
        state.SetIterationTime(secondsSince(begin));
    }
    if (p.view->findChildren<QWidget*>().size() != children)
        state.SkipWithError("the pane made or dropped widgets for another task's change");
    sides.report(state);
    state.counters["pane_share_ms"] = state.counters["own_ms"] - state.counters["floor_ms"];
    // The goal is only reported beside the figures; exceeding it fails nothing. It is meant for
    // the pane's share, not for the whole time.
    state.counters["goal_ms"] = 0.5;
}

void BM_CommentAdded(benchmark::State& state)
{
    Pane& p = pane();
    Workspace& b = bare();
    AppSession& session = *p.workspace.session;
    VikunjaTask shown;
    // The session's list is sorted, so the task is looked up by id and not by position.
    for (const VikunjaTask& task : session.tasks()) {
        if (task.id == kFirst)
            shown = task;
    }
    Floors::SideBySide sides;
    for (auto _ : state) {
        state.PauseTiming();
        sides.floor([&] {
            b.session->addComment(shown, QStringLiteral("One more thought on this."));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        });
        // Takes the new comment out again so that the list does not grow from one iteration to the
        // next. The passes above must come first, as removeLast needs a list that is not empty.
        SessionTesting::of(b.session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& all) { all[kFirst].removeLast(); });
        state.ResumeTiming();
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            session.addComment(shown, QStringLiteral("One more thought on this."));
            p.settleAndPaint();
        });
        state.SetIterationTime(secondsSince(begin));
        state.PauseTiming();
        SessionTesting::of(session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& all) { all[kFirst].removeLast(); });
        // Lets the pane drop the removed comment and repaint now, after the time was recorded, so
        // this work does not leak into the next iteration.
        p.settleAndPaint();
        state.ResumeTiming();
    }
    sides.report(state);
    state.counters["pane_share_ms"] = state.counters["own_ms"] - state.counters["floor_ms"];
    state.counters["goal_ms"] = 5;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, since Qt picks its platform plugin when that is
    // constructed.
    QuietPlatform::prepareOffscreenInUTC();
    QApplication app(argc, argv);
    // Manual time makes the value passed to SetIterationTime the reported one, and the fixed
    // iteration count replaces the library's own search for a suitable number.
    benchmark::RegisterBenchmark("BM_SelectAnother", BM_SelectAnother)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("BM_FlagOther", BM_FlagOther)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_CommentAdded", BM_CommentAdded)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
    const int result = Floors::runAll(argc, argv);
    // Widgets must be destroyed while the QApplication exists. Left to themselves, these globals
    // would be destroyed only after main has returned and the application is gone.
    sharedPane.reset();
    bareWorkspace.reset();
    return result;
}
