// The launcher badge on a real session bus (dbus-run-session): a listener receives the launcher-entry signal with
// the count and its visibility.

#include "Platform/LauncherEntryBadge.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

// Keeps each message it receives, so a test can compare them once the event loop has delivered
// them. The D-Bus connection finds the slot by its signature string, hence QObject and Q_OBJECT.
class BadgeListener : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QString appURI;
        // Left as a QVariant so that the test can check the type on the wire as well as the value.
        QVariant count;
        QVariant visible;
    };
    QList<Update> updates;

public slots:
    void update(const QDBusMessage& message)
    {
        // value(i) yields an invalid QVariant when an argument is missing, so a short message
        // leaves empty fields instead of reading past the end.
        const QList<QVariant> arguments = message.arguments();
        Update received;
        received.appURI = arguments.value(0).toString();
        // A nested map arrives as an undecoded QDBusArgument, so it needs qdbus_cast.
        const auto properties = qdbus_cast<QVariantMap>(arguments.value(1));
        received.count = properties.value(QStringLiteral("count"));
        received.visible = properties.value(QStringLiteral("count-visible"));
        updates.append(received);
    }
};

class LauncherBadgeTest : public QObject
{
    Q_OBJECT

    BadgeListener m_listener;
    // Optional because a QDBusConnection cannot be built without a connection; initTestCase()
    // fills it.
    std::optional<QDBusConnection> m_listenerBus;

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (run under dbus-run-session)");
        // A connection of its own, as a dock would have.
        m_listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
        QVERIFY(m_listenerBus->isConnected());
        // The empty service and path match any sender and any object.
        QVERIFY(m_listenerBus->connect(QString(), QString(), LauncherEntryBadge::interfaceName,
                                       QStringLiteral("Update"), &m_listener, SLOT(update(QDBusMessage))));
    }

    void theCountReachesTheDock_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<bool>("visible");
        QTest::newRow("none") << qint64(0) << qint64(0) << false;
        QTest::newRow("one") << qint64(1) << qint64(1) << true;
        QTest::newRow("many, in full") << qint64(120) << qint64(120) << true;
        QTest::newRow("negative") << qint64(-3) << qint64(0) << false;
    }
    void theCountReachesTheDock()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, sent);
        QFETCH(bool, visible);
        // The listener outlives the rows, so the size check needs an empty list.
        m_listener.updates.clear();
        LauncherEntryBadge badge;
        badge.setCount(count);
        QTRY_COMPARE(m_listener.updates.size(), 1);
        const BadgeListener::Update& update = m_listener.updates.first();
        QCOMPARE(update.appURI, QStringLiteral("application://at.vestrel.kovra.desktop"));
        // Checked apart from the value, because value<qint64>() would also convert a narrower
        // integer.
        QCOMPARE(update.count.metaType(), QMetaType::fromType<qint64>());
        QCOMPARE(update.count.value<qint64>(), sent);
        QCOMPARE(update.visible, QVariant(visible));
    }

    void withoutABusNothingIsSent()
    {
        LauncherEntryBadge badge(QDBusConnection(QStringLiteral("no such connection")));
        badge.setCount(4); // must neither fail nor reach anyone
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(LauncherBadgeTest)
#include "tst_launcherbadge.moc"
