#include "ConstellationSummary.h"

ConstellationSummary ConstellationSummary::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    ConstellationSummary s;
    s.total = o.int64("total");
    s.active = o.int64("active");
    s.done = o.int64("done");
    s.doneRatio = o.number("done_ratio");
    s.overdue = o.int64("overdue");
    s.dueSoon = o.int64("due_soon");
    s.countsDoneWork = true;
    return s;
}

size_t qHash(const ConstellationSummary& s, size_t seed)
{
    return qHashMulti(seed, s.total, s.active, s.done, s.doneRatio, s.overdue, s.dueSoon, s.countsDoneWork);
}
