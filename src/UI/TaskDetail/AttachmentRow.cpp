/*
 * Builds one attachment row and keeps its controls in step with two flags, downloading and
 * available. The left part is a plain widget made clickable by an event filter, which turns a left
 * click or an activation key into openRequested; the menu actions and the save button forward to
 * signals of their own. The row does no file work itself, so its owner must answer the signals and
 * report progress back through setDownloading and setAvailable.
 */
#include "UI/TaskDetail/AttachmentRow.h"

#include "Core/LocalizedText.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

AttachmentRow::AttachmentRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("attachments.row"));
    m_open = new QWidget(this);
    m_open->setObjectName(QStringLiteral("attachments.open"));
    // A plain QWidget takes no keyboard focus by default, and without it the key presses handled
    // in eventFilter would never arrive.
    m_open->setFocusPolicy(Qt::StrongFocus);
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setAccessibleDescription(tr("Downloads and previews the attachment."));
    m_open->installEventFilter(this);
    m_icon = new QLabel(m_open);
    const int side = QFontMetrics(font()).height();
    m_icon->setPixmap(IconTable::symbolIcon(u"paperclip").pixmap(side, side));
    m_name = new QLabel(m_open);
    m_name->setObjectName(QStringLiteral("attachments.name"));
    m_name->setTextFormat(Qt::PlainText);
    m_size = new QLabel(m_open);
    m_size->setObjectName(QStringLiteral("attachments.size"));
    TextStyles::apply(m_size, TextStyle::caption);
    QPalette secondary = m_size->palette();
    // QLabel paints its text with the WindowText role, so only this entry of the palette changes.
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(this));
    m_size->setPalette(secondary);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(AppScaledSurface::scaled(2, this));
    texts->addWidget(m_name);
    texts->addWidget(m_size);
    auto* openLayout = new QHBoxLayout(m_open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(AppScaledSurface::scaled(10, this));
    openLayout->addWidget(m_icon);
    openLayout->addLayout(texts, 1);

    m_progress = new BusyIndicator(0, this);
    m_progress->setObjectName(QStringLiteral("attachments.progress"));
    m_progress->hide();
    m_share = new QToolButton(this);
    m_share->setObjectName(QStringLiteral("attachments.share"));
    m_share->setIcon(IconTable::symbolIcon(u"square.and.arrow.up"));
    m_share->setToolTip(tr("Share"));
    m_share->setAccessibleName(tr("Share"));
    m_share->setAutoRaise(true);
    // A click opens the menu directly; the button has no action of its own.
    m_share->setPopupMode(QToolButton::InstantPopup);
    auto* shareMenu = new QMenu(m_share);
    shareMenu->setObjectName(QStringLiteral("attachments.shareMenu"));
    QAction* copy = shareMenu->addAction(tr("Copy"));
    copy->setObjectName(QStringLiteral("attachments.copy"));
    QAction* reveal = shareMenu->addAction(tr("Show in Folder"));
    reveal->setObjectName(QStringLiteral("attachments.showInFolder"));
    m_share->setMenu(shareMenu);
    // Hidden to match the initial flags, both false, until setDownloading or setAvailable is
    // called.
    m_share->hide();
    m_save = new QToolButton(this);
    m_save->setObjectName(QStringLiteral("attachments.save"));
    m_save->setIcon(IconTable::symbolIcon(u"square.and.arrow.down"));
    m_save->setToolTip(tr("Save…"));
    m_save->setAccessibleName(tr("Save…"));
    m_save->setAutoRaise(true);
    m_save->hide();

    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("attachments.divider"));
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Sunken);

    auto* row = new QHBoxLayout;
    const int padding = AppScaledSurface::scaled(6, this);
    row->setContentsMargins(0, padding, 0, padding);
    row->setSpacing(AppScaledSurface::scaled(10, this));
    row->addWidget(m_open, 1);
    row->addSpacing(AppScaledSurface::scaled(8, this));
    row->addWidget(m_progress);
    row->addWidget(m_share);
    row->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_divider);

    connect(copy, &QAction::triggered, this, &AttachmentRow::copyRequested);
    connect(reveal, &QAction::triggered, this, &AttachmentRow::showInFolderRequested);
    connect(m_save, &QToolButton::clicked, this, &AttachmentRow::saveRequested);
}

void AttachmentRow::setAttachment(const TaskAttachment& attachment)
{
    // An equal attachment needs no update, but the name must be checked too: before the first call
    // m_attachment is default-built and could equal the argument while the labels are still empty.
    if (attachment == m_attachment && !m_name->text().isEmpty())
        return;
    m_attachment = attachment;
    m_name->setText(attachment.file.name);
    m_open->setAccessibleName(attachment.file.name);
    // Sizes below 1 hide the label, so a row never reads as zero bytes; the label's old text may
    // remain but isn't seen.
    m_size->setVisible(attachment.file.size >= 1);
    if (attachment.file.size >= 1)
        m_size->setText(LocalizedText::byteCount(attachment.file.size));
}

void AttachmentRow::setDownloading(bool downloading)
{
    m_downloading = downloading;
    // Spinner and buttons exclude each other: downloading shows only the spinner, even if a copy
    // exists; otherwise the buttons appear when m_available is set, and nothing shows when it
    // isn't.
    m_progress->setVisible(downloading);
    m_share->setVisible(!downloading && m_available);
    m_save->setVisible(!downloading && m_available);
}

void AttachmentRow::setAvailable(bool available)
{
    m_available = available;
    // Reapplies the stored flag so that the visibility rule lives in one place.
    setDownloading(m_downloading);
}

void AttachmentRow::setDividerVisible(bool visible)
{
    m_divider->setVisible(visible);
}

bool AttachmentRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_open) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The release position is checked so that dragging off the area before letting go
            // cancels the click.
            if (mouse->button() == Qt::LeftButton && m_open->rect().contains(mouse->position().toPoint())) {
                emit openRequested();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return is the main key and Enter the one on the keypad; Qt reports them separately.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit openRequested();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
