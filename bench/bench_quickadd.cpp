// The quick-add parser runs on every keystroke on the GUI thread: a typical line against a large workspace's
// projects and labels, a long line of mixed tokens, and how the cost grows with the length of the line.
#include "Floors.h"
#include "TaskGenerator.h"

#include "Model/QuickAddMagic.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using TaskGenerator::Random;

namespace {

const char* const kWords[] = {"review", "quarterly", "report",  "call", "bank",    "garden", "renew", "passport",
                              "draft",  "send",      "invoice", "fix",  "kitchen", "sink",   "plan",  "holiday",
                              "book",   "tickets",   "update",  "team", "notes",   "Müller", "café",  "naïve"};

const QString kTypicalLine = QStringLiteral("Renew passport *home +Errands !3 tomorrow at 5pm every week");

// Mixed tokens, dates, numbers and plain words, repeated to the wanted length.
QString mixedLine(int length)
{
    static const QString pieces[] = {"Call",  "*home",      "the",  "bank",       "+Garden", "about",  "!2",
                                     "15.3.", "12",         "eggs", "@alice",     "5/4",     "every",  "3",
                                     "weeks", "*\"two x\"", "in",   "2",          "days",    "friday", "and",
                                     "at",    "9:30",       "café", "2026-04-05", "31st",    "next",   "month"};
    QString line;
    int i = 0;
    while (line.size() < length) {
        if (!line.isEmpty())
            line += u' ';
        line += pieces[i++ % std::size(pieces)];
    }
    line.truncate(length);
    return line;
}

struct Workspace
{
    QList<ProjectPath> projects;
    QList<VikunjaLabel> labels;
};

const Workspace& workspace(int projectCount, int labelCount)
{
    static QHash<QPair<int, int>, Workspace> made;
    Workspace& w = made[{projectCount, labelCount}];
    if (!w.projects.isEmpty())
        return w;
    Random g(7);
    for (int i = 0; i < projectCount; ++i) {
        Project project;
        project.id = i + 1;
        project.title = TaskGenerator::words(g, g.between(1, 3), kWords) + QString::number(i);
        w.projects.append({project, project.title});
    }
    // The named project and label sit in the middle of their lists.
    w.projects[projectCount / 2].project.title = QStringLiteral("Errands");
    for (int i = 0; i < labelCount; ++i)
        w.labels.append({i + 1, TaskGenerator::words(g, g.between(1, 2), kWords) + QString::number(i), {}});
    w.labels[labelCount / 2].title = QStringLiteral("home");
    return w;
}

const Calendar& berlin()
{
    static const Calendar calendar{QTimeZone("Europe/Berlin")};
    return calendar;
}

const Instant kNow = Instant::fromMSecs(1773221400000LL); // Wednesday 11 March 2026, 10:30 in Berlin

void parseLine(benchmark::State& state, const QString& line, const Workspace& w)
{
    for (auto _ : state) {
        ParsedQuickAdd parsed = QuickAddMagic::parse(line, kNow, berlin(), w.projects, w.labels);
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_TypicalLine(benchmark::State& state)
{
    parseLine(state, kTypicalLine, workspace(int(state.range(0)), int(state.range(1))));
}

void BM_MixedLine(benchmark::State& state)
{
    parseLine(state, mixedLine(1000), workspace(200, 500));
}

void BM_LineLength(benchmark::State& state)
{
    parseLine(state, mixedLine(int(state.range(0))), workspace(200, 500));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_TypicalLine)->Args({200, 500})->Args({2000, 2000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineLength)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The typical line must be understood in full, or the figures measure the wrong work.
    const Workspace& w = workspace(200, 500);
    const ParsedQuickAdd parsed = QuickAddMagic::parse(kTypicalLine, kNow, berlin(), w.projects, w.labels);
    if (parsed.title != QStringLiteral("Renew passport") || !parsed.project || parsed.matchedLabels.size() != 1 ||
        !parsed.priority || !parsed.dueDate || !parsed.repeatInterval) {
        std::fprintf(stderr, "the typical line was not parsed as expected\n");
        return 1;
    }
    return Floors::runAll(argc, argv);
}
