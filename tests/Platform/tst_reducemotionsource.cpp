// The desktop's animation switch read through a portal of the test's own, on a bus on which nothing else can be
// started: the first Read, then SettingChanged, and no portal at all.

#include "Platform/PortalReduceMotionSource.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

// Plays the desktop portal's Settings interface on its own connection.
class TestPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // What Read answers for the animation key; a test sets it before publish().
    QVariant animations = true;
    int reads = 0;

public slots:
    // The slot's name and signature are what the bus exports, so changing either changes the D-Bus
    // method.
    QDBusVariant Read(const QString& settingNamespace, const QString& key)
    {
        // Counts calls for any key, so a total of 1 shows that the source asked for nothing else.
        ++reads;
        if (settingNamespace != PortalReduceMotionSource::settingNamespace ||
            key != PortalReduceMotionSource::settingKey)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // The portal's Read wraps the setting's variant in one more.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }

signals:
    void SettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);
};

class ReduceMotionSourceTest : public QObject
{
    Q_OBJECT

    QDBusConnection m_portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    TestPortal m_portal;

    // The object goes up before the name, so whoever sees the name finds the object too. If the
    // object cannot be registered, the name is not claimed.
    bool publish()
    {
        return m_portalBus.registerObject(PortalReduceMotionSource::objectPath, &m_portal,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               m_portalBus.registerService(PortalReduceMotionSource::serviceName);
    }
    // The reverse order of publish(): the name goes first.
    void withdraw()
    {
        m_portalBus.unregisterService(PortalReduceMotionSource::serviceName);
        m_portalBus.unregisterObject(PortalReduceMotionSource::objectPath);
    }
    // Returns void because the macro leaves the function with a bare return on failure.
    static void waitForRead(PortalReduceMotionSource& source) { QTRY_VERIFY_WITH_TIMEOUT(source.hasRead(), 30000); }

private slots:
    void init()
    {
        QVERIFY(m_portalBus.isConnected());
        // One portal object serves all tests, so the state left by the previous one is reset.
        m_portal.animations = true;
        m_portal.reads = 0;
    }
    // Runs after a failed test as well, so the name does not leak into
    // withoutAPortalMotionIsAllowed().
    void cleanup() { withdraw(); }

    void readsTheSwitchThenFollowsItsChanges()
    {
        m_portal.animations = false;
        QVERIFY(publish());
        PortalReduceMotionSource source;
        // Attached after construction, yet in time for the first answer, which line by line
        // execution cannot overtake: it is counted below as change 1.
        QSignalSpy changes(&source, &ReduceMotionSource::reduceMotionChanged);
        waitForRead(source);
        QCOMPARE(m_portal.reads, 1);
        // The sense is inverted: animations off means that motion is reduced.
        QVERIFY(source.reducesMotion());
        QCOMPARE(changes.size(), 1);

        // Another key of the same namespace, and a value that is no Boolean, change nothing.
        emit m_portal.SettingChanged(PortalReduceMotionSource::settingNamespace, QStringLiteral("cursor-size"),
                                     QDBusVariant(true));
        emit m_portal.SettingChanged(PortalReduceMotionSource::settingNamespace, PortalReduceMotionSource::settingKey,
                                     QDBusVariant(QStringLiteral("yes")));
        // Sent after the two signals to be ignored, on the same connection, so they arrive first.
        // Once this one has taken effect, a total of 2 changes shows that they caused none.
        emit m_portal.SettingChanged(PortalReduceMotionSource::settingNamespace, PortalReduceMotionSource::settingKey,
                                     QDBusVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(!source.reducesMotion(), 30000);
        QCOMPARE(changes.size(), 2);
        // The signal carries the new state: animations are on again, so reduced motion is false.
        QCOMPARE(changes.last().constFirst().toBool(), false);

        emit m_portal.SettingChanged(PortalReduceMotionSource::settingNamespace, PortalReduceMotionSource::settingKey,
                                     QDBusVariant(false));
        QTRY_VERIFY_WITH_TIMEOUT(source.reducesMotion(), 30000);
        QCOMPARE(changes.size(), 3);
    }

    void animationsOnAllowMotionWithoutAnnouncing()
    {
        QVERIFY(publish());
        PortalReduceMotionSource source;
        QSignalSpy changes(&source, &ReduceMotionSource::reduceMotionChanged);
        waitForRead(source);
        QCOMPARE(m_portal.reads, 1);
        QVERIFY(!source.reducesMotion());
        // The source starts out allowing motion, so an answer that confirms it is no change.
        QCOMPARE(changes.size(), 0);
    }

    void withoutAPortalMotionIsAllowed()
    {
        PortalReduceMotionSource source;
        // The read must count as done even when nobody owns the portal's name; otherwise this wait
        // would time out.
        waitForRead(source);
        QVERIFY(!source.reducesMotion());
    }

    void withoutABusMotionIsAllowed()
    {
        PortalReduceMotionSource source(QDBusConnection(QStringLiteral("no such bus")));
        // No waiting here: without a connection the read has to be settled by the end of the
        // constructor.
        QVERIFY(source.hasRead());
        QVERIFY(!source.reducesMotion());
    }
};

QTEST_GUILESS_MAIN(ReduceMotionSourceTest)
#include "tst_reducemotionsource.moc"
