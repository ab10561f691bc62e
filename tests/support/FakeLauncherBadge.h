#pragma once

// A launcher badge in memory: notes every count it is given.

#include "Session/LauncherBadge.h"

#include <QList>

class FakeLauncherBadge : public LauncherBadge
{
public:
    QList<qint64> counts;
    void setCount(qint64 count) override { counts.append(count); }
};
