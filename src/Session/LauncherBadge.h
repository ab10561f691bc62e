#pragma once

#include <QtGlobal>

// The count on the application's launcher icon. A count of at least 1 is shown in full (no cap, no
// abbreviation); 0 or less shows no badge.
class LauncherBadge
{
public:
    virtual ~LauncherBadge() = default;
    virtual void setCount(qint64 count) = 0;
};
