// The connectivity monitor: one callback per return of the network, never for the first report.
#include "SessionFakes.h"

#include "Session/ConnectivityMonitor.h"
#include "Session/SystemNetworkPathSource.h"

#include <QTest>

class TestConnectivity : public QObject
{
    Q_OBJECT

private slots:
    void firesOnEachReturnButNotOnTheFirstReport_data()
    {
        QTest::addColumn<QList<bool>>("updates");
        // The indexes of the updates during which the callback must run. In "twice back" the
        // return at 1 fires, the repeated true at 2 does not, and the second return fires at 4.
        QTest::addColumn<QList<int>>("firedAt");
        QTest::newRow("there, there") << QList<bool>{true, true} << QList<int>{};
        QTest::newRow("away, back") << QList<bool>{false, true} << QList<int>{1};
        QTest::newRow("there, away, back") << QList<bool>{true, false, true} << QList<int>{2};
        QTest::newRow("twice back") << QList<bool>{false, true, true, false, true} << QList<int>{1, 4};
    }
    void firesOnEachReturnButNotOnTheFirstReport()
    {
        QFETCH(QList<bool>, updates);
        QFETCH(QList<int>, firedAt);
        auto source = std::make_shared<FakeNetworkPathSource>();
        QList<int> fired;
        int index = 0;
        // The callback notes the index of the update being sent. This works because the fake
        // source calls the handler before send() returns, while the loop still stands at that
        // index.
        auto monitor = std::make_shared<ConnectivityMonitor>(source, [&] { fired.append(index); });
        monitor->start();
        QCOMPARE(source->starts, 1);
        for (; index < updates.size(); ++index)
            source->send(updates[index]);
        QCOMPARE(fired, firedAt);
    }

    void aReleasedOrCancelledMonitorStaysQuiet()
    {
        auto source = std::make_shared<FakeNetworkPathSource>();
        int fired = 0;
        auto monitor = std::make_shared<ConnectivityMonitor>(source, [&] { ++fired; });
        monitor->start();
        source->send(false);
        // A copy of the handler outlives the monitor, so it can be called after the release, when
        // it must neither fire nor touch the destroyed monitor.
        const FakeNetworkPathSource::Handler handler = source->handler;
        monitor.reset();
        handler(true); // a late update from the source's thread
        QCOMPARE(fired, 0);

        monitor = std::make_shared<ConnectivityMonitor>(source, [&] { ++fired; });
        monitor->start();
        // The network is reported away first, so the true after the cancel would fire if the
        // monitor still listened.
        source->send(false);
        monitor->cancel();
        QCOMPARE(source->cancels, 1);
        source->send(true);
        QCOMPARE(fired, 0);
    }

    void theSystemSourceCanStartAndStopAnywhere()
    {
        // With or without a network-information backend on this machine: no crash, no update after cancel.
        SystemNetworkPathSource source;
        int updates = 0;
        source.start([&](bool) { ++updates; });
        // The source may report the current state while starting, but no more than once.
        QVERIFY(updates <= 1);
        source.cancel();
        const int seen = updates;
        // Delivers events already queued, so an update posted before the cancel would be counted
        // here.
        QCoreApplication::processEvents();
        QCOMPARE(updates, seen);
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
