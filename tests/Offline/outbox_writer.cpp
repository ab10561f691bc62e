// Saves numbered outboxes into a folder, one after another, until it is killed: the other side of the kill test.
// Arguments: the folder and the first number.
#include "OfflineSamples.h"

#include "Offline/OfflineStoreCore.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    OfflineStoreCore store(QString::fromLocal8Bit(argv[1]), QUrl(QStringLiteral("https://tasks.example.com")),
                           QStringLiteral("ada"));
    qint64 n = QByteArray(argv[2]).toLongLong();
    store.saveOutbox(OfflineSamples::numbered(n));
    // Tells the test that the first outbox is whole on disk: its kills land among the saves that follow, however
    // slow the start-up and the first save were.
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    for (++n;; ++n)
        store.saveOutbox(OfflineSamples::numbered(n));
}
