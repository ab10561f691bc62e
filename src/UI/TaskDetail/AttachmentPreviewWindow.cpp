/*
 * Shows a downloaded file in its own window, in one of three forms chosen by the route: a scaled
 * picture, read-only text, or a card with name, size, type and a save button. The constructor
 * builds the layout first and then fills it; a picture that fails to decode falls back to the
 * card. Saving runs from the button through save, which opens the dialog, to saveCopy, which
 * duplicates the file and moves the duplicate to the target. The file at m_path is only read.
 */
#include "UI/TaskDetail/AttachmentPreviewWindow.h"

#include "Core/FileSystemError.h"
#include "Core/LocalizedText.h"
#include "UI/Common/AlertLook.h"
#include "UI/Common/WindowFit.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QVBoxLayout>

AttachmentPreviewWindow::AttachmentPreviewWindow(const QString& path, const QString& displayName,
                                                 AttachmentFiles::Route route, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_path(path)
    , m_displayName(displayName)
    , m_route(route)
    , m_saveFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
    setObjectName(QStringLiteral("attachments.preview"));
    // Closing deletes the window, so a plain pointer kept to it elsewhere must not be used after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The file's name is data.
    setWindowTitle(displayName);
    // Must exist before the switch, since addFileCard fetches it through layout() and casts it to
    // QVBoxLayout.
    auto* layout = new QVBoxLayout(this);
    // Closes as the desktop's viewers do.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

    switch (route) {
    case AttachmentFiles::Route::image: {
        // Within the reader's allocation limit.
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            addFileCard(tr("This picture can’t be shown: the file may be damaged, or in a form Kovra can’t read. Use "
                           "Save… to keep the file."));
            break;
        }
        m_image = new QLabel(this);
        m_image->setObjectName(QStringLiteral("attachments.preview.image"));
        m_image->setAlignment(Qt::AlignCenter);
        // Shown whole within its screen, frame and margins included: the picture is the window's minimum.
        const QSize room = WindowFit::room(this, parent ? parent->window() : nullptr)
                               .boundedTo(WindowFit::largestMinimum)
                               .shrunkBy(layout->contentsMargins());
        const QSize bound = QSize(900, 700).boundedTo(room);
        // A picture within the bound keeps its size and is never enlarged; a larger one shrinks
        // with its proportions kept. With a bound of 900 by 700, 600 by 400 stays as it is and
        // 1800 by 700 becomes 900 by 350.
        m_image->setPixmap(
            QPixmap::fromImage(image.size().boundedTo(bound) == image.size()
                                   ? image
                                   : image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout->addWidget(m_image);
        resize(sizeHint());
        break;
    }
    case AttachmentFiles::Route::text: {
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("attachments.preview.text"));
        m_text->setReadOnly(true);
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(AttachmentFiles::textPreviewLimit);
        // The read limit can cut a multi-byte character in two. The decoder keeps state, so it
        // holds back those trailing bytes instead of turning them into a replacement character.
        QStringDecoder decode(QStringDecoder::Utf8);
        m_text->setPlainText(decode(bytes));
        layout->addWidget(m_text);
        resize(640, 480);
        break;
    }
    case AttachmentFiles::Route::keptBack:
    case AttachmentFiles::Route::desktop:
        addFileCard(tr("Kovra opens only documents, pictures, sound, video and archives. Use Save… to keep the file."));
        break;
    }
}

void AttachmentPreviewWindow::addFileCard(const QString& message)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* name = new QLabel(m_displayName, this);
    // Without this, QLabel guesses the format and would render a file name containing HTML tags as
    // markup.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("attachments.preview.name"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* details = new QLabel(LocalizedText::byteCount(QFileInfo(m_path).size()) + QStringLiteral(" · ") +
                                   AttachmentFiles::typeName(m_path),
                               this);
    details->setTextFormat(Qt::PlainText);
    details->setObjectName(QStringLiteral("attachments.preview.details"));
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("attachments.preview.message"));
    m_message->setWordWrap(true);
    m_save = new QPushButton(tr("Save…"), this);
    m_save->setObjectName(QStringLiteral("attachments.preview.save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &AttachmentPreviewWindow::save);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    layout->addWidget(name);
    layout->addWidget(details);
    layout->addWidget(m_message);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // At least 440 by 160, and larger where the content asks for it: a hint of 500 by 150 gives
    // 500 by 160.
    resize(QSize(440, 160).expandedTo(sizeHint()));
}

void AttachmentPreviewWindow::save()
{
    // One dialog at a time. The dialog deletes itself on close, which clears this QPointer and
    // lets the next click open a new one.
    if (m_dialog)
        return;
    auto* dialog = new QFileDialog(this, tr("Save Attachment"));
    dialog->setObjectName(QStringLiteral("attachments.preview.saveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(m_saveFolder);
    // The display name is not fit for use as a path: a slash in it would read as a folder.
    dialog->selectFile(AttachmentFiles::sanitizedName(m_displayName));
    m_dialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& target) {
        if (!target.isEmpty())
            saveCopy(target);
    });
    dialog->open();
}

bool AttachmentPreviewWindow::saveCopy(const QString& target)
{
    QString reason;
    try {
        // A whole copy beside the downloaded file first, then moved as the attachments section moves its copies:
        // the target is replaced only once the new file is complete.
        QTemporaryFile copy(QFileInfo(m_path).absolutePath() + QStringLiteral("/.save-XXXXXX"));
        QFile source(m_path);
        if (!source.open(QIODevice::ReadOnly))
            throw FileSystemError(FileSystemError::Operation::read, m_path, source.errorString());
        if (!copy.open())
            throw FileSystemError(FileSystemError::Operation::write, copy.fileTemplate(), copy.errorString());
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            // Not at the end yet nothing read means the read failed; without the throw the loop
            // might never finish. An empty source skips the loop and yields an empty copy.
            if (chunk.isEmpty())
                throw FileSystemError(FileSystemError::Operation::read, m_path, source.errorString());
            if (copy.write(chunk) != chunk.size())
                throw FileSystemError(FileSystemError::Operation::write, copy.fileName(), copy.errorString());
        }
        // Flushes buffered bytes before the file is moved by name.
        copy.close();
        AttachmentFiles::move(copy.fileName(), target);
        return true;
    } catch (const FileSystemError& error) {
        reason = error.reason();
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    AlertLook::apply(box, AlertLook::Kind::warning, tr("Couldn’t Save Attachment"), reason);
    // Returns at once, so false reaches the caller while the message is still on screen.
    box->open();
    return false;
}
