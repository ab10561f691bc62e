// Reading a server's list of 1,000, 10,000 and 50,000 tasks through the shared JSON coder, and writing it again. Each
// figure comes with its floor taken in turn with it: a bare simdjson parse of the same bytes in a warm parser (no
// decoder on top of it can beat it), and for writing a copy of as many bytes into a buffer already in use.
#include "Floors.h"
#include "TaskGenerator.h"

#include "Model/VikunjaModels.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

using TaskGenerator::Random;
using TaskGenerator::someInstant;

namespace {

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

std::string user(Random& g, int id)
{
    static const char* const names[] = {"Ada Lovelace", "", "Carol", "Reminder bot"};
    static const char* const logins[] = {"ada", "bob", "carol", "bot-reminders"};
    return "{\"id\":" + std::to_string(id) + ",\"name\":\"" + names[id % 4] + "\",\"username\":\"" + logins[id % 4] +
           "\",\"created\":" + TaskGenerator::serverDate(g, 0) + ",\"updated\":" + TaskGenerator::serverDate(g, 0) +
           "}";
}

// `count` items made by `item`, or null for none as the server writes an empty list.
template <class F> std::string list(int count, F item)
{
    if (count == 0)
        return "null";
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += item(i);
    }
    return out + "]";
}

// One task as the server's task list sends it: every key in the server's order, keys the client does not read
// ("position", "reactions", "buckets"), null lists, zero dates, offsets and 0 to 9 fraction digits.
std::string serverTask(Random& g, qint64 id, bool withRelated, int taskCount)
{
    using TaskGenerator::quoted;
    using TaskGenerator::serverDate;
    const bool done = g.chance(30);
    std::string t = "{\"id\":" + std::to_string(id) + ",\"title\":" + quoted(title(g)) +
                    ",\"description\":" + quoted(withRelated ? description(g) : QString()) +
                    ",\"done\":" + (done ? "true" : "false") + ",\"done_at\":" + serverDate(g, done ? 0 : 100) +
                    ",\"due_date\":" + serverDate(g, 50);
    t += ",\"reminders\":" + list(withRelated ? g.between(0, 2) : 0, [&](int) {
             const bool relative = g.chance(50);
             return "{\"reminder\":" + serverDate(g, 0) +
                    ",\"relative_period\":" + std::to_string(relative ? -900 * g.between(1, 96) : 0) +
                    ",\"relative_to\":\"" + (relative ? "due_date" : "") + "\"}";
         });
    t += ",\"project_id\":" + std::to_string(g.between(1, 40)) +
         ",\"repeat_after\":" + std::to_string(g.chance(10) ? 86400 * g.between(1, 7) : 0) +
         ",\"repeat_mode\":0,\"priority\":" + std::to_string(g.between(0, 5)) + ",\"start_date\":" + serverDate(g, 80) +
         ",\"end_date\":" + serverDate(g, 80);
    t += ",\"assignees\":" + list(withRelated ? g.between(0, 2) : 0, [&](int i) { return user(g, int(id + i) % 4); });
    t += ",\"labels\":" + list(withRelated ? g.between(1, 3) : 0, [&](int) {
             const int labelID = g.between(1, 30);
             return "{\"id\":" + std::to_string(labelID) + ",\"title\":\"Label " + std::to_string(labelID) +
                    "\",\"description\":\"\",\"hex_color\":\"" + g.pick(kColors) + "\",\"created_by\":" + user(g, 0) +
                    ",\"created\":" + serverDate(g, 0) + ",\"updated\":" + serverDate(g, 0) + "}";
         });
    t += ",\"hex_color\":\"" + std::string(g.pick(kColors)) +
         "\",\"percent_done\":" + std::string(g.pick({"0", "0.25", "0.5", "1"})) + ",\"identifier\":\"#" +
         std::to_string(id % 500) + "\",\"index\":" + std::to_string(id % 500);
    if (withRelated) {
        t += ",\"related_tasks\":{";
        const int kinds = g.between(1, 2);
        for (int k = 0; k < kinds; ++k) {
            t += std::string(k ? "," : "") + "\"" + kKinds[k * 3 % 7] + "\":" + list(g.between(1, 2), [&](int) {
                     return serverTask(g, 1 + (id + g.between(1, taskCount - 1)) % taskCount, false, taskCount);
                 });
        }
        t += "}";
    } else {
        t += ",\"related_tasks\":null";
    }
    const int attachments = withRelated ? g.between(0, 2) : 0;
    t += ",\"attachments\":" + list(attachments, [&](int i) {
             const qint64 attachmentID = id * 10 + i;
             return "{\"id\":" + std::to_string(attachmentID) + ",\"task_id\":" + std::to_string(id) +
                    ",\"created_by\":" + user(g, 0) + ",\"file\":{\"id\":" + std::to_string(attachmentID + 300000) +
                    ",\"name\":" + quoted(words(g, 2) + QStringLiteral(".pdf")) + ",\"mime\":\"" + g.pick(kMimes) +
                    "\",\"size\":" + std::to_string(g.between(1000, 5000000)) + ",\"created\":" + serverDate(g, 0) +
                    "},\"created\":" + serverDate(g, 0) + "}";
         });
    t += ",\"cover_image_attachment_id\":" + std::to_string(attachments ? id * 10 : 0) +
         ",\"is_favorite\":" + (g.chance(10) ? "true" : "false") + ",\"created\":" + serverDate(g, 0) +
         ",\"updated\":" + serverDate(g, 0) + ",\"bucket_id\":" + std::to_string(g.chance(50) ? g.between(1, 60) : 0) +
         ",\"position\":" + std::to_string(g.between(0, 1000) * 65536) +
         ",\"reactions\":null,\"created_by\":" + (withRelated ? user(g, int(id % 2)) : "null") + "}";
    return t;
}

// The reply of a task list: `count` tasks as one array.
const QByteArray& taskBytes(int count)
{
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[count];
    if (bytes.isEmpty()) {
        Random g(20240501);
        std::string out = "[";
        for (int i = 1; i <= count; ++i) {
            if (i > 1)
                out += ',';
            out += serverTask(g, i, true, count);
        }
        out += "]";
        bytes = QByteArray(out.data(), qsizetype(out.size()));
    }
    return bytes;
}

const QList<VikunjaTask>& tasks(int count)
{
    static std::map<int, QList<VikunjaTask>> made;
    QList<VikunjaTask>& list = made[count];
    if (list.isEmpty())
        list = JSONCoding::decode<QList<VikunjaTask>>(taskBytes(count));
    return list;
}

// The floor of reading `bytes`: simdjson's DOM parse of them in one parser reused throughout (its buffers allocated
// once, as a warm parser has them), taken in turn with the decoder reading the same bytes in the same warm state.
void BM_Decode(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray& bytes = taskBytes(count);
    simdjson::dom::parser warm;
    const auto parse = [&] {
        simdjson::dom::element root;
        if (warm.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(root);
    };
    parse();
    // The decoder's first run is not the warm state either.
    benchmark::DoNotOptimize(JSONCoding::decode<QList<VikunjaTask>>(bytes).size());
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor(parse);
        QList<VikunjaTask> decoded;
        sides.own([&] {
            decoded = JSONCoding::decode<QList<VikunjaTask>>(bytes);
            benchmark::DoNotOptimize(decoded.data());
        });
        // Freeing 10,000 tasks is not part of reading them.
        decoded = {};
    }
    state.counters["tasks"] = count;
    sides.report(state);
}

// The floor of writing: copying as many bytes into a buffer that is already there (no writer can do with less),
// taken in turn with the encoder.
void BM_Encode(benchmark::State& state)
{
    const QList<VikunjaTask>& list = tasks(int(state.range(0)));
    const qsizetype size = JSONCoding::encode(list).size();
    const QByteArray same(size, 'x');
    QByteArray target(size, '\0');
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            std::memcpy(target.data(), same.constData(), size_t(size));
            benchmark::DoNotOptimize(target.data());
        });
        QByteArray bytes;
        sides.own([&] {
            bytes = JSONCoding::encode(list);
            benchmark::DoNotOptimize(bytes.constData());
        });
    }
    state.SetBytesProcessed(state.iterations() * size);
    sides.report(state);
}

} // namespace

BENCHMARK(BM_Decode)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_Encode)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(12);

int main(int argc, char** argv)
{
    // What the client writes must read back as what it read, or the figures mean nothing.
    if (JSONCoding::decode<QList<VikunjaTask>>(JSONCoding::encode(tasks(1000))) != tasks(1000)) {
        std::fprintf(stderr, "generated tasks do not survive a round trip\n");
        return 1;
    }
    return Floors::runAll(argc, argv);
}
