// Opening a local workspace of 10,000 tasks, and one task update through the store core: find the task, change it,
// write the document atomically (encode, temporary file, sync, rename). Each figure comes with its floor from the
// same run: reading and parsing the file with bare simdjson; a bare write, fsync and rename of as many bytes; and the
// memory an open store adds against the file's size.
#include "Floors.h"
#include "TaskGenerator.h"

#include "LocalWorkspace/LocalStoreCore.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <unistd.h>

using TaskGenerator::Random;
using TaskGenerator::someInstant;

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
constexpr int kLabelCount = 30;

const char* const kWords[] = {"review", "quarterly", "report",  "call", "bank",    "garden", "renew",  "passport",
                              "draft",  "send",      "invoice", "fix",  "kitchen", "sink",   "plan",   "holiday",
                              "book",   "tickets",   "update",  "team", "notes",   "slides", "Müller", "café"};

QString words(Random& g, int count)
{
    return TaskGenerator::words(g, count, kWords);
}

// Projects, labels and 10,000 tasks with Markdown descriptions, reminders, labels, some relations, attachments
// and comments: the shape of a long-used workspace.
WorkspaceSnapshot generateWorkspace()
{
    Random g(20260101);
    WorkspaceSnapshot s;
    for (int p = 0; p < kProjectCount; ++p) {
        ProjectDraft draft;
        draft.title = words(g, 2);
        draft.identifier = QStringLiteral("P%1").arg(p);
        draft.parentProjectID = p > 4 && g.chance(30) ? g.between(1, p) : 0;
        LocalStoreCore::insertProject(s, draft);
    }
    for (int l = 0; l < kLabelCount; ++l) {
        VikunjaLabel label;
        label.id = s.takeLabelID();
        label.title = words(g, 1);
        label.hexColor = QStringLiteral("1973ff");
        s.labels.append(label);
    }
    for (int t = 0; t < kTaskCount; ++t) {
        StoredTask stored;
        VikunjaTask& task = stored.task;
        task.id = s.takeTaskID();
        task.projectID = g.between(1, kProjectCount);
        task.index = s.nextTaskIndex(task.projectID);
        task.title = words(g, g.between(2, 7));
        task.description =
            QStringLiteral("## Notes\n\n") + words(g, g.between(10, 60)) + QStringLiteral("\n- [ ] ") + words(g, 4);
        task.done = g.chance(40);
        if (task.done)
            task.doneAt = someInstant(g);
        if (g.chance(60))
            task.dueDate = someInstant(g);
        if (g.chance(20)) {
            TaskReminder reminder;
            reminder.relativePeriod = -3600;
            reminder.relativeTo = TaskReminderRelation::dueDate;
            task.reminders.append(reminder);
        }
        task.priority = g.between(0, 4);
        task.percentDone = g.chance(10) ? 0.5 : 0.0;
        task.created = someInstant(g);
        task.updated = task.created;
        for (int n = g.between(0, 3); n > 0; --n)
            stored.labelIDs.append(g.between(1, kLabelCount));
        s.tasks.append(stored);
    }
    for (int r = 0; r < kTaskCount / 10; ++r) {
        const qint64 a = g.between(1, kTaskCount);
        const qint64 b = g.between(1, kTaskCount);
        s.relations.append(StoredRelation{a, b, TaskRelationKind::subtask, someInstant(g)});
        s.relations.append(StoredRelation{b, a, TaskRelationKind::parentTask, someInstant(g)});
    }
    for (int a = 0; a < kTaskCount / 20; ++a) {
        TaskAttachment attachment;
        attachment.id = s.takeAttachmentID();
        attachment.taskID = g.between(1, kTaskCount);
        attachment.created = someInstant(g);
        attachment.file = TaskAttachmentFile{attachment.id, words(g, 1) + QStringLiteral(".pdf"),
                                             QStringLiteral("application/pdf"), g.between(1000, 900000)};
        s.attachments.append(attachment);
    }
    for (int c = 0; c < kTaskCount / 5; ++c) {
        TaskComment comment;
        comment.id = s.takeCommentID();
        comment.taskID = g.between(1, kTaskCount);
        comment.comment = words(g, g.between(5, 30));
        comment.created = someInstant(g);
        comment.updated = comment.created;
        s.comments.append(comment);
    }
    return s;
}

struct Workspace
{
    QTemporaryDir dir;
    QString folder;
    qint64 bytes = 0;

    Workspace()
    {
        folder = QDir(dir.path()).filePath(QStringLiteral("Kovra"));
        QDir().mkpath(folder);
        const QByteArray document = JSONCoding::encode(generateWorkspace());
        bytes = document.size();
        QFile file(QDir(folder).filePath(LocalStoreCore::workspaceFileName));
        file.open(QIODevice::WriteOnly);
        file.write(document);
    }
};

Workspace& workspace()
{
    static Workspace shared;
    return shared;
}

// Bytes the heap hands out now, mapped chunks included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void BM_OpenWorkspace(benchmark::State& state)
{
    Workspace& w = workspace();
    const QString path = QDir(w.folder).filePath(LocalStoreCore::workspaceFileName);
    // The floor: reading the file and parsing it with bare simdjson.
    const double floorMs = Floors::floorMillis([&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(root);
    });
    // Memory the open store holds beyond what was in use before, against the file's size.
    {
        const double before = heapInUse();
        LocalStoreCore core(w.folder);
        core.open();
        state.counters["memory_x_file"] = (heapInUse() - before) / double(w.bytes);
    }
    double totalMs = 0;
    std::optional<LocalStoreCore> core;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        core.emplace(w.folder);
        core->open();
        benchmark::DoNotOptimize(core->snapshot().tasks.size());
        totalMs += Floors::elapsedMillis(start);
        // Freeing the workspace is not part of opening it.
        state.PauseTiming();
        core.reset();
        state.ResumeTiming();
    }
    state.counters["document_bytes"] = double(w.bytes);
    state.SetBytesProcessed(state.iterations() * w.bytes);
    Floors::report(state, floorMs, totalMs);
}
BENCHMARK(BM_OpenWorkspace)->Unit(benchmark::kMillisecond);

void BM_UpdateOneTask(benchmark::State& state)
{
    Workspace& w = workspace();
    LocalStoreCore core(w.folder);
    core.open();
    // The floor: a bare write of as many bytes to a new file, fsync and rename over another file.
    const QByteArray same(w.bytes, 'x');
    const std::string target = QDir(w.dir.path()).filePath(QStringLiteral("floor.json")).toStdString();
    const std::string temporary = target + ".tmp";
    const double floorMs = Floors::floorMillis([&] {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, same.constData(), size_t(same.size())) != same.size() || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            std::abort();
    });
    qint64 round = 0;
    double totalMs = 0;
    for (auto _ : state) {
        ++round;
        const auto start = std::chrono::steady_clock::now();
        // A task near the end, so that the lookup walks the whole list as the store's lookups do.
        const qint64 id = kTaskCount - (round % 7);
        core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
            const qsizetype index = LocalStoreCore::requireTask(s, id);
            VikunjaTask& task = s.tasks[index].edit().task;
            task.title = QStringLiteral("Edited %1").arg(round);
            task.updated = core.now();
        });
        totalMs += Floors::elapsedMillis(start);
    }
    Floors::report(state, floorMs, totalMs);
}
BENCHMARK(BM_UpdateOneTask)->Unit(benchmark::kMillisecond);

// The encoding share of an update, without the file.
void BM_EncodeWorkspace(benchmark::State& state)
{
    Workspace& w = workspace();
    LocalStoreCore core(w.folder);
    core.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONCoding::encode(core.snapshot()));
    state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_EncodeWorkspace)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
