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
    // Tells the test that saving starts now, so that its kills land among the saves rather than in the start-up.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (qint64 n = QByteArray(argv[2]).toLongLong();; ++n)
        store.saveOutbox(OfflineSamples::numbered(n));
}
