#include "Platform/RealTimeAlarm.h"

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
        const Instant at = Instant::fromDateTime(QDateTime::currentDateTimeUtc()).addMSecs(1500);
        alarm.arm(at);
        QVERIFY(alarm.isArmed());
        // No upper bound: a loaded machine may be late, never early.
        while (rang.isEmpty())
            rang.wait(1000);
        QVERIFY(Instant::fromDateTime(QDateTime::currentDateTimeUtc()) >= at);
        QVERIFY(!alarm.isArmed());
    }

    void disarmedItStaysSilent()
    {
        RealTimeAlarm alarm;
        QSignalSpy rang(&alarm, &WallClockAlarm::rang);
        alarm.arm(Instant::fromDateTime(QDateTime::currentDateTimeUtc()).addMSecs(300));
        alarm.arm(std::nullopt);
        QVERIFY(!alarm.isArmed());
        QTest::qWait(800);
        QCOMPARE(rang.size(), 0);
    }
};

QTEST_GUILESS_MAIN(RealTimeAlarmTest)
#include "tst_realtimealarm.moc"
