/*
 * Composes the translated text of a file failure once, at construction, and hands it to the
 * KovraError base.
 */
#include "Core/FileSystemError.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString describe(FileSystemError::Operation operation, const QString& path, const QString& reason)
{
    // Only the last path component is shown: “/a/b.json” gives “b.json”, and a path ending in a
    // slash gives an empty name.
    const QString name = QFileInfo(path).fileName();
    // A failure that names no entry (no data location at all) has only its reason to tell.
    if (name.isEmpty() && !reason.isEmpty())
        return reason;
    QString text;
    switch (operation) {
    case FileSystemError::Operation::createFolder:
        text = QCoreApplication::translate("FileSystemError", "The folder “%1” couldn’t be created.");
        break;
    case FileSystemError::Operation::read:
        text = QCoreApplication::translate("FileSystemError", "The file “%1” couldn’t be opened.");
        break;
    case FileSystemError::Operation::write:
        text = QCoreApplication::translate("FileSystemError", "The file “%1” couldn’t be saved.");
        break;
    }
    text = text.arg(name);
    // The reason fills its own “(%1)” string, so a “%1” within the file name stays as it is.
    if (!reason.isEmpty())
        text += u' ' + QCoreApplication::translate("FileSystemError", "(%1)").arg(reason);
    return text;
}

} // namespace

// The base is initialised before the members, so describe reads path and reason before they are
// moved from.
FileSystemError::FileSystemError(Operation operation, QString path, QString reason)
    : KovraError(describe(operation, path, reason))
    , m_operation(operation)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{}
