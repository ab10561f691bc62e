#pragma once

#include "Models/JSONCoding.h"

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
    bool operator==(const ConstellationSummary&) const = default;
};
size_t qHash(const ConstellationSummary& summary, size_t seed = 0);
