// Opening a local workspace of 10,000 tasks (alone, and up to its first sectioned list), and one task update through
// the store core: find the task, change it, write the document atomically (encode, temporary file, sync, rename).
// Each figure comes with its floor, taken in turn with it in the same loop: reading and parsing the file with bare
// simdjson; a bare write, fsync and rename of as many bytes; and the memory an open store adds (after opening, and
// after its first edit) against the file's size.
#include "Floors.h"
#include "TaskGenerator.h"

#include "LocalWorkspace/LocalStoreCore.h"
#include "LocalWorkspace/LocalStoreReading.h"
#include "Model/SessionOrderings.h"
#include "Model/TaskDates.h"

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

// The floor of opening: reading the file and parsing it with bare simdjson, in a parser of its own as a one-off
// document of this size gets.
void readAndParse(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
        std::abort();
    benchmark::DoNotOptimize(root);
}

// One local edit: a task near the end, so that the lookup walks the whole list as the store's lookups do.
void editOneTask(LocalStoreCore& core, qint64 round)
{
    const qint64 id = kTaskCount - (round % 7);
    core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
        const qsizetype index = LocalStoreCore::requireTask(s, id);
        VikunjaTask& task = s.tasks[index].edit().task;
        task.title = QStringLiteral("Edited %1").arg(round);
        task.updated = core.now();
    });
}

void BM_OpenWorkspace(benchmark::State& state)
{
    Workspace& w = workspace();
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
BENCHMARK(BM_OpenWorkspace)->Unit(benchmark::kMillisecond)->Iterations(12);

// Opening up to the first list a window shows: the open tasks as the store hands them out, ranked by title,
// in the session order and each in its date section.
void BM_OpenToSectionedList(benchmark::State& state)
{
    Workspace& w = workspace();
    const QString path = QDir(w.folder).filePath(LocalStoreCore::workspaceFileName);
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    Floors::SideBySide sides;
    std::optional<LocalStoreCore> core;
    qsizetype shown = 0;
    for (auto _ : state) {
        sides.floor([&] { readAndParse(path); });
        sides.own([&] {
            core.emplace(w.folder);
            core->open();
            const QList<VikunjaTask> tasks = LocalStoreReading::listTasks(*core, std::nullopt);
            const TaskTitleRanks ranks(tasks);
            const std::vector<quint32> order = SessionOrderings::order(tasks, ranks);
            const QList<TaskDateSection> sections =
                TaskDateSectioner(TaskDateBounds(core->now(), calendar), calendar).sections(tasks);
            shown = qsizetype(order.size()) + sections.size();
            benchmark::DoNotOptimize(shown);
        });
        core.reset();
    }
    state.counters["open_tasks"] = double(shown / 2);
    sides.report(state);
}
BENCHMARK(BM_OpenToSectionedList)->Unit(benchmark::kMillisecond)->Iterations(12);

void BM_UpdateOneTask(benchmark::State& state)
{
    Workspace& w = workspace();
    LocalStoreCore core(w.folder);
    core.open();
    // The first edit after opening encodes every record; the ones after it only what changed.
    editOneTask(core, 0);
    // The floor: a bare write of as many bytes to a new file, fsync and rename over another file.
    const QByteArray same(w.bytes, 'x');
    const std::string target = QDir(w.dir.path()).filePath(QStringLiteral("floor.json")).toStdString();
    const std::string temporary = target + ".tmp";
    Floors::SideBySide sides;
    qint64 round = 0;
    for (auto _ : state) {
        sides.floor([&] {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::write(fd, same.constData(), size_t(same.size())) != same.size() || ::fsync(fd) != 0)
                std::abort();
            ::close(fd);
            if (::rename(temporary.c_str(), target.c_str()) != 0)
                std::abort();
        });
        sides.own([&] { editOneTask(core, ++round); });
    }
    sides.report(state);
}
BENCHMARK(BM_UpdateOneTask)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
