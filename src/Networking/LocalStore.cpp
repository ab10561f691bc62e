/*
 * Wraps a `LocalStoreCore` so that its work runs off the calling thread: each operation packs one
 * call on the core into a lambda and passes it, with the token, to `perform`.
 */
#include "LocalStore.h"

#include "Utilities/FileSystemError.h"
#include "Utilities/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

// `m_directory` is declared before `m_core`, so it copies the path before the second initializer
// moves it away; swapping the two members would leave `directory()` with a moved-from string.
LocalStore::LocalStore(QString directory)
    : m_directory(directory)
    , m_core(std::make_shared<LocalStoreCore>(std::move(directory)))
{}

LocalStore::~LocalStore() = default;

QString LocalStore::defaultDirectory()
{
    // The generic location: the application location would add the application's name a second time.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        throw FileSystemError(FileSystemError::Operation::createFolder, QString(),
                              QCoreApplication::translate("LocalStore", "This user has no data folder."));
    }
    PrivateFiles::createFolder(base);
    return QDir(base).filePath(QStringLiteral("Kovra"));
}

QCoro::Task<void> LocalStore::open(CancellationToken token)
{
    return perform([](LocalStoreCore& core) { core.open(); }, std::move(token));
}

QCoro::Task<WorkspaceSnapshot> LocalStore::exportSnapshot(CancellationToken token)
{
    return perform([](LocalStoreCore& core) { return core.exportSnapshot(); }, std::move(token));
}

QCoro::Task<QByteArray> LocalStore::attachmentData(qint64 id, CancellationToken token)
{
    // `id` is captured by value because the job may run after this call has returned.
    return perform([id](LocalStoreCore& core) { return core.attachmentData(id); }, std::move(token));
}
