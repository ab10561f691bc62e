#pragma once

#include "Core/JSONCoding.h"

#include <QDateTime>

#include <functional>

// The session's "now": every date rule of the session reads the time through it, so that tests pin it.
using SessionClock = std::function<Instant()>;

inline SessionClock systemClock()
{
    return [] { return Instant::fromDateTime(QDateTime::currentDateTimeUtc()); };
}
