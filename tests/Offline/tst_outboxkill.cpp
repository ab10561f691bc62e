// A process killed at any moment while it saves the outbox never leaves a partial file behind: what is on disk is
// always one whole outbox it saved, never older than one read before.
#include "OfflineSamples.h"

#include "Offline/OfflineStoreCore.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

class TestOutboxKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSavesLeaveWholeOutboxes()
    {
        constexpr int kKills = 200;
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("Kovra"));
        const OfflineStoreCore reader(folder, QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("ada"));
        QRandomGenerator random(20260101);
        qint64 lastSeen = 0;
        int newerSeen = 0;
        // A save takes some milliseconds here; on a loaded machine far more, so the spread of the kills widens
        // while no save has completed yet.
        int spreadMicros = 30000;

        for (int kill = 0; kill < kKills; ++kill) {
            QProcess writer;
            // Each writer numbers its outboxes above every earlier one.
            writer.start(QStringLiteral(KOVRA_OUTBOX_WRITER), {folder, QString::number(qint64(kill + 1) * 100000)});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            QVERIFY(writer.waitForReadyRead());
            if (lastSeen == 0 && kill > 0 && kill % 20 == 0)
                spreadMicros = qMin(spreadMicros * 2, 2000000);
            QThread::usleep(random.bounded(0, spreadMicros));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            if (!QFile::exists(reader.outboxPath()))
                continue; // killed before its first save completed
            OfflineStoreCore store(folder, QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("ada"));
            const OutboxFile outbox = store.loadOutbox();
            const qint64 number = -outbox.nextLocalTaskID;
            QCOMPARE(outbox, OfflineSamples::numbered(number));
            QVERIFY(number >= lastSeen);
            newerSeen += number > lastSeen ? 1 : 0;
            lastSeen = number;
        }
        QVERIFY(lastSeen > 0);
        qInfo("%d kills; after %d of them the file held a newer outbox (the last: %lld)", kKills, newerSeen,
              static_cast<long long>(lastSeen));
    }
};

QTEST_GUILESS_MAIN(TestOutboxKill)
#include "tst_outboxkill.moc"
