#include "LocalWorkspace/LocalStoreCore.h"

#include "Core/FileSystemError.h"
#include "Core/JSONReadingRoom.h"
#include "Core/PrivateFiles.h"
#include "Core/Utf8Text.h"
#include "LocalWorkspace/WorkspaceTextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype kMaxIdentifierLength = 10;
constexpr double kPositionStep = 65536.0;

// No larger file can be a workspace: the JSON reader reads no document of 4 GiB or more (it indexes a document with
// 32-bit numbers), and a text left in the file is placed within that. Read whole before it is refused, such a file
// takes minutes and as much memory.
constexpr qint64 kLargestWorkspace = Utf8Text::maxOffset;

qsizetype userPerceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Canonically equivalent texts (a precomposed "É" and "E" with a combining accent) are the same identifier.
bool sameIdentifier(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

LocalStoreCore::LocalStoreCore(QString directory)
    : m_directory(std::move(directory))
    , m_clock([] { return Instant::fromMSecs(QDateTime::currentMSecsSinceEpoch()); })
    , m_calendar([] { return Calendar::system(); })
{}

// Opening and saving

void LocalStoreCore::open()
{
    if (m_isOpen)
        return;
    PrivateFiles::createFolder(m_directory);
    // Held only by an open store: one that fails to open keeps nobody out.
    FolderLock lock = FolderLock::acquire(m_directory);
    removeLeftovers();

    const QString path = workspaceFilePath();
    // Only a missing file means "no workspace yet": a dangling link or an entry that cannot be examined is read
    // (and fails as unreadable) rather than replaced by a fresh workspace.
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing) {
        WorkspaceSnapshot fresh;
        ProjectDraft inbox;
        inbox.title = QCoreApplication::translate("LocalStore", "Inbox");
        insertProject(fresh, inbox);
        // Open only once the new workspace is on disk; a failed save leaves the store closed and empty.
        commit(std::move(fresh));
        m_lock = std::move(lock);
        m_isOpen = true;
        return;
    }

    const auto stamp = WorkspaceFile::stampOf(path);
    if (stamp && stamp->size > kLargestWorkspace) {
        throw FileSystemError(FileSystemError::Operation::read, path,
                              QCoreApplication::translate("LocalStoreCore", "It is too large to be a workspace."));
    }
    QByteArray bytes;
    try {
        bytes = PrivateFiles::read(path, JSONCoding::parserReadsPastEnd);
    } catch (const FileSystemError&) {
        throw LocalStoreError::unreadableWorkspace();
    }
    // The descriptions stay in the file as read (under a lease) until one is looked at; the tasks hold it from here.
    const WorkspaceTextFile* const texts = stamp ? WorkspaceTextFile::open(path, *stamp) : nullptr;
    const auto releaseTexts = qScopeGuard([texts] {
        if (texts) {
            texts->readFrom(nullptr);
            texts->release();
        }
    });
    if (texts)
        texts->readFrom(&bytes);
    WorkspaceSnapshot decoded;
    try {
        decoded = WorkspaceSnapshot::decode(bytes, texts);
    } catch (const DecodingError&) {
        JSONCoding::releaseReadingRoom();
        throw LocalStoreError::unreadableWorkspace();
    }
    // The file is read only here: the parser's room for a document its size would only be held.
    JSONCoding::releaseReadingRoom();
    if (decoded.schemaVersion > WorkspaceSnapshot::currentSchemaVersion)
        throw LocalStoreError::unreadableWorkspace();
    m_snapshot = std::move(decoded);
    m_file.read(path, stamp, bytes, m_snapshot);
    m_lock = std::move(lock);
    m_isOpen = true;
}

void LocalStoreCore::removeLeftovers() const
{
    const QDateTime started = PrivateFiles::processStart();
    const QString sideName = WorkspaceFile::sideName(workspaceFileName);
    PrivateFiles::removeLeftoverTemporaries(
        m_directory, [&](QStringView name) { return name == workspaceFileName || name == sideName; }, started);
    // A save killed before its file took the workspace file's name: that file was never the workspace.
    const QFileInfo side(QDir(m_directory).filePath(sideName));
    if (side.isFile() && !side.isSymLink() && side.lastModified() < started)
        PrivateFiles::remove(side.filePath());
    // Attachment files are named by their id.
    PrivateFiles::removeLeftoverTemporaries(
        attachmentsFolderPath(),
        [](QStringView name) {
            bool isNumber = false;
            const qint64 id = name.toLongLong(&isNumber);
            return isNumber && QString::number(id) == name;
        },
        started);
}

void LocalStoreCore::commit(WorkspaceSnapshot working)
{
    const QString path = workspaceFilePath();
    WorkspaceFile::Layout layout;
    const WorkspaceFile::Document document = m_file.compose(working, m_snapshot, path, layout);
    m_file.write(path, document, std::move(layout));
    m_snapshot = std::move(working);
}

qsizetype LocalStoreCore::copyableRecords() const
{
    return m_file.copyableRecords();
}

WorkspaceSnapshot LocalStoreCore::exportSnapshot() const
{
    requireOpen();
    return m_snapshot;
}

QByteArray LocalStoreCore::attachmentData(qint64 id) const
{
    return PrivateFiles::read(attachmentPath(id));
}

void LocalStoreCore::requireOpen() const
{
    if (!m_isOpen)
        throw LocalStoreError::notOpen();
}

// Checks

qsizetype LocalStoreCore::requireTask(const WorkspaceSnapshot& snapshot, qint64 taskID)
{
    const qsizetype index = snapshot.indexOfTask(taskID);
    if (index < 0)
        throw LocalStoreError::taskNotFound();
    return index;
}

qsizetype LocalStoreCore::requireProject(const WorkspaceSnapshot& snapshot, qint64 projectID)
{
    const qsizetype index = snapshot.indexOfProject(projectID);
    if (index < 0)
        throw LocalStoreError::projectNotFound();
    return index;
}

qsizetype LocalStoreCore::requireWritableProject(const WorkspaceSnapshot& snapshot, qint64 projectID)
{
    const qsizetype index = requireProject(snapshot, projectID);
    if (snapshot.projects[index]->isArchived)
        throw LocalStoreError::archivedProject();
    return index;
}

qsizetype LocalStoreCore::requireLabel(const WorkspaceSnapshot& snapshot, qint64 labelID)
{
    const qsizetype index = snapshot.indexOfLabel(labelID);
    if (index < 0)
        throw LocalStoreError::labelNotFound();
    return index;
}

// Project drafts

Project LocalStoreCore::insertProject(WorkspaceSnapshot& snapshot, const ProjectDraft& draft)
{
    const ProjectDraft normalized = draft.normalized();
    validate(snapshot, normalized);

    Project project;
    project.id = snapshot.takeProjectID();
    assignDraft(project, normalized);
    project.position = double(project.id) * kPositionStep;
    project.maxPermission = 1;
    snapshot.projects.append(project);
    return project;
}

void LocalStoreCore::assignDraft(Project& project, const ProjectDraft& draft)
{
    project.title = draft.title;
    project.description = draft.description;
    project.identifier = draft.identifier;
    project.hexColor = draft.hexColor;
    project.parentProjectID = draft.parentProjectID;
    project.isArchived = draft.isArchived;
    project.isFavorite = draft.isFavorite;
}

void LocalStoreCore::validate(const WorkspaceSnapshot& snapshot, const ProjectDraft& draft,
                              std::optional<qint64> excludingProjectID)
{
    if (draft.title.isEmpty())
        throw LocalStoreError::emptyTitle();
    if (userPerceivedLength(draft.identifier) > kMaxIdentifierLength)
        throw LocalStoreError::identifierTooLong();
    if (!draft.identifier.isEmpty()) {
        for (const auto& project : snapshot.projects) {
            if (excludingProjectID && project->id == *excludingProjectID)
                continue;
            if (sameIdentifier(project->identifier, draft.identifier))
                throw LocalStoreError::duplicateIdentifier();
        }
    }
    if (draft.parentProjectID != 0 && snapshot.indexOfProject(draft.parentProjectID) < 0)
        throw LocalStoreError::projectNotFound();
}

void LocalStoreCore::validateParent(const WorkspaceSnapshot& snapshot, qint64 projectID, qint64 proposedParentID)
{
    if (proposedParentID == 0)
        return;
    if (proposedParentID == projectID)
        throw LocalStoreError::projectCycle();
    QSet<qint64> visited{projectID};
    qint64 current = proposedParentID;
    while (true) {
        if (visited.contains(current))
            throw LocalStoreError::projectCycle();
        visited.insert(current);
        const Project* project = snapshot.findProject(current);
        if (!project)
            return;
        current = project->parentProjectID;
        if (current == 0)
            return;
    }
}

// Files

QString LocalStoreCore::workspaceFilePath() const
{
    return QDir(m_directory).filePath(workspaceFileName);
}

QString LocalStoreCore::attachmentsFolderPath() const
{
    return QDir(m_directory).filePath(attachmentsFolderName);
}

QString LocalStoreCore::attachmentPath(qint64 id) const
{
    return QDir(attachmentsFolderPath()).filePath(QString::number(id));
}

void LocalStoreCore::createAttachmentsFolder() const
{
    PrivateFiles::createFolder(attachmentsFolderPath());
}

void LocalStoreCore::writeAttachmentFile(qint64 id, const QByteArray& bytes) const
{
    PrivateFiles::writeAtomically(attachmentPath(id), bytes);
}

qint64 LocalStoreCore::copyAttachmentFile(qint64 id, const QString& source) const
{
    const QString path = attachmentPath(id);
    // A file still being written (a download, a recording) would be stored cut wherever the copy found its end.
    const auto before = WorkspaceFile::stampOf(source);
    const qint64 copied = PrivateFiles::copyAtomically(source, path);
    const auto after = WorkspaceFile::stampOf(source);
    const bool same = before && after && copied == before->size && after->device == before->device &&
                      after->inode == before->inode && after->size == before->size &&
                      after->seconds == before->seconds && after->nanoseconds == before->nanoseconds;
    if (!same) {
        PrivateFiles::remove(path);
        throw FileSystemError(
            FileSystemError::Operation::read, source,
            QCoreApplication::translate("LocalStoreCore", "The file changed while it was being copied."));
    }
    return copied;
}

void LocalStoreCore::discardAttachmentFiles(const QList<qint64>& ids) const
{
    for (const qint64 id : ids)
        PrivateFiles::remove(attachmentPath(id));
}

// Paging

LocalStoreCore::PageSlice LocalStoreCore::pageSlice(qint64 page, qint64 perPage, qsizetype count)
{
    if (page < 1 || perPage < 1 || count <= 0)
        return {};
    // start = (page - 1) × perPage, compared by division so that no product can overflow.
    if (page - 1 > (count - 1) / perPage)
        return {};
    const qsizetype start = qsizetype((page - 1) * perPage);
    if (perPage >= count - start)
        return {start, count, false};
    const qsizetype end = qsizetype(start + perPage);
    return {start, end, end < count};
}
