// The project sheet over a workspace of 5,000 projects, on the offscreen platform at zoom 1, editing a project with
// 1,000 projects below it (a chain 500 deep and 500 direct children). Built, seeded, shown and painted with its
// parent choices filled (goal 30 ms, beside a bare sheet with one combo box of the same 5,000 titles); and a change
// of the writable projects while it is open refilling the picker (goal 10 ms).
#include "Floors.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"

#include "Session/AppSession.h"
#include "Session/UserDefaults.h"
#include "UI/ProjectEditor/ProjectEditorView.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kProjectCount = 5000;
constexpr qint64 kEdited = 1;
constexpr int kChain = 500;
constexpr int kFan = 500;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Project project(qint64 id, qint64 parent)
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("Project %1").arg(id);
    p.parentProjectID = parent;
    p.maxPermission = 2;
    p.position = double(id);
    return p;
}

// Project 1 with a chain of 500 below it and 500 direct children; the rest in groups of ten under top-level ones.
QList<Project> workspaceProjects()
{
    QList<Project> projects{project(kEdited, 0)};
    qint64 id = 2;
    for (int i = 0; i < kChain; ++i, ++id)
        projects.append(project(id, i == 0 ? kEdited : id - 1));
    for (int i = 0; i < kFan; ++i, ++id)
        projects.append(project(id, kEdited));
    qint64 group = 0;
    for (; id <= kProjectCount; ++id) {
        if ((id % 10) == 0 || group == 0)
            group = id;
        projects.append(project(id, group == id ? 0 : group));
    }
    return projects;
}

struct Workspace
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    std::unique_ptr<AppSession> session;

    Workspace()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return Instant::fromSecs(1'800'000'000); });
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        session->applyProjectSnapshot(workspaceProjects());
    }

    AppContext context() const
    {
        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        return context;
    }
};

std::unique_ptr<Workspace> sharedWorkspace;

Workspace& workspace()
{
    if (!sharedWorkspace)
        sharedWorkspace = std::make_unique<Workspace>();
    return *sharedWorkspace;
}

const Project& edited()
{
    return workspace().session->projectsByID().find(kEdited).value();
}

void settleAndPaint(QWidget* widget)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    widget->repaint();
}

void BM_OpenEditor(benchmark::State& state)
{
    Workspace& w = workspace();
    const QList<ProjectPath> paths = w.session->writableProjectPaths();
    qsizetype offered = 0;
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            QWidget bare;
            auto* layout = new QVBoxLayout(&bare);
            // The sheet's own picker settings: a plain combo box measures every item, the sheet's does not.
            auto* combo = new QComboBox(&bare);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(16);
            QStringList titles;
            titles.reserve(paths.size());
            for (const ProjectPath& path : paths)
                titles.append(path.path);
            combo->addItems(titles);
            layout->addWidget(combo);
            bare.resize(460, 420);
            bare.show();
            settleAndPaint(&bare);
        });
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            ProjectEditorView sheet(w.context(), std::make_unique<ProjectEditorModel>(w.session.get(), edited()));
            sheet.resize(460, 420);
            sheet.show();
            settleAndPaint(&sheet);
            offered = sheet.availableParents().size();
        });
        state.SetIterationTime(secondsSince(begin));
    }
    if (offered != kProjectCount - 1 - kChain - kFan)
        state.SkipWithError("the parent choices are not the projects outside the edited one's subtree");
    sides.report(state);
    state.counters["goal_ms"] = 30;
}

void BM_RefillChoices(benchmark::State& state)
{
    Workspace& w = workspace();
    ProjectEditorView sheet(w.context(), std::make_unique<ProjectEditorModel>(w.session.get(), edited()));
    sheet.resize(460, 420);
    sheet.show();
    settleAndPaint(&sheet);
    Floors::SideBySide sides;
    for (auto _ : state) {
        // The floor: the same announcement with no sheet listening beyond the session's own.
        sides.floor([&] { settleAndPaint(&sheet); });
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            emit w.session->writableProjectPathsChanged();
            settleAndPaint(&sheet);
        });
        state.SetIterationTime(secondsSince(begin));
    }
    sides.report(state);
    state.counters["goal_ms"] = 10;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietPlatform::install();
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_OpenEditor", BM_OpenEditor)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("BM_RefillChoices", BM_RefillChoices)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
    const int result = Floors::runAll(argc, argv);
    sharedWorkspace.reset();
    return result;
}
