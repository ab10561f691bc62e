// The Edit Task sheet over one of 10,000 server-shaped tasks with accented titles, in a session over a backend that
// answers at once, on the offscreen platform at zoom 1.0. Measured: a task flagged elsewhere (one session change),
// the sheet refreshed and painted (goal 4 ms); a keystroke in "Find an open task" that matches none of the titles,
// the candidates and the menu updated and painted (goal 8 ms); and the opening of the sheet. Beside each, its floor
// in the same run: the session's own part of the change, one pass over the titles folded beforehand, and showing
// an empty window of the sheet's size.
#include "FakeSignedIn.h"
#include "Floors.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include "FakeBackend.h"

#include "Session/AppSession.h"
#include "Session/TextFolding.h"
#include "Session/UserDefaults.h"
#include "UI/TaskEditor/TaskEditorModel.h"
#include "UI/TaskEditor/TaskEditorView.h"
#include "UI/TaskEditor/TaskRelationsSection.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
constexpr qint64 kEdited = 5000;
// 2027-01-15 08:00 UTC.
const Instant kNow = Instant::fromSecs(1'800'000'000);

using Clock = std::chrono::steady_clock;

struct Workspace
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::unique_ptr<AppSession> session;
    std::unique_ptr<TaskEditorView> sheet;

    Workspace()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return kNow; });
        TaskGenerator::Random g(20270115);
        const QList<Project> projects = TaskGenerator::projects(g, kProjectCount);
        const QList<VikunjaLabel> labels = TaskGenerator::labels(g, 30);
        QList<VikunjaTask> tasks;
        tasks.reserve(kTaskCount);
        for (int id = 1; id <= kTaskCount; ++id) {
            VikunjaTask task = TaskGenerator::openTask(g, id, kNow, kProjectCount, labels);
            // Accented titles: the costly case of folding.
            task.title += QStringLiteral(" — résumé été");
            tasks.append(task);
        }
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);
        FakeSignedIn::signIn(session, backend, projects, labels, std::move(tasks));
    }

    void open()
    {
        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        sheet = std::make_unique<TaskEditorView>(context, *session->openTask(kEdited));
        sheet->resize(sheet->minimumSize());
        sheet->show();
        settle();
    }
    // One turn of the event loop (the coalesced recomputation, pending layouts), then the paint.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        sheet->repaint();
    }
};

// Released before the application object goes: a widget outliving it crashes at exit.
std::unique_ptr<Workspace> workspace;
Workspace& shared()
{
    if (!workspace) {
        workspace = std::make_unique<Workspace>();
        workspace->open();
    }
    return *workspace;
}

void BM_TaskFlaggedElsewhere(benchmark::State& state)
{
    Workspace& w = shared();
    const qint64 other = w.session->tasks().at(3).id;
    Floors::SideBySide sides;
    for (auto _ : state) {
        // The session's part alone.
        sides.floor([&] { w.session->toggleFavorite(other); });
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        w.session->toggleFavorite(other);
        w.settle();
        const double ms = Floors::elapsedMillis(start);
        sides.ownMillis(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    sides.report(state);
    state.counters["budget_ms"] = 4.0;
}

void BM_SearchKeystrokeMatchingNone(benchmark::State& state)
{
    Workspace& w = shared();
    QLineEdit* search = w.sheet->relationsSection()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("zq"));
    w.settle();
    const QString folded = TextFolding::folded(QStringLiteral("zqx"));
    QStringList foldedTitles;
    for (const VikunjaTask& task : w.session->tasks())
        foldedTitles.append(TextFolding::folded(task.title));
    Floors::SideBySide sides;
    bool forward = true;
    for (auto _ : state) {
        sides.floor([&] {
            int found = 0;
            for (const QString& title : std::as_const(foldedTitles))
                found += title.contains(folded) ? 1 : 0;
            benchmark::DoNotOptimize(found);
        });
        const auto start = Clock::now();
        QTest::keyClick(search, forward ? Qt::Key_X : Qt::Key_Backspace);
        w.settle();
        const double ms = Floors::elapsedMillis(start);
        forward = !forward;
        sides.ownMillis(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    if (!w.sheet->model()->relationCandidates().isEmpty())
        state.SkipWithError("the search matched a task");
    sides.report(state);
    state.counters["budget_ms"] = 8.0;
}

void BM_OpenSheet(benchmark::State& state)
{
    Workspace& w = shared();
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([] {
            QScrollArea empty;
            empty.resize(500, 680);
            empty.show();
            QCoreApplication::processEvents();
            empty.repaint();
        });
        const auto start = Clock::now();
        w.open();
        const double ms = Floors::elapsedMillis(start);
        sides.ownMillis(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    sides.report(state);
}

} // namespace

int main(int argc, char** argv)
{
    QuietPlatform::prepareOffscreenInUTC();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::RegisterBenchmark("BM_TaskFlaggedElsewhere", BM_TaskFlaggedElsewhere)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_SearchKeystrokeMatchingNone", BM_SearchKeystrokeMatchingNone)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_OpenSheet", BM_OpenSheet)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int result = Floors::runAll(argc, argv);
    workspace.reset();
    return result;
}
