#include "UI/TaskEditor/TaskAttachmentLoader.h"

#include "Core/SerialExecutor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TaskAttachmentLoader", text);
}

// A named job: g++ 12 mishandles a temporary closure inside co_await when the awaited call throws.
struct ReadJob
{
    QStringList paths;
    TaskAttachmentLoader::Result operator()() const { return TaskAttachmentLoader::read(paths); }
};

} // namespace

namespace TaskAttachmentLoader {

QString mimeType(const QString& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

Result read(const QStringList& paths)
{
    Result result;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        if (!info.exists()) {
            result.error = tr("“%1” couldn’t be read because there is no such file.").arg(name);
            break;
        }
        // A folder, a pipe or a device: a pipe or a device would never end.
        if (!info.isFile()) {
            result.error = tr("“%1” couldn’t be read because it isn’t a regular file.").arg(name);
            break;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = tr("“%1” couldn’t be read: %2").arg(name, file.errorString());
            break;
        }
        QByteArray data;
        if (file.size() > 0) {
            // Mapped where the file allows it, copied once into the upload.
            if (uchar* mapped = file.map(0, file.size())) {
                data = QByteArray(reinterpret_cast<const char*>(mapped), file.size());
                file.unmap(mapped);
            } else {
                data = file.readAll();
            }
        }
        if (file.error() != QFileDevice::NoError) {
            result.error = tr("“%1” couldn’t be read: %2").arg(name, file.errorString());
            break;
        }
        result.files.append(TaskUploadFile{name, mimeType(name), data});
    }
    if (result.error)
        result.files.clear();
    return result;
}

QCoro::Task<Result> files(QStringList paths, std::shared_ptr<SerialExecutor> executor)
{
    ReadJob job{std::move(paths)};
    QCoro::Task<Result> reading = executor->run(job);
    Result result = co_await reading;
    co_return result;
}

} // namespace TaskAttachmentLoader
