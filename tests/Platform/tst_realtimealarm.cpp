#include "Platform/RealTimeAlarm.h"

#include "WallClockSteps.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

class RealTimeAlarmTest : public QObject
{
    Q_OBJECT

private slots:
    void ringsAtItsInstantAndNotBefore()
    {
        RealTimeAlarm alarm;
        QVERIFY(alarm.isAvailable());
        QSignalSpy rang(&alarm, &WallClockAlarm::rang);
        WallClockSteps steps;
        const Instant at = Instant::fromDateTime(QDateTime::currentDateTimeUtc()).addMSecs(1500);
        alarm.arm(at);
        QVERIFY(alarm.isArmed());
        // No upper bound: a loaded machine may be late, never early. An early ring is allowed only when the clock
        // was set meanwhile, and the owner then arms it again, as the alarm's owners do.
        for (;;) {
            while (rang.isEmpty())
                rang.wait(1000);
            QVERIFY(!alarm.isArmed());
            if (Instant::fromDateTime(QDateTime::currentDateTimeUtc()) >= at)
                break;
            QVERIFY2(steps.happened(), "rang before its instant with the clock untouched");
            rang.clear();
            alarm.arm(at);
        }
    }

    void disarmedItStaysSilent()
    {
        RealTimeAlarm alarm;
        QSignalSpy rang(&alarm, &WallClockAlarm::rang);
        alarm.arm(Instant::fromDateTime(QDateTime::currentDateTimeUtc()).addMSecs(300));
        alarm.arm(std::nullopt);
        QVERIFY(!alarm.isArmed());
        // Also while the clock is being set: a disarmed alarm is not woken by that either.
        QTest::qWait(800);
        QCOMPARE(rang.size(), 0);
    }
};

QTEST_GUILESS_MAIN(RealTimeAlarmTest)
#include "tst_realtimealarm.moc"
