#pragma once

// What the benchmarks build realistic tasks from: a fixed-seed random source of our own (the same data on every
// machine and standard library), text made of words, and instants.

#include "Constellation/ConstellationBucketMembership.h"
#include "Core/JSONCoding.h"
#include "Model/KanbanModels.h"
#include "Model/VikunjaModels.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace TaskGenerator {

class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {}

    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int bound) { return int(next() % std::uint64_t(bound)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::uint64_t m_state;
};

// `count` words of `vocabulary`, separated by spaces.
template <std::size_t N> QString words(Random& g, int count, const char* const (&vocabulary)[N])
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += QString::fromUtf8(g.pick(vocabulary));
    }
    return text;
}

// Some instant in 2026, on the millisecond.
inline Instant someInstant(Random& g)
{
    return instantFromMSecs(1767225600000LL + qint64(g.next() % (365ULL * 86400 * 1000)));
}

// A date as the server writes it: the zero date "0001-01-01T00:00:00Z" for unset (one in `zeroPercent`), else an
// instant in 2026 in a zone with an offset, with 0 to 9 fraction digits.
inline std::string serverDate(Random& g, int zeroPercent)
{
    if (g.chance(zeroPercent))
        return "\"0001-01-01T00:00:00Z\"";
    static const int offsets[] = {0, 60, 120, -300, 330};
    const int offsetMinutes = g.pick(offsets);
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(someInstant(g).msecs(), Qt::OffsetFromUTC, offsetMinutes * 60);
    std::string text = "\"" + local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const int digits = g.between(0, 9);
    if (digits > 0) {
        const std::string fraction =
            QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0')).toStdString() +
            std::to_string(100000 + g.below(900000)).substr(0, 6);
        text += "." + fraction.substr(0, size_t(digits));
    }
    if (offsetMinutes == 0 && g.chance(50))
        return text + "Z\"";
    const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return text +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offsetMinutes < 0 ? u'-' : u'+'))
               .arg(a / 60, 2, 10, QLatin1Char('0'))
               .arg(a % 60, 2, 10, QLatin1Char('0'))
               .toStdString() +
           "\"";
}

// A JSON string literal of `text` (the generated texts hold quotes and backslashes only as the callers put them).
inline std::string quoted(const QString& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A workspace's open tasks as the server lists them, dated around `now` so that a task list shows every section:
// overdue, today, tomorrow, this week, later and undated, and a few deferred by a start ahead.

inline const char* const kTaskWords[] = {"review",   "quarterly", "report",  "call",    "bank",  "garden",  "renew",
                                         "passport", "draft",     "send",    "invoice", "fix",   "kitchen", "plan",
                                         "holiday",  "book",      "tickets", "update",  "notes", "slides",  "water",
                                         "plants",   "pay",       "rent",    "Müller",  "café",  "naïve",   "Straße"};
inline const char* const kColors[] = {"e8e8e8", "1973ff", "ff8800", "4caf50", "f44336", "9c27b0"};

inline QList<Project> projects(Random& g, int count)
{
    QList<Project> list;
    for (int p = 1; p <= count; ++p) {
        Project project;
        project.id = p;
        project.title = words(g, g.between(1, 3), kTaskWords);
        project.identifier = QStringLiteral("P%1").arg(p);
        project.hexColor = QString::fromUtf8(g.pick(kColors));
        project.position = p;
        project.maxPermission = 2;
        list.append(project);
    }
    return list;
}

inline QList<VikunjaLabel> labels(Random& g, int count)
{
    QList<VikunjaLabel> list;
    for (int l = 1; l <= count; ++l)
        list.append(VikunjaLabel{l, words(g, 1, kTaskWords), QString::fromUtf8(g.pick(kColors))});
    return list;
}

// Open task `id` of one of the first `projectCount` projects, with up to three of `labels`. Due: 15% overdue (up
// to two months), 10% later today, 10% tomorrow, 15% this week, 25% later (up to four months), 25% none.
inline VikunjaTask openTask(Random& g, qint64 id, Instant now, int projectCount, const QList<VikunjaLabel>& labels)
{
    constexpr qint64 hour = 3600;
    VikunjaTask task;
    task.id = id;
    task.projectID = g.between(1, projectCount);
    task.title = words(g, g.between(2, 6), kTaskWords);
    task.title[0] = task.title[0].toUpper();
    if (g.chance(60))
        task.description = QStringLiteral("<p>") + words(g, g.between(8, 40), kTaskWords) + QStringLiteral("</p>");
    task.index = id;
    task.identifier = QStringLiteral("P%1-%2").arg(task.projectID).arg(id);
    const int due = g.below(100);
    if (due < 15)
        task.dueDate = now.addSecs(-g.between(1, 60 * 24) * hour);
    else if (due < 25)
        task.dueDate = now.addSecs(g.between(1, 14) * hour);
    else if (due < 35)
        task.dueDate = now.addSecs(g.between(17, 38) * hour);
    else if (due < 50)
        task.dueDate = now.addSecs(g.between(2 * 24 + 1, 6 * 24) * hour);
    else if (due < 75)
        task.dueDate = now.addSecs(g.between(8 * 24, 120 * 24) * hour);
    if (g.chance(8))
        task.startDate = now.addSecs(g.between(2 * 24, 20 * 24) * hour);
    else if (g.chance(5))
        task.startDate = now.addSecs(-g.between(1, 20 * 24) * hour);
    task.priority = g.chance(50) ? 0 : g.between(1, 5);
    task.isFavorite = g.chance(5);
    if (g.chance(15))
        task.hexColor = QString::fromUtf8(g.pick(kColors));
    if (g.chance(10))
        task.percentDone = g.between(1, 9) / 10.0;
    if (g.chance(5))
        task.repeatAfter = 7 * 24 * hour;
    if (g.chance(10))
        task.assignees.append(VikunjaUser{g.between(1, 4), QString(), QStringLiteral("user%1").arg(g.between(1, 4))});
    for (int n = g.below(4); n > 0 && !labels.isEmpty(); --n)
        task.labels.append(labels[g.below(int(labels.size()))]);
    task.created = now.addSecs(-g.between(1, 365 * 24) * hour);
    task.updated = task.created;
    return task;
}

// Projects shaped for the star chart: a third nested below an earlier project (up to four levels deep), a third
// without colour, so that tints are inherited or seeded.
inline QList<Project> nestedProjects(Random& g, int count)
{
    QList<Project> list = projects(g, count);
    QList<int> depth(count, 0);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % 3 == 1) {
            // Any earlier project that is not already at the fourth level.
            for (int attempt = 0; attempt < 8; ++attempt) {
                const int parent = g.below(i);
                if (depth[parent] < 3) {
                    list[i].parentProjectID = list[parent].id;
                    depth[i] = depth[parent] + 1;
                    break;
                }
            }
        }
        if (i % 3 == 2)
            list[i].hexColor.clear();
        list[i].position = g.between(1, count);
    }
    return list;
}

// The buckets of one kanban view at positions 1, 2, …, the one at `doneIndex` flagged done (-1: none).
inline QList<Bucket> buckets(Random& g, qint64 viewID, qint64 firstID, int count, int doneIndex)
{
    QList<Bucket> list;
    for (int i = 0; i < count; ++i) {
        Bucket bucket;
        bucket.id = firstID + i;
        bucket.title = words(g, g.between(1, 2), kTaskWords);
        bucket.limit = g.chance(30) ? g.between(3, 12) : 0;
        bucket.position = i + 1;
        bucket.projectViewID = viewID;
        bucket.isDoneBucket = i == doneIndex;
        list.append(bucket);
    }
    return list;
}

struct StarSystem
{
    Project project;
    QList<VikunjaTask> tasks;
    QList<Bucket> buckets;
    qint64 viewID = 0;
    QHash<qint64, QList<ConstellationBucketMembership>> memberships;
};

// One project's tasks for the star chart: spread over the buckets of the chosen view, placed in a second view by
// memberships, a quarter of them subtasks (some two levels deep). Task ids start at `firstID`.
inline StarSystem starSystem(Random& g, int taskCount, int bucketCount, qint64 firstID, Instant now)
{
    StarSystem system;
    system.project.id = 1;
    system.project.title = QStringLiteral("Garden");
    system.project.hexColor = QStringLiteral("4caf50");
    system.viewID = 11;
    system.buckets = buckets(g, system.viewID, 100, bucketCount, bucketCount / 2);
    system.buckets += buckets(g, 12, 200, 4, -1);
    const QList<VikunjaLabel> someLabels = labels(g, 12);
    for (int i = 0; i < taskCount; ++i) {
        VikunjaTask task = openTask(g, firstID + i, now, 1, someLabels);
        task.bucketID = system.buckets[g.below(bucketCount)].id;
        task.done = g.chance(15);
        system.tasks.append(task);
        if (g.chance(40))
            system.memberships[task.id].append({200 + g.below(4), 12});
    }
    // A quarter become subtasks of an earlier task; some of those parents are subtasks themselves.
    QList<int> subtasks;
    for (int i = 1; i < taskCount; ++i) {
        if (i % 4 == 0) {
            const int parent =
                subtasks.isEmpty() || g.chance(70) ? g.below(i) : subtasks[g.below(int(subtasks.size()))];
            system.tasks[parent].relatedTasks[QStringLiteral("subtask")].append(VikunjaTask(system.tasks[i].id));
            system.tasks[i].relatedTasks[QStringLiteral("parenttask")].append(VikunjaTask(system.tasks[parent].id));
            subtasks.append(i);
        }
    }
    for (int i = 0; i < taskCount; i += 9)
        system.tasks[i].relatedTasks[QStringLiteral("blocked")].append(VikunjaTask(firstID + (i + 1) % taskCount));
    return system;
}

} // namespace TaskGenerator
