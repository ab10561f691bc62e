// A process killed at any moment while it saves the outbox never leaves a partial file behind: what is on disk is
// always one whole outbox it saved, never older than the save it last reported.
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
        QRandomGenerator random(20260101);
        qint64 lastSeen = 0;
        int laterSeen = 0;

        for (int kill = 0; kill < kKills; ++kill) {
            QProcess writer;
            // Each writer numbers its outboxes above every earlier one.
            const qint64 first = qint64(kill + 1) * 100000;
            writer.start(QStringLiteral(KOVRA_OUTBOX_WRITER), {folder, QString::number(first)});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // The kill waits for the writer's word that its first outbox is saved, however loaded the machine.
            while (!writer.canReadLine())
                QVERIFY2(writer.waitForReadyRead(-1), "the writer ended before its first save");
            QCOMPARE(writer.readLine(), QByteArray("saved\n"));
            // A save takes some milliseconds: the kill lands somewhere among the next few.
            QThread::usleep(random.bounded(0, 30000));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(-1));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            OfflineStoreCore store(folder, QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("ada"));
            const OutboxFile outbox = store.loadOutbox();
            const qint64 number = -outbox.nextLocalTaskID;
            QCOMPARE(outbox, OfflineSamples::numbered(number));
            // Never older than the save the writer reported.
            QVERIFY(number >= first);
            QVERIFY(number > lastSeen);
            laterSeen += number > first ? 1 : 0;
            lastSeen = number;
        }
        qInfo("%d kills; after %d of them the file held a save later than the writer's first (the last: %lld)", kKills,
              laterSeen, static_cast<long long>(lastSeen));
    }
};

QTEST_GUILESS_MAIN(TestOutboxKill)
#include "tst_outboxkill.moc"
