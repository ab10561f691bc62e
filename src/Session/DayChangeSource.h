#pragma once

#include <QObject>

// Tells when the current calendar day may have changed: local midnight passed, the system clock was set, or the
// time zone changed. The platform's implementation watches the system; tests emit the signal themselves.
class DayChangeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void calendarDayMayHaveChanged();
};
