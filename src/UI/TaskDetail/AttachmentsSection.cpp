/*
 * Lists a task's attachments, downloads one on request, and shows, copies, reveals or saves the
 * local copy. Rows are matched to m_attachments by position, while m_localCopies and
 * m_downloadingID go by attachment id; updateRows pushes that state into the rows and has to run
 * after it changes. A click goes through open to download, then showFile. m_generation rises with
 * each change of task, so that a download or save dialog begun for an earlier task is ignored when
 * it finishes.
 */
#include "UI/TaskDetail/AttachmentsSection.h"

#include "Core/FileSystemError.h"
#include "Session/AppSession.h"
#include "UI/Common/WindowFit.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/TaskDetail/AttachmentFiles.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"
#include "UI/TaskDetail/AttachmentRow.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

AttachmentsSection::AttachmentsSection(AppSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_saveFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
    setObjectName(QStringLiteral("attachments.section"));
    auto* heading = new QLabel(tr("Attachments"), this);
    TextStyles::apply(heading, TextStyle::headline);
    auto* list = new QWidget(this);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppScaledSurface::scaled(10, this));
    layout->addWidget(heading);
    layout->addWidget(list);
}

std::optional<QString> AttachmentsSection::localCopy(qint64 attachmentID) const
{
    const auto found = m_localCopies.constFind(attachmentID);
    if (found == m_localCopies.cend())
        return std::nullopt;
    return *found;
}

void AttachmentsSection::setAttachments(qint64 taskID, const QList<TaskAttachment>& attachments)
{
    // A new task drops the state tied to the old one. Raising the generation makes a download
    // still under way discard its result.
    if (taskID != m_taskID) {
        m_taskID = taskID;
        ++m_generation;
        m_downloadingID.reset();
        m_localCopies.clear();
        if (m_dialog)
            m_dialog->reject();
    } else if (attachments == m_attachments) {
        return;
    }
    m_attachments = attachments;
    // Rows are reused and only added or removed at the end, so a row keeps its index for life.
    // Going from 5 attachments to 3 deletes the last two rows; the others are refilled below.
    while (m_rows.size() > m_attachments.size())
        delete m_rows.takeLast();
    while (m_rows.size() < m_attachments.size()) {
        auto* row = new AttachmentRow(this);
        m_list->addWidget(row);
        // Taken before the append, so it is the position this row is about to get: 0 for the
        // first.
        const qsizetype index = m_rows.size();
        connect(row, &AttachmentRow::openRequested, this, [this, index] {
            if (index < m_attachments.size())
                open(m_attachments[index]);
        });
        connect(row, &AttachmentRow::copyRequested, this, [this, row] { copyFile(row->attachment().id); });
        connect(row, &AttachmentRow::showInFolderRequested, this, [this, row] { showInFolder(row->attachment().id); });
        connect(row, &AttachmentRow::saveRequested, this, [this, row] { save(row->attachment().id); });
        m_rows.append(row);
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setAttachment(m_attachments[i]);
    updateRows();
}

void AttachmentsSection::updateRows()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        AttachmentRow* row = m_rows[i];
        const qint64 id = row->attachment().id;
        // An empty m_downloadingID equals no id, so without a download the spinner is off in each
        // row.
        row->setDownloading(m_downloadingID == id);
        row->setAvailable(m_localCopies.contains(id));
        // Separates neighbours only: of three rows the first two have a divider and the last has
        // none.
        row->setDividerVisible(i + 1 < m_rows.size());
    }
}

void AttachmentsSection::open(const TaskAttachment& attachment)
{
    // One download at a time; clicks meanwhile are dropped.
    if (m_downloadingID || !m_session)
        return;
    if (const std::optional<QString> copy = localCopy(attachment.id)) {
        if (QFileInfo::exists(*copy)) {
            showFile(*copy, attachment.file.name);
            return;
        }
        // The cache was emptied under the row: download again.
        m_localCopies.remove(attachment.id);
    }
    // Set before the call because the coroutine runs at once up to its first suspension, and it
    // clears this id when done. Setting it also shuts out further clicks.
    m_downloadingID = attachment.id;
    updateRows();
    download(attachment);
}

// Takes the attachment by value: the coroutine outlives the call, and a reference could point into
// a list replaced during the wait.
QCoro::Task<void> AttachmentsSection::download(TaskAttachment attachment)
{
    // The section may be destroyed during the co_await, so members are reached through this
    // guarded pointer afterwards.
    QPointer<AttachmentsSection> self(this);
    QPointer<AppSession> session = m_session;
    const qint64 generation = m_generation;
    const std::optional<QString> path = co_await session->downloadAttachment(m_taskID, attachment);
    // After a change of task m_downloadingID may already belong to another download, so a stale
    // result must leave it alone.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_downloadingID.reset();
    // Without a path nothing is recorded; the row goes back to its idle state and can be clicked
    // again.
    if (path)
        self->m_localCopies.insert(attachment.id, *path);
    self->updateRows();
    if (path)
        self->showFile(*path, attachment.file.name);
}

void AttachmentsSection::showFile(const QString& path, const QString& name)
{
    const AttachmentFiles::Route route = AttachmentFiles::routeFor(path);
    if (route == AttachmentFiles::Route::desktop) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    if (m_preview)
        m_preview->close();
    m_preview = new AttachmentPreviewWindow(path, name, route, window());
    WindowFit::place(m_preview, window());
    m_preview->show();
}

void AttachmentsSection::copyFile(qint64 attachmentID) const
{
    const std::optional<QString> copy = localCopy(attachmentID);
    if (!copy)
        return;
    // As file managers copy a file: its address as a URI list.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(*copy)});
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

void AttachmentsSection::showInFolder(qint64 attachmentID) const
{
    const std::optional<QString> copy = localCopy(attachmentID);
    if (!copy)
        return;
    const QUrl file = QUrl::fromLocalFile(*copy);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(*copy).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The call doesn't block the window. The watcher belongs to the application and the handler
    // captures the folder by value, so the fallback works even if this section is gone by then.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QGuiApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        // No file manager answers: open the folder instead.
        if (w->isError())
            QDesktopServices::openUrl(folder);
        // Deferred, since the watcher is still emitting its signal here.
        w->deleteLater();
    });
}

void AttachmentsSection::save(qint64 attachmentID)
{
    const std::optional<QString> copy = localCopy(attachmentID);
    if (!copy || m_dialog)
        return;
    // Stays empty if the id is not listed, which sanitizedName turns into "attachment".
    QString name;
    for (const TaskAttachment& attachment : m_attachments) {
        if (attachment.id == attachmentID)
            name = attachment.file.name;
    }
    auto* dialog = new QFileDialog(window(), tr("Save Attachment"));
    dialog->setObjectName(QStringLiteral("attachments.saveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(m_saveFolder);
    dialog->selectFile(AttachmentFiles::sanitizedName(name));
    m_dialog = dialog;
    const qint64 generation = m_generation;
    connect(dialog, &QFileDialog::fileSelected, this, [this, attachmentID, generation](const QString& target) {
        if (generation == m_generation)
            finishSave(attachmentID, target);
    });
    dialog->open();
}

void AttachmentsSection::finishSave(qint64 attachmentID, const QString& target)
{
    const std::optional<QString> copy = localCopy(attachmentID);
    if (!copy || target.isEmpty())
        return;
    try {
        // Moves the downloaded copy itself, unlike the preview, which saves a duplicate.
        AttachmentFiles::move(*copy, target);
    } catch (const FileSystemError& error) {
        // The move is ours, so is the report; the copy and the row stay.
        if (m_session)
            m_session->reportTitled(error.reason(), tr("Couldn’t Save Attachment"));
        return;
    }
    // The copy has left its place, so forget it: share and save disappear, and the next click
    // downloads again.
    m_localCopies.remove(attachmentID);
    updateRows();
}
