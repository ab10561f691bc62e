// The system's day-change triggers: the real-time timer, the localtime link and systemd-timedated's signal (on
// the session bus of dbus-run-session here), and the C library reading the new zone.

#include "Platform/SystemDayChangeSource.h"

#include "WallClockSteps.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

// Reads the real clock, because the source's timer runs against it. It goes through UTC, so the
// changes of TZ made by these tests do not shift the result.
Instant nowPlus(qint64 ms)
{
    return Instant::fromDateTime(QDateTime::currentDateTimeUtc()).addMSecs(ms);
}

// A setting of the wall clock rightly reports a possible day change too; counts are checked only when none came.
#define SKIP_IF_CLOCK_WAS_SET(steps)                                                                                  \
    do {                                                                                                              \
        if ((steps).happened())                                                                                       \
            QSKIP("the wall clock was set during the test, which reports day changes of its own");                 \
    } while (false)

// localtime_r, unlike localtime, need not look at TZ again by itself. The offset therefore shows
// the zone of the last tzset, which is how a test can tell whether the source has called it.
long localOffsetSeconds()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

} // namespace

class DayChangeSourceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Puts the next day start an hour ahead, 3'600'000 ms, so the timer cannot fire during a test
    // of the other triggers. The session bus takes the place of the system bus, where a test could
    // not own timedated's name.
    SystemDayChangeSource::Options farOptions(const QString& localtime)
    {
        SystemDayChangeSource::Options options;
        options.nextDayStart = [] { return std::optional<Instant>(nowPlus(3'600'000)); };
        options.localtimePath = localtime;
        options.timedateBus = QDBusConnection::sessionBus();
        return options;
    }
    // The old link goes first because QFile::link does not replace an existing file. An empty
    // result means that the link could not be made.
    QString linkTo(const QString& name, const QString& zoneFile)
    {
        const QString link = m_dir.filePath(name);
        QFile::remove(link);
        if (!QFile::link(m_dir.filePath(zoneFile), link))
            return {};
        return link;
    }

private slots:
    // Runs after each test function. TZ belongs to the whole process, so a zone left set here
    // would carry over into the next test; tzset makes the C library drop it at once.
    void cleanup()
    {
        qunsetenv("TZ");
        tzset();
    }

    void theTimerFiresAtEachDayStart()
    {
        SystemDayChangeSource::Options options = farOptions(m_dir.filePath(QStringLiteral("none")));
        int asked = 0;
        options.nextDayStart = [&asked] {
            ++asked;
            return std::optional<Instant>(nowPlus(200));
        };
        SystemDayChangeSource source(options);
        QVERIFY(source.isTimerArmed());
        QSignalSpy changes(&source, &DayChangeSource::calendarDayMayHaveChanged);
        // Fired, re-armed for the next one, fired again.
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2, 20000);
        // One question when the source is built and one after each of the two firings make three.
        QVERIFY(asked >= 3);
    }

    // Only the arming is checked, with the source's own options: seeing it fire would mean waiting
    // for the day to end.
    void theDefaultTimerIsArmedForMidnight()
    {
        SystemDayChangeSource source;
        QVERIFY(source.isTimerArmed());
    }

    void aReplacedLocaltimeLinkIsAZoneChange()
    {
        QFile::copy(QStringLiteral("/usr/share/zoneinfo/UTC"), m_dir.filePath(QStringLiteral("zone-a")));
        QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"), m_dir.filePath(QStringLiteral("zone-b")));
        const QString link = linkTo(QStringLiteral("localtime"), QStringLiteral("zone-a"));
        QVERIFY(!link.isEmpty());
        // The C library follows TZ while it is set, not the link in the temporary folder, so the
        // test changes the two separately. Starting from UTC makes the first offset 0 on any
        // machine.
        qputenv("TZ", "UTC");
        tzset();
        QCOMPARE(localOffsetSeconds(), 0L);

        // Made before the source, so that it covers the whole time in which a clock change could
        // add a report.
        WallClockSteps steps;
        SystemDayChangeSource source(farOptions(link));
        QSignalSpy changes(&source, &DayChangeSource::calendarDayMayHaveChanged);

        // Other files coming and going beside it change nothing.
        QFile other(m_dir.filePath(QStringLiteral("unrelated")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // Nothing is expected to arrive, so the test can only give a wrong report time to show up
        // before it counts.
        QTest::qWait(300);
        SKIP_IF_CLOCK_WAS_SET(steps);
        QCOMPARE(changes.size(), 0);

        // The zone changes; the C library has not noticed yet, as nothing calls tzset by itself.
        qputenv("TZ", "Asia/Tokyo");
        // Still 0 although TZ already names Tokyo. This makes the offset checked at the end proof
        // that the source itself called tzset.
        QCOMPARE(localOffsetSeconds(), 0L);
        const QString temporary = linkTo(QStringLiteral("localtime.new"), QStringLiteral("zone-b"));
        // rename puts the new link over the old one in a single step, so the path is never missing
        // and there is one replacement to report, not a removal and a creation.
        QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(link).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 20000);
        // Tokyo is nine hours ahead of UTC all year, 32400 seconds, so the season does not matter.
        QCOMPARE(localOffsetSeconds(), 9L * 3600);
        SKIP_IF_CLOCK_WAS_SET(steps);
        QCOMPARE(changes.size(), 1);
    }

    void timedatedAnnouncesAZoneChange()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (run under dbus-run-session)");
        // The test plays systemd-timedated on the session bus.
        QDBusConnection timedated =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("timedated"));
        // This connection has a bus name of its own, apart from the one the source listens on. The
        // service name must be owned before the first signal, since a listener that matches on the
        // name hears only its owner.
        QVERIFY(timedated.registerService(QStringLiteral("org.freedesktop.timedate1")));

        WallClockSteps steps;
        SystemDayChangeSource source(farOptions(m_dir.filePath(QStringLiteral("none"))));
        QSignalSpy changes(&source, &DayChangeSource::calendarDayMayHaveChanged);
        const auto announce = [&timedated](const QVariantMap& changed, const QStringList& invalidated) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/timedate1"),
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("PropertiesChanged"));
            signal << QStringLiteral("org.freedesktop.timedate1") << changed << invalidated;
            QVERIFY(timedated.send(signal));
        };

        // The same signal also reports properties that have nothing to do with the zone, and those
        // must not count as a day change.
        announce({{QStringLiteral("NTP"), true}}, {});
        QTest::qWait(200);
        SKIP_IF_CLOCK_WAS_SET(steps);
        QCOMPARE(changes.size(), 0);
        announce({{QStringLiteral("Timezone"), QStringLiteral("Asia/Tokyo")}}, {});
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 1, 20000);
        SKIP_IF_CLOCK_WAS_SET(steps);
        QCOMPARE(changes.size(), 1);
        // D-Bus lets a service name a changed property without giving its new value. The zone then
        // stands only in the invalidated list, and that has to count as well.
        announce({}, {QStringLiteral("Timezone")});
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2, 20000);
        SKIP_IF_CLOCK_WAS_SET(steps);
        QCOMPARE(changes.size(), 2);
        timedated.unregisterService(QStringLiteral("org.freedesktop.timedate1"));
    }
};

QTEST_GUILESS_MAIN(DayChangeSourceTest)
#include "tst_daychangesource.moc"
