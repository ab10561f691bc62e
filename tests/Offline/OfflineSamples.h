#pragma once

// Records for the offline tests: a sample outbox and cached workspace with every kind of entry and the extreme ids,
// and a family of outboxes that the kill test tells apart by their own contents.

#include "Offline/CachedWorkspace.h"
#include "Offline/OutboxFile.h"

#include <QUuid>

#include <limits>

namespace OfflineSamples {

inline Instant at(qint64 secs)
{
    return Instant::fromSecs(secs);
}

inline VikunjaTask task(qint64 id, const QString& title)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = 5;
    t.created = at(1767225600); // 2026-01-01
    t.updated = t.created;
    return t;
}

inline QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

// Every kind of entry, a creation with and one without a due date, ids at both ends of the 64-bit range.
inline OutboxFile outbox()
{
    OutboxFile file;
    file.entries.append({uuid("0f8e1c2a-3b4d-4e5f-8a9b-c0d1e2f3a4b5"),
                         OutboxOperation::createTask(
                             -1, QStringLiteral("Renew passport"), QStringLiteral("Bring <photo> & form\nto “office”"),
                             Instant::fromMSecs(1772616600123), std::numeric_limits<qint64>::max())});
    VikunjaTask edited = task(7, QStringLiteral("Call bank"));
    edited.description = QStringLiteral("<p>Ask about fees</p>");
    edited.dueDate = at(1772616600);
    edited.labels = {VikunjaLabel{3, QStringLiteral("Errands"), QStringLiteral("e8e8e8")}};
    file.entries.append({uuid("11111111-2222-4333-8444-555555555555"),
                         OutboxOperation::updateTask(edited, TaskFieldSet::description | TaskFieldSet::dueDate)});
    file.entries.append({uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
                         OutboxOperation::deleteTask(std::numeric_limits<qint64>::min())});
    file.entries.append(
        {uuid("00000000-0000-4000-8000-000000000001"),
         OutboxOperation::setLabels(-2, {VikunjaLabel{3, QStringLiteral("Errands"), QStringLiteral("e8e8e8")},
                                         VikunjaLabel{9007199254740993, QStringLiteral("Ünïcode ✓"), QString()}})});
    file.entries.append({uuid("fedcba98-7654-4321-8fed-cba987654321"),
                         OutboxOperation::createTask(-3, QStringLiteral("No date"), QString(), std::nullopt, 5)});
    file.idMap.insert(QStringLiteral("-2"), 9007199254740993);
    file.nextLocalTaskID = -4;
    file.failedCreates.append(task(-1, QStringLiteral("Renew passport")));
    return file;
}

inline CachedWorkspace cache()
{
    CachedWorkspace workspace;
    Project inbox;
    inbox.id = 5;
    inbox.title = QStringLiteral("Inbox");
    inbox.position = 65536;
    inbox.maxPermission = 2;
    workspace.projects = {inbox};
    workspace.labels = {VikunjaLabel{3, QStringLiteral("Errands"), QStringLiteral("e8e8e8")}};
    VikunjaTask big = task(std::numeric_limits<qint64>::max(), QStringLiteral("Largest id"));
    big.doneAt = at(1767312000);
    big.done = true;
    workspace.tasks = {task(1, QStringLiteral("First")), big};
    workspace.apiVersion = APIVersion::v2;
    workspace.descriptionFormat = TaskDescriptionFormat::html;
    workspace.username = QStringLiteral("ada");
    workspace.cachedAt = Instant::fromMSecs(1772616600500);
    return workspace;
}

// Outbox number `n` (from 1) of the kill test: its size and contents follow from `n` alone, so a reader can tell
// whether what it read is whole.
inline OutboxFile numbered(qint64 n)
{
    OutboxFile file;
    file.nextLocalTaskID = -n;
    const qint64 count = 50 + n % 150;
    for (qint64 i = 0; i < count; ++i) {
        VikunjaTask t = task(i + 1, QStringLiteral("Task %1 of outbox %2").arg(i).arg(n));
        t.description = QString(200, QChar(u'a' + char16_t(n % 26)));
        file.entries.append({QUuid::fromRfc4122(QByteArray(16, char(i % 256))),
                             OutboxOperation::updateTask(t, TaskFieldSet::all(i % 2 != 0))});
    }
    return file;
}

} // namespace OfflineSamples
