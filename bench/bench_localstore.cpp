// Opening a local workspace of 1,000, 10,000 or 50,000 tasks (alone, and up to its first sectioned list), and one task
// update through the store core: find the task, change it, write the document atomically (encode, temporary file, sync,
// rename). Each figure comes with its floor, taken in turn with it in the same loop: reading the file and parsing it
// with bare simdjson in a warm parser; a bare write, fsync and rename of as many bytes; and the memory an open store
// adds (after opening, and after its first edit) against the file's size.
#include "Floors.h"
#include "SessionTesting.h"
#include "WorkspaceGenerator.h"

#include "LocalWorkspace/LocalStoreCore.h"
#include "LocalWorkspace/LocalStoreReading.h"
#include "Model/SessionOrderings.h"
#include "Model/TaskDates.h"
#include "Session/AppSession.h"

#include <QCoreApplication>

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct Workspace
{
    QTemporaryDir dir;
    QString folder;
    qint64 bytes = 0;
    int taskCount = 0;

    explicit Workspace(int count)
        : taskCount(count)
    {
        folder = QDir(dir.path()).filePath(QStringLiteral("Kovra"));
        QDir().mkpath(folder);
        const QByteArray document = JSONCoding::encode(TaskGenerator::workspace(count));
        bytes = document.size();
        QFile file(QDir(folder).filePath(LocalStoreCore::workspaceFileName));
        file.open(QIODevice::WriteOnly);
        file.write(document);
    }
};

Workspace& workspace(int taskCount)
{
    static std::map<int, std::unique_ptr<Workspace>> shared;
    std::unique_ptr<Workspace>& made = shared[taskCount];
    if (!made)
        made = std::make_unique<Workspace>(taskCount);
    return *made;
}

// Bytes the heap hands out now, mapped chunks included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// The floor of opening: reading the file and parsing it with bare simdjson, in one parser reused throughout (its
// buffers allocated once, as the best a reader can do).
void readAndParse(const QString& path)
{
    static simdjson::dom::parser parser;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
        std::abort();
    benchmark::DoNotOptimize(root);
}

// One local edit: a task near the end, so that the lookup walks the whole list as the store's lookups do.
void editOneTask(LocalStoreCore& core, qint64 round)
{
    const qint64 id = core.snapshot().tasks.size() - (round % 7);
    core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
        const qsizetype index = LocalStoreCore::requireTask(s, id);
        VikunjaTask& task = s.tasks[index].edit().task;
        task.title = QStringLiteral("Edited %1").arg(round);
        task.updated = core.now();
    });
}

void BM_OpenWorkspace(benchmark::State& state)
{
    Workspace& w = workspace(int(state.range(0)));
    const QString path = QDir(w.folder).filePath(LocalStoreCore::workspaceFileName);
    // Memory the open store holds beyond what was in use before, against the file's size; then again after one
    // edit, which keeps every record's encoding.
    {
        const double before = heapInUse();
        LocalStoreCore core(w.folder);
        core.open();
        state.counters["memory_x_file"] = (heapInUse() - before) / double(w.bytes);
        editOneTask(core, 1);
        state.counters["edited_memory_x_file"] = (heapInUse() - before) / double(w.bytes);
    }
    Floors::SideBySide sides;
    std::optional<LocalStoreCore> core;
    // Both sides warm: neither pays for a first run.
    readAndParse(path);
    core.emplace(w.folder);
    core->open();
    core.reset();
    for (auto _ : state) {
        sides.floor([&] { readAndParse(path); });
        sides.own([&] {
            core.emplace(w.folder);
            core->open();
            benchmark::DoNotOptimize(core->snapshot().tasks.size());
        });
        // Freeing the workspace is not part of opening it.
        core.reset();
    }
    state.counters["document_bytes"] = double(w.bytes);
    sides.report(state);
}
BENCHMARK(BM_OpenWorkspace)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(12);

std::unique_ptr<AppSession> makeSession(const LocalStoreCore& core)
{
    return std::make_unique<AppSession>(nullptr, nullptr, NetworkManagerFactory(), std::nullopt,
                                        std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                        [now = core.now()] { return now; });
}

// Opening up to the first list a window shows, as the program does it: the open tasks as the store hands them out,
// put in the session order by the session's load, kept by the session, and the sections of All Tasks it hands the
// list. With argument 0 the load sorts whole records pairwise instead, as it used to.
void BM_OpenToSectionedList(benchmark::State& state)
{
    const bool pairwise = state.range(1) == 0;
    Workspace& w = workspace(int(state.range(0)));
    const QString path = QDir(w.folder).filePath(LocalStoreCore::workspaceFileName);
    Floors::SideBySide sides;
    std::optional<LocalStoreCore> core;
    std::unique_ptr<AppSession> session;
    qsizetype shown = 0;
    const auto open = [&] {
        core.emplace(w.folder);
        core->open();
        session = makeSession(*core);
        QList<VikunjaTask> tasks = LocalStoreReading::listTasks(*core, std::nullopt);
        if (pairwise)
            std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);
        else
            session->sortInSessionOrder(tasks);
        SessionTesting::of(session).setTasks(std::move(tasks));
        qsizetype rows = 0;
        for (const TaskSectionGroup& group : session->visibleTaskSections())
            rows += group.positions.size();
        shown = rows;
        benchmark::DoNotOptimize(shown);
    };
    readAndParse(path);
    open();
    for (auto _ : state) {
        sides.floor([&] { readAndParse(path); });
        session.reset();
        core.reset();
        sides.own(open);
    }
    state.counters["open_tasks"] = double(shown);
    sides.report(state);
}
// Every size with the program's way (second argument 1), and 10,000 tasks with the old way beside it (0).
void sizesAndOldWay(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 1})->Args({10000, 1})->Args({50000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_OpenToSectionedList)->Apply(sizesAndOldWay)->Iterations(12);

// The bare write of as many bytes to a new file, fsync and rename over another file: the floor of an edit.
class BareWrite
{
public:
    BareWrite(const Workspace& w)
        : m_same(w.bytes, 'x')
        , m_target(QDir(w.dir.path()).filePath(QStringLiteral("floor.json")).toStdString())
        , m_temporary(m_target + ".tmp")
    {}

    void operator()() const
    {
        const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, m_same.constData(), size_t(m_same.size())) != m_same.size() || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            std::abort();
    }

private:
    QByteArray m_same;
    std::string m_target;
    std::string m_temporary;
};

// The first and the second edit after an open, each beside the bare write: what a user's first changes cost. Only
// the open is done while the timer is paused; the first edit finds the store as the open left it.
void BM_FirstEditsAfterOpen(benchmark::State& state)
{
    Workspace& w = workspace(int(state.range(0)));
    const BareWrite bareWrite(w);
    Floors::SideBySide first;
    Floors::SideBySide second;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<LocalStoreCore> core;
        core.emplace(w.folder);
        core->open();
        state.ResumeTiming();
        first.floor(bareWrite);
        first.own([&] { editOneTask(*core, ++round); });
        second.floor(bareWrite);
        second.own([&] { editOneTask(*core, ++round); });
        state.PauseTiming();
        core.reset();
        state.ResumeTiming();
    }
    first.report(state, "first_x_floor");
    state.counters["first_ms"] = state.counters["own_ms"];
    second.report(state, "second_x_floor");
    state.counters["second_ms"] = state.counters["own_ms"];
}
BENCHMARK(BM_FirstEditsAfterOpen)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(8);

// Any later edit.
void BM_UpdateOneTask(benchmark::State& state)
{
    Workspace& w = workspace(int(state.range(0)));
    LocalStoreCore core(w.folder);
    core.open();
    editOneTask(core, 0);
    editOneTask(core, 1);
    const BareWrite bareWrite(w);
    Floors::SideBySide sides;
    qint64 round = 1;
    for (auto _ : state) {
        sides.floor(bareWrite);
        sides.own([&] { editOneTask(core, ++round); });
    }
    sides.report(state);
}
BENCHMARK(BM_UpdateOneTask)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A whole encode of the workspace, as an export or a save that cannot copy from the file makes it.
void BM_EncodeWorkspace(benchmark::State& state)
{
    Workspace& w = workspace(int(state.range(0)));
    LocalStoreCore core(w.folder);
    core.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONCoding::encode(core.snapshot()));
    state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_EncodeWorkspace)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Floors::runAll(argc, argv);
}
