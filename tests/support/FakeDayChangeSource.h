#pragma once

// A day-change source that changes the day only when a test says so.

#include "Session/DayChangeSource.h"

class FakeDayChangeSource : public DayChangeSource
{
public:
    void trigger() { emit calendarDayMayHaveChanged(); }
};
