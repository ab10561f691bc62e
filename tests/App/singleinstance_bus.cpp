// The one-instance hand-over on a session bus of its own (run under dbus-run-session); the hand-over to a running
// program is tested with the program itself (kovra-process.sh).

#include "App/SingleInstance.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

const QString serviceName = QStringLiteral("at.vestrel.kovra.test");

// Holds the name for a process whose event loop does not come round: its object lives on a thread that the test
// keeps blocked.
class Holder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "at.vestrel.kovra.Instance")

public slots:
    Q_SCRIPTABLE void Activate() { ++activations; }

public:
    std::atomic<int> activations = 0;
};

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    // A holder that never answers keeps a second start waiting at most two seconds; then it runs on its own.
    void aHolderThatDoesNotAnswerIsWaitedForTwoSecondsAtMost()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QThread thread;
        auto* holder = new Holder;
        holder->moveToThread(&thread);
        connect(&thread, &QThread::finished, holder, &QObject::deleteLater);
        thread.start();
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stuck"));
        QVERIFY(other.registerObject(SingleInstance::objectPath, holder, QDBusConnection::ExportScriptableSlots));
        QVERIFY(other.registerService(serviceName));
        QSemaphore blocked;
        QSemaphore release;
        QMetaObject::invokeMethod(
            holder,
            [&] {
                blocked.release();
                release.acquire();
            },
            Qt::QueuedConnection);
        blocked.acquire();

        SingleInstance second(QDBusConnection::sessionBus(), serviceName);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(second.claim());
        const qint64 waited = elapsed.elapsed();
        release.release();
        QVERIFY2(waited >= 1500, qPrintable(QString::number(waited)));
        // The bound was ten seconds; a loaded machine adds little to a wait that is a timer.
        QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));

        other.unregisterService(serviceName);
        other.unregisterObject(SingleInstance::objectPath);
        thread.quit();
        thread.wait();
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "singleinstance_bus.moc"
