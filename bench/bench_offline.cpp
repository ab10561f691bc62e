// The offline files at the size of a long-used account: saving a cached workspace of 10,000 tasks after one of them
// changed (what every queued change costs), against writing the same bytes bare with fsync; an offline launch (the
// outbox and the cache read back); and an outbox of 10,000 entries.
#include "Floors.h"
#include "TaskGenerator.h"

#include "Offline/OfflineStoreCore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using TaskGenerator::Random;
using TaskGenerator::someInstant;

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
const QUrl kServer(QStringLiteral("https://tasks.example.com"));

const char* const kWords[] = {"review", "quarterly", "report",  "call", "bank",    "garden", "renew",  "passport",
                              "draft",  "send",      "invoice", "fix",  "kitchen", "sink",   "plan",   "holiday",
                              "book",   "tickets",   "update",  "team", "notes",   "slides", "Müller", "café"};

QString words(Random& g, int count)
{
    return TaskGenerator::words(g, count, kWords);
}

VikunjaTask generateTask(Random& g, qint64 id, const QList<VikunjaLabel>& labels)
{
    VikunjaTask task;
    task.id = id;
    task.projectID = g.between(1, kProjectCount);
    task.index = id;
    task.identifier = QStringLiteral("#%1").arg(id);
    task.title = words(g, g.between(2, 7));
    task.description = QStringLiteral("<p>") + words(g, g.between(10, 60)) + QStringLiteral("</p>");
    if (g.chance(60))
        task.dueDate = someInstant(g);
    if (g.chance(20)) {
        TaskReminder reminder;
        reminder.relativePeriod = -3600;
        reminder.relativeTo = TaskReminderRelation::dueDate;
        task.reminders.append(reminder);
    }
    task.priority = g.between(0, 4);
    for (int n = g.between(0, 3); n > 0; --n)
        task.labels.append(labels[g.below(int(labels.size()))]);
    task.created = someInstant(g);
    task.updated = task.created;
    task.createdBy = VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")};
    return task;
}

CachedWorkspace generateCache()
{
    Random g(20260101);
    CachedWorkspace cache;
    for (int p = 1; p <= kProjectCount; ++p) {
        Project project;
        project.id = p;
        project.title = words(g, 2);
        project.position = p * 65536.0;
        project.maxPermission = 2;
        cache.projects.append(project);
    }
    for (int l = 1; l <= 30; ++l)
        cache.labels.append(VikunjaLabel{l, words(g, 1), QStringLiteral("1973ff")});
    for (int t = 1; t <= kTaskCount; ++t)
        cache.tasks.append(generateTask(g, t, cache.labels));
    cache.apiVersion = APIVersion::v2;
    cache.username = QStringLiteral("ada");
    cache.cachedAt = someInstant(g);
    return cache;
}

// A third of the updates edited the description, the others set one field or two.
TaskFieldSet fieldsOf(int i)
{
    if (i % 3 == 0)
        return TaskFieldSet::description | TaskFieldSet::title;
    return i % 2 == 0 ? TaskFieldSet(TaskFieldSet::priority) : TaskFieldSet::dueDate | TaskFieldSet::done;
}

OutboxFile generateOutbox(const CachedWorkspace& cache)
{
    OutboxFile outbox;
    for (int i = 0; i < kTaskCount; ++i) {
        const VikunjaTask& task = cache.tasks[i];
        outbox.entries.append({QUuid::createUuid(), i % 4 == 0 ? OutboxOperation::setLabels(task.id, task.labels)
                                                               : OutboxOperation::updateTask(task, fieldsOf(i))});
    }
    return outbox;
}

struct Account
{
    QTemporaryDir dir;
    QString folder;
    CachedWorkspace cache = generateCache();
    OutboxFile outbox = generateOutbox(cache);

    Account()
        : folder(QDir(dir.path()).filePath(QStringLiteral("Kovra")))
    {
        OfflineStoreCore store(folder, kServer, QStringLiteral("ada"));
        store.saveCache(cache);
        store.saveOutbox(outbox);
    }
};

Account& account()
{
    static Account shared;
    return shared;
}

// The floor of a save: as many bytes written to a new file with fsync and renamed over another one.
void bareWrite(const QByteArray& bytes, const QByteArray& temporary, const QByteArray& path)
{
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    ::rename(temporary.constData(), path.constData());
}

// One queued change: a task edited, the whole cache saved again (encodings of the unchanged tasks reused), in turn
// with the bare write of the same bytes.
void BM_SaveCacheAfterOneChange(benchmark::State& state)
{
    Account& a = account();
    OfflineStoreCore store(a.folder, kServer, QStringLiteral("ada"));
    CachedWorkspace cache = a.cache;
    store.saveCache(cache);
    const QByteArray bytes = JSONCoding::encode(a.cache);
    const QByteArray path = QFile::encodeName(QDir(a.folder).filePath(QStringLiteral("bare.json")));
    const QByteArray temporary = path + ".tmp";
    Floors::SideBySide sides;
    qint64 round = 0;
    for (auto _ : state) {
        sides.floor([&] { bareWrite(bytes, temporary, path); });
        VikunjaTask& task = cache.tasks[(++round * 7919) % kTaskCount];
        task.title = QStringLiteral("Edited %1").arg(round);
        sides.own([&] { store.saveCache(cache); });
    }
    sides.report(state);
    state.counters["file_bytes"] = double(QFile(store.cachePath()).size());
}
BENCHMARK(BM_SaveCacheAfterOneChange)->Unit(benchmark::kMillisecond);

// The same save without reused encodings (a first save, or a store just built).
void BM_SaveCacheEncodingAll(benchmark::State& state)
{
    Account& a = account();
    const QByteArray bytes = JSONCoding::encode(a.cache);
    const QByteArray path = QFile::encodeName(QDir(a.folder).filePath(QStringLiteral("bare.json")));
    const QByteArray temporary = path + ".tmp";
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] { bareWrite(bytes, temporary, path); });
        sides.own([&] {
            OfflineStoreCore store(a.folder, kServer, QStringLiteral("ada"));
            store.saveCache(a.cache);
        });
    }
    sides.report(state);
}
BENCHMARK(BM_SaveCacheEncodingAll)->Unit(benchmark::kMillisecond);

// Launching offline: the outbox and the cached workspace read back by a new store.
void BM_OfflineLaunch(benchmark::State& state)
{
    Account& a = account();
    for (auto _ : state) {
        OfflineStoreCore store(a.folder, kServer, QStringLiteral("ada"));
        benchmark::DoNotOptimize(store.loadOutbox().entries.size());
        benchmark::DoNotOptimize(store.loadCache()->tasks.size());
    }
}
BENCHMARK(BM_OfflineLaunch)->Unit(benchmark::kMillisecond);

void BM_SaveOutbox10kEntries(benchmark::State& state)
{
    Account& a = account();
    OfflineStoreCore store(a.folder, kServer, QStringLiteral("ada"));
    for (auto _ : state)
        store.saveOutbox(a.outbox);
    state.counters["file_bytes"] = double(QFile(store.outboxPath()).size());
}
BENCHMARK(BM_SaveOutbox10kEntries)->Unit(benchmark::kMillisecond);

void BM_LoadOutbox10kEntries(benchmark::State& state)
{
    Account& a = account();
    OfflineStoreCore store(a.folder, kServer, QStringLiteral("ada"));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.loadOutbox().entries.size());
}
BENCHMARK(BM_LoadOutbox10kEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
