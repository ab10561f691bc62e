// The task editor's six form sections in one scroll area at 1000 × 800, zoom 1.0, on the offscreen platform, over a
// draft of 50 reminders and a 20,000-character description, with 1,000 labels and 500 users offered. Measured: a
// keystroke in the title and in the description (the draft written, compared and validated, the sections refreshed
// and the window painted; goal 2 ms), switching the due date off or on (every reminder's warning refreshed; goal
// 4 ms), the first expansion of "Labels" (goal 50 ms) and the first show. Beside each, its floor in the same run:
// the same write into a bare draft holder, building and laying out 1,000 plain switches, showing an empty window.
#include "Floors.h"
#include "QuietPlatform.h"

#include "Session/AppearanceSettings.h"
#include "Session/TaskDraftHolder.h"
#include "Session/UserDefaults.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskEditor/DateToggleEditor.h"
#include "UI/TaskEditor/DisclosureGroup.h"
#include "UI/TaskEditor/TaskBasicsSection.h"
#include "UI/TaskEditor/TaskOrganizationSection.h"
#include "UI/TaskEditor/TaskProgressSection.h"
#include "UI/TaskEditor/TaskRemindersSection.h"
#include "UI/TaskEditor/TaskRepeatSection.h"
#include "UI/TaskEditor/TaskScheduleSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// 2027-01-15 08:00 UTC.
const Instant kNow = Instant::fromSecs(1'800'000'000);
constexpr int kReminders = 50;
constexpr int kDescriptionLength = 20000;
constexpr int kLabels = 1000;
constexpr int kUsers = 500;

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

VikunjaTask sampleTask()
{
    VikunjaTask task;
    // Must not be 0, since bareHolder() reads a draft taskID of 0 as nothing loaded yet.
    task.id = 7;
    task.title = QStringLiteral("Renew passport");
    QString description;
    // The sentence has 53 characters, so the loop stops after 378 copies, at 20,034, and the cut
    // below brings the text to exactly kDescriptionLength.
    while (description.size() < kDescriptionLength)
        description += QStringLiteral("Bring two photos and the old passport to the office.\n");
    task.description = description.left(kDescriptionLength);
    // One of the ids 1 to 40 that projects() offers, so the draft's project is found in the list.
    task.projectID = 5;
    task.dueDate = kNow.addSecs(86400);
    // Offsets run from -60 to -3000 in steps of 60, all relative to the due date, so switching
    // that date off or on concerns every one of the fifty.
    for (int i = 0; i < kReminders; ++i)
        task.reminders.append(TaskReminder{kNow, -60 * (i + 1), TaskReminderRelation::dueDate});
    // Same ids and titles as the first 20 entries of catalogue(), so 20 of the 1,000 labels
    // offered are already on the task.
    for (int i = 0; i < 20; ++i)
        task.labels.append(VikunjaLabel{i + 1, QStringLiteral("Label %1").arg(i + 1), {}});
    return task;
}

QList<VikunjaLabel> catalogue()
{
    QList<VikunjaLabel> labels;
    // The colour is a product in unsigned arithmetic, which wraps without overflow, cut to its low
    // 24 bits: i = 0 gives 000000, i = 1 gives 3779B1. As the multiplier is odd, no two labels
    // share a colour.
    for (int i = 0; i < kLabels; ++i)
        labels.append(VikunjaLabel{i + 1, QStringLiteral("Label %1").arg(i + 1),
                                   QString::asprintf("%06X", (i * 2654435761u) & 0xFFFFFF)});
    return labels;
}

QList<VikunjaUser> users()
{
    QList<VikunjaUser> list;
    for (int i = 0; i < kUsers; ++i)
        list.append(VikunjaUser{i + 1, QStringLiteral("User %1").arg(i + 1), QStringLiteral("user%1").arg(i + 1)});
    return list;
}

QList<ProjectPath> projects()
{
    QList<ProjectPath> paths;
    for (int i = 1; i <= 40; ++i) {
        Project project;
        project.id = i;
        project.title = QStringLiteral("Project %1").arg(i);
        paths.append(ProjectPath{project, project.title});
    }
    return paths;
}

// One complete editor with all it depends on. Member order matters: defaults needs folder and
// appearance needs defaults when they are initialised, and in the reverse order of destruction
// surface goes first, while the holder and the appearance it was built on still exist. The three
// section pointers own nothing; the sections are children of the scroll area's content.
struct Editor
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("defaults.json")));
    AppearanceSettings appearance{defaults};
    TaskDraftHolder holder{[] { return kNow; }};
    std::unique_ptr<AppScaledSurface> surface;
    TaskBasicsSection* basics = nullptr;
    TaskOrganizationSection* organization = nullptr;
    TaskScheduleSection* schedule = nullptr;

    Editor()
    {
        // Loaded before any section is built, so each section is constructed over the full draft.
        holder.load(sampleTask(), TaskDescriptionFormat::markdown);
        auto* scroll = new QScrollArea;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        basics = new TaskBasicsSection(&holder, content);
        organization = new TaskOrganizationSection(&holder, content);
        organization->setProjects(projects());
        organization->setLabels(catalogue());
        organization->setAssignees(users());
        schedule = new TaskScheduleSection(&holder, Calendar::system(), content);
        layout->addWidget(basics);
        layout->addWidget(organization);
        layout->addWidget(schedule);
        // No pointer is kept to this section or the next two, because no benchmark drives them
        // directly; they take part by refreshing when the draft changes.
        layout->addWidget(new TaskRemindersSection(&holder, Calendar::system(), content));
        layout->addWidget(new TaskRepeatSection(&holder, content));
        layout->addWidget(new TaskProgressSection(&holder, content));
        scroll->setWidget(content);
        // Lets the scroll area resize the content with its layout, so the content can grow when a
        // group is expanded.
        scroll->setWidgetResizable(true);
        surface = std::make_unique<AppScaledSurface>(&appearance, scroll);
        surface->resize(1000, 800);
    }
    void showAndPaint()
    {
        surface->show();
        QCoreApplication::processEvents();
        surface->repaint();
    }
    // What one event-loop turn after an edit does: pending layouts, then the paint.
    void settle()
    {
        QCoreApplication::processEvents();
        // repaint() paints before it returns, so the cost falls inside the caller's timing;
        // update() would only schedule it.
        surface->repaint();
    }
};

// Shared by the two keystroke benchmarks and the due date switch, so the edits of one carry over
// to the next. The label expansion and first show build their own editors instead.
std::unique_ptr<Editor> sharedEditor;

Editor& shownEditor()
{
    if (!sharedEditor) {
        sharedEditor = std::make_unique<Editor>();
        sharedEditor->showAndPaint();
    }
    return *sharedEditor;
}

// A bare holder with the same draft, for the floors of the edits.
TaskDraftHolder& bareHolder()
{
    static TaskDraftHolder holder([] { return kNow; });
    // Only the first call loads; later calls return the holder with the edits made so far.
    if (holder.draft().taskID == 0)
        holder.load(sampleTask(), TaskDescriptionFormat::markdown);
    return holder;
}

// Types an "a" and erases it in turn, so the text never grows by more than one character and an
// even number of iterations leaves it as it was. bareEdit receives the same direction, which keeps
// the bare draft in step with the shown one. The caller must have focused the field and put its
// cursor at the end.
void typeAndErase(benchmark::State& state, QWidget* field, const std::function<void(bool)>& bareEdit)
{
    Editor& editor = shownEditor();
    Floors::SideBySide sides;
    double total = 0;
    bool forward = true;
    for (auto _ : state) {
        sides.floor([&] { bareEdit(forward); });
        const auto start = Clock::now();
        QTest::keyClick(field, forward ? Qt::Key_A : Qt::Key_Backspace);
        editor.settle();
        const double ms = millisSince(start);
        sides.ownMillis(ms);
        total += ms;
        // The library expects seconds, hence the division. With manual time this value is what it
        // reports, so the floor run above does not count.
        state.SetIterationTime(ms / 1000.0);
        forward = !forward;
    }
    sides.report(state);
    state.counters["mean_ms"] = state.iterations() ? total / double(state.iterations()) : 0.0;
}

void BM_TitleKeystroke(benchmark::State& state)
{
    Editor& editor = shownEditor();
    editor.basics->titleField()->setFocus();
    // false moves the cursor without selecting. With a selection the first key would replace the
    // selected text, while the floor only appends one character.
    editor.basics->titleField()->end(false);
    typeAndErase(state, editor.basics->titleField(), [](bool forward) {
        bareHolder().update([&](TaskDraft& d) {
            if (forward)
                d.title += u'a';
            else
                d.title.chop(1);
        });
    });
    state.counters["budget_ms"] = 2.0;
}

void BM_DescriptionKeystroke(benchmark::State& state)
{
    Editor& editor = shownEditor();
    editor.basics->descriptionEditor()->setFocus();
    // At the end, Backspace removes just the character typed before it, matching chop(1) in the
    // floor.
    editor.basics->descriptionEditor()->moveCursor(QTextCursor::End);
    typeAndErase(state, editor.basics->descriptionEditor(), [](bool forward) {
        bareHolder().update([&](TaskDraft& d) {
            if (forward)
                d.description += u'a';
            else
                d.description.chop(1);
        });
    });
    state.counters["budget_ms"] = 2.0;
}

void BM_DueDateSwitch(benchmark::State& state)
{
    Editor& editor = shownEditor();
    QCheckBox* toggle = editor.schedule->dueDateEditor()->toggle();
    Floors::SideBySide sides;
    double total = 0;
    for (auto _ : state) {
        // Flips the same flag as the click below, so both drafts alternate between off and on
        // together.
        sides.floor([&] { bareHolder().update([](TaskDraft& d) { d.hasDueDate = !d.hasDueDate; }); });
        const auto start = Clock::now();
        toggle->click();
        editor.settle();
        const double ms = millisSince(start);
        sides.ownMillis(ms);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    sides.report(state);
    state.counters["mean_ms"] = state.iterations() ? total / double(state.iterations()) : 0.0;
    state.counters["budget_ms"] = 4.0;
}

void BM_ExpandLabels(benchmark::State& state)
{
    Floors::SideBySide sides;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new editor each time, because only the first expansion of its label group is wanted.
        auto editor = std::make_unique<Editor>();
        editor->showAndPaint();
        // The boxes are never shown; adjustSize() makes the layout work out their sizes. They are
        // children of plain, so their destruction at the end of the lambda belongs to the floor
        // too.
        sides.floor([&] {
            QWidget plain;
            auto* layout = new QVBoxLayout(&plain);
            for (int i = 0; i < kLabels; ++i)
                layout->addWidget(new QCheckBox(QStringLiteral("Label %1").arg(i + 1), &plain));
            plain.adjustSize();
        });
        state.ResumeTiming();
        const auto start = Clock::now();
        editor->organization->labelGroup()->headerButton()->click();
        editor->settle();
        const double ms = millisSince(start);
        sides.ownMillis(ms);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        // Destroyed after the measurement has been taken, so tearing down the rows adds nothing to
        // it.
        editor.reset();
        state.ResumeTiming();
    }
    sides.report(state);
    state.counters["mean_ms"] = state.iterations() ? total / double(state.iterations()) : 0.0;
    state.counters["budget_ms"] = 50.0;
}

void BM_FirstShow(benchmark::State& state)
{
    Floors::SideBySide sides;
    double total = 0;
    for (auto _ : state) {
        sides.floor([] {
            QScrollArea empty;
            empty.resize(1000, 800);
            empty.show();
            QCoreApplication::processEvents();
            empty.repaint();
        });
        // The clock starts before construction, so the result also includes generating the sample
        // data, opening the settings file and building all six sections, not just the showing.
        const auto start = Clock::now();
        auto editor = std::make_unique<Editor>();
        editor->showAndPaint();
        const double ms = millisSince(start);
        sides.ownMillis(ms);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    sides.report(state);
    state.counters["mean_ms"] = state.iterations() ? total / double(state.iterations()) : 0.0;
}

// Iteration counts are fixed rather than left to the library. Those of the keystrokes and the
// switch are even, so each run ends with the draft as it began; the last two stay at 5 because
// every iteration builds a whole editor.
void registerAll()
{
    benchmark::RegisterBenchmark("BM_TitleKeystroke", BM_TitleKeystroke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_DescriptionKeystroke", BM_DescriptionKeystroke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_DueDateSwitch", BM_DueDateSwitch)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(100);
    benchmark::RegisterBenchmark("BM_ExpandLabels", BM_ExpandLabels)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_FirstShow", BM_FirstShow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin.
    QuietPlatform::prepareOffscreenInUTC();
    QApplication app(argc, argv);
    // Set before any widget exists, so that text formatted by the default locale does not vary
    // with the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registerAll();
    const int result = Floors::runAll(argc, argv);
    // Widgets must be gone before app is destroyed at the end of main; left alone, this global
    // would outlive it.
    sharedEditor.reset();
    return result;
}
