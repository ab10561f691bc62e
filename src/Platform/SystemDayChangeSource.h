#pragma once

#include "Core/Instant.h"
#include "Session/DayChangeSource.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QSocketNotifier;
class RealTimeAlarm;

// The calendar day on Linux. Local midnight is an absolute timer on the real-time clock (timerfd), so that a
// machine that slept through midnight notices at once on waking; the same timer is cancelled when the clock is
// set. The time zone is watched through systemd-timedated's "Timezone" property on the system bus and through the
// localtime link; after a zone change the C library is told to read the zone again (Qt and glibc do not do that
// by themselves). Every trigger re-arms the timer for the next midnight and is announced.
class SystemDayChangeSource : public DayChangeSource
{
    Q_OBJECT
public:
    struct Options
    {
        // The next instant at which the day changes; the default is the next local midnight.
        std::function<std::optional<Instant>()> nextDayStart;
        QString localtimePath = QStringLiteral("/etc/localtime");
        QDBusConnection timedateBus = QDBusConnection::systemBus();
    };

    explicit SystemDayChangeSource(QObject* parent = nullptr);
    explicit SystemDayChangeSource(Options options, QObject* parent = nullptr);
    ~SystemDayChangeSource() override;

    // Whether the midnight timer is armed (false where the system has no such timer).
    bool isTimerArmed() const { return m_armed; }

private slots:
    void timedatePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                   const QStringList& invalidated);

private:
    void arm();
    void alarmRang();
    void localtimeMayHaveChanged();
    void zoneChanged();
    QString localtimeSignature() const;

    Options m_options;
    RealTimeAlarm* m_alarm = nullptr;
    bool m_armed = false;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_localtimeSignature;
};
