#include "Platform/SystemDayChangeSource.h"

#include "Model/Calendar.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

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
    if (!m_options.nextDayStart)
        m_options.nextDayStart = nextLocalMidnight;

    m_timerFD = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFD >= 0) {
        m_notifier = new QSocketNotifier(m_timerFD, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemDayChangeSource::timerFired);
        arm();
    }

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
    const QFileInfo localtime(m_options.localtimePath);
    m_watcher->addPath(localtime.absolutePath());
    if (localtime.exists())
        m_watcher->addPath(localtime.absoluteFilePath());
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SystemDayChangeSource::localtimeMayHaveChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &SystemDayChangeSource::localtimeMayHaveChanged);
}

SystemDayChangeSource::~SystemDayChangeSource()
{
    if (m_timerFD >= 0)
        ::close(m_timerFD);
}

void SystemDayChangeSource::arm()
{
    m_armed = false;
    if (m_timerFD < 0)
        return;
    const std::optional<Instant> next = m_options.nextDayStart();
    if (!next)
        return;
    itimerspec spec{};
    const qint64 ms = next->msecs();
    spec.it_value.tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    spec.it_value.tv_nsec = long(((ms % 1000) + 1000) % 1000) * 1000000L;
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
        spec.it_value.tv_nsec = 1; // zero would disarm the timer
    m_armed = timerfd_settime(m_timerFD, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void SystemDayChangeSource::timerFired()
{
    std::uint64_t expirations = 0;
    const ssize_t read = ::read(m_timerFD, &expirations, sizeof expirations);
    if (read < 0 && errno == EAGAIN)
        return;
    // Either midnight passed or (ECANCELED) the clock was set: both may change the day.
    arm();
    emit calendarDayMayHaveChanged();
}

void SystemDayChangeSource::timedatePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                      const QStringList& invalidated)
{
    if (interfaceName != timedateInterface)
        return;
    const QString key = QStringLiteral("Timezone");
    if (changed.contains(key) || invalidated.contains(key))
        zoneChanged();
}

QString SystemDayChangeSource::localtimeSignature() const
{
    const QFileInfo info(m_options.localtimePath);
    if (!info.exists() && !info.isSymLink())
        return {};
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
    if (signature == m_localtimeSignature)
        return;
    m_localtimeSignature = signature;
    zoneChanged();
}

void SystemDayChangeSource::zoneChanged()
{
    tzset();
    arm();
    emit calendarDayMayHaveChanged();
}
