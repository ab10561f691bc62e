/*
 * Announces that the calendar day may have changed, from three triggers: the alarm for the next
 * day start, the timedate service's Timezone property and a change of the localtime file. The
 * alarm rings once, so each trigger arms it again before the signal goes out. The two zone
 * triggers meet in zoneChanged(), which also refreshes the C library's zone; one change of zone
 * may be announced by both.
 */
#include "Platform/SystemDayChangeSource.h"

#include "Model/Calendar.h"
#include "Platform/RealTimeAlarm.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <ctime>

namespace {

const QString timedateService = QStringLiteral("org.freedesktop.timedate1");
const QString timedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString timedateInterface = QStringLiteral("org.freedesktop.timedate1");

std::optional<Instant> nextLocalMidnight()
{
    return Calendar::system().startOfDayAdding(1, Instant::fromDateTime(QDateTime::currentDateTimeUtc()));
}

} // namespace

SystemDayChangeSource::SystemDayChangeSource(QObject* parent)
    : SystemDayChangeSource(Options{}, parent)
{}

SystemDayChangeSource::SystemDayChangeSource(Options options, QObject* parent)
    : DayChangeSource(parent)
    , m_options(std::move(options))
{
    // The default has to be in place before arm() below, which calls the function unconditionally.
    if (!m_options.nextDayStart)
        m_options.nextDayStart = nextLocalMidnight;

    m_alarm = new RealTimeAlarm(this);
    connect(m_alarm, &WallClockAlarm::rang, this, &SystemDayChangeSource::alarmRang);
    arm();

    // The zone set through the desktop's settings or timedatectl; no system bus (a container) leaves the link.
    if (m_options.timedateBus.isConnected()) {
        m_options.timedateBus.connect(timedateService, timedatePath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("PropertiesChanged"), this,
                                      SLOT(timedatePropertiesChanged(QString, QVariantMap, QStringList)));
    }

    // The link is replaced, not rewritten, when the zone changes: watch its folder, and the file itself for a
    // localtime that is a copy rather than a link.
    m_localtimeSignature = localtimeSignature();
    m_watcher = new QFileSystemWatcher(this);
    // absolutePath() is the folder that holds the link, absoluteFilePath() the entry itself;
    // neither resolves the link.
    const QFileInfo localtime(m_options.localtimePath);
    m_watcher->addPath(localtime.absolutePath());
    if (localtime.exists())
        m_watcher->addPath(localtime.absoluteFilePath());
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SystemDayChangeSource::localtimeMayHaveChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &SystemDayChangeSource::localtimeMayHaveChanged);
}

SystemDayChangeSource::~SystemDayChangeSource() = default;

void SystemDayChangeSource::arm()
{
    // Cleared first, so that both early returns leave isTimerArmed() false.
    m_armed = false;
    if (!m_alarm->isAvailable())
        return;
    // Asked anew at every arming, since the clock or the zone may have moved since the last
    // answer.
    const std::optional<Instant> next = m_options.nextDayStart();
    if (!next)
        return;
    m_alarm->arm(next);
    m_armed = m_alarm->isArmed();
}

void SystemDayChangeSource::alarmRang()
{
    // Either midnight passed or the clock was set: both may change the day.
    arm();
    // Sent after arming, so a listener already finds the timer set for the next day.
    emit calendarDayMayHaveChanged();
}

void SystemDayChangeSource::timedatePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                      const QStringList& invalidated)
{
    if (interfaceName != timedateInterface)
        return;
    const QString key = QStringLiteral("Timezone");
    // A PropertiesChanged signal carries a property either with its new value or by name alone
    // among the invalidated ones; the name is enough here.
    if (changed.contains(key) || invalidated.contains(key))
        zoneChanged();
}

QString SystemDayChangeSource::localtimeSignature() const
{
    const QFileInfo info(m_options.localtimePath);
    // exists() follows the link and is false for a dangling one, which still has a target worth
    // comparing. The signature is empty only when there is no entry at all.
    if (!info.exists() && !info.isSymLink())
        return {};
    // The target tells one link from another; size and modification time tell apart copies, whose
    // target is empty.
    return info.symLinkTarget() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

void SystemDayChangeSource::localtimeMayHaveChanged()
{
    // A replaced file drops out of the watch: put it back.
    const QFileInfo localtime(m_options.localtimePath);
    if (localtime.exists() && !m_watcher->files().contains(localtime.absoluteFilePath()))
        m_watcher->addPath(localtime.absoluteFilePath());
    const QString signature = localtimeSignature();
    // The folder watch reports changes to other entries too, so an unchanged signature ends the
    // matter here.
    if (signature == m_localtimeSignature)
        return;
    m_localtimeSignature = signature;
    zoneChanged();
}

void SystemDayChangeSource::zoneChanged()
{
    // Comes before arm(), so that the next midnight is worked out after the C library has taken up
    // the new zone.
    tzset();
    arm();
    emit calendarDayMayHaveChanged();
}
