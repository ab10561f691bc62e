#pragma once

#include "Core/JSONCoding.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QTimeZone>

// How much work one project holds, as the project panel of the star chart shows it.
struct ConstellationSummary
{
    qint64 total = 0;
    qint64 active = 0;
    qint64 done = 0;
    double doneRatio = 0.0;
    qint64 overdue = 0;
    qint64 dueSoon = 0;
    // Whether the figures include completed tasks: true for a server's or the local store's summary.
    bool countsDoneWork = false;

    // Every key is optional (missing or null reads as 0); the figures are taken as sent, not reconciled.
    static ConstellationSummary fromJSON(const JsonValue& value);
    // Counts the tasks as given. Open tasks due before `now` are overdue; those due from `now` until the end of
    // tomorrow (days of `timeZone`, an invalid zone meaning UTC) are due soon. Done tasks are neither.
    static ConstellationSummary computed(const QList<VikunjaTask>& tasks, Instant now, const QTimeZone& timeZone,
                                         bool countsDoneWork);
    bool operator==(const ConstellationSummary&) const = default;
};
size_t qHash(const ConstellationSummary& summary, size_t seed = 0);
