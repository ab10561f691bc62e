// Reading and writing a workspace-sized list of tasks through the shared JSON coder, beside a bare
// simdjson parse of the same bytes (the floor no decoder on top of it can beat).
#include "TaskGenerator.h"

#include "Model/VikunjaModels.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>

using TaskGenerator::Random;
using TaskGenerator::someInstant;

namespace {

constexpr int kTaskCount = 10000;

const char* const kWords[] = {"review", "quarterly", "report",  "call", "bank",    "garden",  "renew",   "passport",
                              "draft",  "send",      "invoice", "fix",  "kitchen", "sink",    "plan",    "holiday",
                              "book",   "tickets",   "update",  "team", "notes",   "meeting", "prepare", "slides",
                              "water",  "plants",    "pay",     "rent", "Müller",  "café",    "naïve",   "✓"};
const char* const kColors[] = {"", "e8e8e8", "1973ff", "ff8800", "4caf50", "f44336"};
const char* const kMimes[] = {"application/pdf", "image/png", "image/jpeg", "text/plain; charset=utf-8"};
const char* const kKinds[] = {"subtask", "parenttask", "related", "blocking", "blocked", "precedes", "follows"};

QString words(Random& g, int count)
{
    return TaskGenerator::words(g, count, kWords);
}

QString title(Random& g)
{
    QString t = words(g, g.between(2, 6));
    t[0] = t[0].toUpper();
    return t;
}

// A description of a few hundred characters in the server's markup, with characters the writer escapes.
QString description(Random& g)
{
    QString text;
    const int paragraphs = g.between(2, 4);
    for (int p = 0; p < paragraphs; ++p)
        text += QStringLiteral("<p>") + words(g, g.between(8, 20)) + QStringLiteral(" &amp; \"notes\"</p>\n");
    return text;
}

const QList<VikunjaUser>& people()
{
    static const QList<VikunjaUser> users = {
        {1, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")},
        {2, QString(), QStringLiteral("bob")},
        {5, QStringLiteral("Carol"), QStringLiteral("carol")},
        {7, QStringLiteral("Reminder bot"), QStringLiteral("bot-reminders")},
    };
    return users;
}

VikunjaTask smallTask(Random& g, qint64 id)
{
    VikunjaTask t;
    t.id = id;
    t.title = title(g);
    t.done = g.chance(30);
    if (t.done)
        t.doneAt = someInstant(g);
    if (g.chance(50))
        t.dueDate = someInstant(g);
    t.projectID = g.between(1, 40);
    t.priority = g.between(0, 5);
    t.identifier = QStringLiteral("#") + QString::number(id % 500);
    t.index = id % 500;
    t.created = someInstant(g);
    t.updated = someInstant(g);
    return t;
}

VikunjaTask fullTask(Random& g, qint64 id)
{
    VikunjaTask t = smallTask(g, id);
    t.description = description(g);
    if (t.dueDate && g.chance(40)) {
        t.startDate = t.dueDate->addSecs(-86400 * g.between(1, 10));
        t.endDate = t.dueDate;
    }
    const int reminders = g.between(0, 2);
    for (int i = 0; i < reminders; ++i) {
        const bool relative = t.dueDate && g.chance(50);
        t.reminders.append(
            relative ? TaskReminder{*t.dueDate, -qint64(900) * g.between(1, 96), TaskReminderRelation::dueDate}
                     : TaskReminder{someInstant(g), 0, TaskReminderRelation::none});
    }
    t.repeatAfter = g.chance(10) ? 86400 * g.between(1, 7) : 0;
    t.repeatMode = g.chance(5) ? 1 : 0;
    const int assignees = g.between(0, 2);
    for (int i = 0; i < assignees; ++i)
        t.assignees.append(people()[(id + i) % people().size()]);
    const int attachments = g.between(0, 2);
    for (int i = 0; i < attachments; ++i) {
        const qint64 attachmentID = id * 10 + i;
        t.attachments.append(
            TaskAttachment{attachmentID, id, someInstant(g), people()[0],
                           TaskAttachmentFile{attachmentID + 300000, words(g, 2) + QStringLiteral(".pdf"),
                                              QString::fromUtf8(g.pick(kMimes)), qint64(g.between(1000, 5000000))}});
    }
    const int labels = g.between(1, 3);
    for (int i = 0; i < labels; ++i) {
        const int labelID = g.between(1, 30);
        t.labels.append(VikunjaLabel{labelID, QStringLiteral("Label ") + QString::number(labelID),
                                     QString::fromUtf8(g.pick(kColors))});
    }
    const int related = g.between(1, 3);
    for (int i = 0; i < related; ++i) {
        const qint64 otherID = 1 + (id + g.between(1, kTaskCount - 1)) % kTaskCount;
        t.relatedTasks[QString::fromUtf8(g.pick(kKinds))].append(smallTask(g, otherID));
    }
    t.hexColor = QString::fromUtf8(g.pick(kColors));
    t.percentDone = g.pick({0.0, 0.25, 0.5, 0.75, 1.0});
    t.isFavorite = g.chance(10);
    t.coverImageAttachmentID = t.attachments.isEmpty() ? 0 : t.attachments.first().id;
    t.bucketID = g.chance(50) ? g.between(1, 60) : 0;
    t.createdBy = people()[id % 2];
    return t;
}

const QList<VikunjaTask>& tasks()
{
    static const QList<VikunjaTask> list = [] {
        Random g(20240501);
        QList<VikunjaTask> out;
        out.reserve(kTaskCount);
        for (int i = 1; i <= kTaskCount; ++i)
            out.append(fullTask(g, i));
        return out;
    }();
    return list;
}

const QByteArray& taskBytes()
{
    static const QByteArray bytes = JSONCoding::encode(tasks());
    return bytes;
}

void BM_Decode(benchmark::State& state)
{
    const QByteArray& bytes = taskBytes();
    for (auto _ : state) {
        QList<VikunjaTask> decoded = JSONCoding::decode<QList<VikunjaTask>>(bytes);
        benchmark::DoNotOptimize(decoded.data());
        // Freeing 10,000 tasks is not part of reading them.
        state.PauseTiming();
        decoded = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["tasks"] = kTaskCount;
}

void BM_Encode(benchmark::State& state)
{
    const QList<VikunjaTask>& list = tasks();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = JSONCoding::encode(list);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The floor: simdjson's DOM parse of the same bytes, copied into its padded buffer as the decoder does.
void BM_SimdjsonParseFloor(benchmark::State& state)
{
    const QByteArray& bytes = taskBytes();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParseFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The generated bytes must read back to the generated tasks, or the figures mean nothing.
    if (JSONCoding::decode<QList<VikunjaTask>>(taskBytes()) != tasks()) {
        std::fprintf(stderr, "generated tasks do not survive a round trip\n");
        return 1;
    }
    std::fprintf(stderr, "%d tasks, %lld bytes of JSON\n", kTaskCount, static_cast<long long>(taskBytes().size()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
