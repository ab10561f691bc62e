#include "UI/TaskDetail/AttachmentPreviewWindow.h"

#include "Core/LocalizedText.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

AttachmentPreviewWindow::AttachmentPreviewWindow(const QString& path, const QString& displayName,
                                                 AttachmentFiles::Route route, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_path(path)
    , m_route(route)
{
    setObjectName(QStringLiteral("attachments.preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The file's name is data.
    setWindowTitle(displayName);
    auto* layout = new QVBoxLayout(this);

    switch (route) {
    case AttachmentFiles::Route::image: {
        m_image = new QLabel(this);
        m_image->setObjectName(QStringLiteral("attachments.preview.image"));
        m_image->setAlignment(Qt::AlignCenter);
        // Within the reader's allocation limit; an image it refuses shows nothing.
        QImageReader reader(path);
        const QImage image = reader.read();
        if (!image.isNull()) {
            const QSize bound(900, 700);
            m_image->setPixmap(
                QPixmap::fromImage(image.size().boundedTo(bound) == image.size()
                                       ? image
                                       : image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        layout->addWidget(m_image);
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
        QStringDecoder decode(QStringDecoder::Utf8);
        m_text->setPlainText(decode(bytes));
        layout->addWidget(m_text);
        resize(640, 480);
        break;
    }
    case AttachmentFiles::Route::keptBack:
    case AttachmentFiles::Route::desktop: {
        auto* name = new QLabel(displayName, this);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("attachments.preview.name"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* details = new QLabel(LocalizedText::byteCount(QFileInfo(path).size()) + QStringLiteral(" · ") +
                                       AttachmentFiles::typeName(path),
                                   this);
        details->setTextFormat(Qt::PlainText);
        details->setObjectName(QStringLiteral("attachments.preview.details"));
        m_message = new QLabel(
            tr("Kovra opens only documents, pictures, sound, video and archives. Use Save… to keep the file."), this);
        m_message->setObjectName(QStringLiteral("attachments.preview.message"));
        m_message->setWordWrap(true);
        layout->addWidget(name);
        layout->addWidget(details);
        layout->addWidget(m_message);
        layout->addStretch(1);
        resize(440, 160);
        break;
    }
    }
}
