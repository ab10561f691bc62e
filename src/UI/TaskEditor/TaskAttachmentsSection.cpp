/*
 * Shows a task's attachments as rows and reports clicks through two callbacks; it changes no
 * attachment itself. setAttachments compares the new list with the rows in m_rows, reusing,
 * rebuilding or deleting them, and makeRow builds a single row. The uploading and can-modify flags
 * are stored first and then applied by refreshButtons, which sets the add button's text, icon and
 * state and enables or disables the delete buttons. The accessors find a row's widgets by object
 * name, so the names given in makeRow must match those looked up elsewhere.
 */
#include "UI/TaskEditor/TaskAttachmentsSection.h"

#include "Core/LocalizedText.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TaskAttachmentsSection::TaskAttachmentsSection(QWidget* parent)
    : SettingsSection(tr("Attachments"), parent)
{
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_list->hide();
    addControl(m_list);

    m_add = new QPushButton(this);
    // Inside a dialog an auto-default button could be pressed by Enter in a text field, which
    // would start an import by accident.
    m_add->setAutoDefault(false);
    TaskEditorControls::name(m_add, QStringLiteral("addAttachments"), tr("Add Attachments"));
    addControl(m_add, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // The callback is looked up at the click, so it may be set or replaced after construction;
        // without one the click does nothing.
        if (m_onAdd)
            m_onAdd();
    });

    setFooter(tr("Attachment changes are saved immediately, even if you cancel other task edits."));
    m_error = plainTextLabel({}, this);
    m_error->setObjectName(QStringLiteral("taskEditor.attachmentError"));
    m_error->setWordWrap(true);
    TextStyles::apply(m_error, TextStyle::footnote);
    QPalette red;
    red.setColor(QPalette::WindowText, ViewColors::red());
    m_error->setPalette(red);
    m_error->hide();
    // The error goes straight into the section's column after the footer has been set, not through
    // addControl like the list and the button.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()))
        column->addWidget(m_error);
    // Gives the add button its first text and icon, which the code above leaves unset.
    refreshButtons();
}

QLabel* TaskAttachmentsSection::sizeLabel(qint64 attachmentID) const
{
    // An id without a row yields null from the hash, so the lookup below needs the check.
    QWidget* found = m_rows.value(attachmentID);
    return found ? found->findChild<QLabel*>(QStringLiteral("taskEditor.attachmentSize")) : nullptr;
}

QToolButton* TaskAttachmentsSection::deleteButton(qint64 attachmentID) const
{
    QWidget* found = m_rows.value(attachmentID);
    return found ? found->findChild<QToolButton*>(QStringLiteral("taskEditor.deleteAttachment")) : nullptr;
}

void TaskAttachmentsSection::setAttachments(const QList<TaskAttachment>& attachments)
{
    if (attachments == m_attachments)
        return;
    m_attachments = attachments;
    // Rows are keyed by id: a row whose attachment stays keeps its widgets.
    QHash<qint64, QWidget*> kept;
    for (const TaskAttachment& attachment : attachments) {
        // take removes the row from m_rows, so whatever is left there after the loop belongs to
        // attachments no longer listed.
        QWidget* existing = m_rows.take(attachment.id);
        // The same id with different contents, such as a new name or size, gets a new row, because
        // a row's labels and its delete handler are fixed when it is built.
        if (existing && (existing->property("attachment").value<quint64>() != quint64(qHash(attachment)))) {
            delete existing;
            existing = nullptr;
        }
        kept.insert(attachment.id, existing ? existing : makeRow(attachment));
    }
    qDeleteAll(m_rows);
    m_rows = kept;
    // Adding a widget that is already in the layout moves it to the end, so going through the
    // whole list restores its order. With rows A, B, C and a new list C, A, row B has been deleted
    // above, then C and A are appended in turn.
    for (const TaskAttachment& attachment : attachments)
        m_listLayout->addWidget(m_rows.value(attachment.id));
    m_list->setVisible(!m_rows.isEmpty());
    refreshButtons();
}

QWidget* TaskAttachmentsSection::makeRow(const TaskAttachment& attachment)
{
    auto* row = new QWidget(m_list);
    row->setObjectName(QStringLiteral("taskEditor.attachmentRow"));
    // A fingerprint of the attachment this row was built from, which setAttachments compares with
    // the incoming one.
    row->setProperty("attachment", QVariant::fromValue(quint64(qHash(attachment))));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* icon = new QLabel(row);
    icon->setPixmap(IconTable::symbolIcon(u"paperclip").pixmap(16, 16));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* name = plainTextLabel(attachment.file.name, row);
    name->setObjectName(QStringLiteral("taskEditor.attachmentName"));
    texts->addWidget(name);
    // A size of 0 gets no label, and sizeLabel then returns null; from 1 byte on the size is
    // shown.
    if (attachment.file.size >= 1) {
        QLabel* size = plainTextLabel(LocalizedText::byteCount(attachment.file.size), row);
        size->setObjectName(QStringLiteral("taskEditor.attachmentSize"));
        TextStyles::apply(size, TextStyle::caption);
        size->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(size);
    }
    layout->addLayout(texts, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("taskEditor.deleteAttachment"));
    remove->setAccessibleName(tr("Delete Attachment"));
    remove->setToolTip(tr("Delete Attachment"));
    remove->setIcon(IconTable::symbolIcon(u"trash"));
    remove->setAutoRaise(true);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    // The handler owns a copy because the referenced attachment may be gone by the time of the
    // click.
    const TaskAttachment copy = attachment;
    connect(remove, &QToolButton::clicked, this, [this, copy] {
        if (m_onDelete)
            m_onDelete(copy);
    });
    remove->setEnabled(m_canModify);
    return row;
}

void TaskAttachmentsSection::setUploading(bool uploading)
{
    if (uploading == m_uploading && !m_add->text().isEmpty())
        return;
    m_uploading = uploading;
    refreshButtons();
}

void TaskAttachmentsSection::setCanModify(bool canModify)
{
    if (canModify == m_canModify)
        return;
    m_canModify = canModify;
    refreshButtons();
}

void TaskAttachmentsSection::setErrorMessage(const std::optional<QString>& message)
{
    // Visibility follows whether a message is present, not whether it has text; no message clears
    // the label and hides it.
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

void TaskAttachmentsSection::refreshButtons()
{
    m_add->setText(m_uploading ? tr("Uploading…") : tr("Add Attachments"));
    m_add->setIcon(IconTable::symbolIcon(m_uploading ? u"arrow.up.circle" : u"paperclip.badge.ellipsis"));
    // Adding also waits for a running upload to end, while the delete buttons below depend on
    // m_canModify alone.
    m_add->setEnabled(!m_uploading && m_canModify);
    for (QWidget* row : std::as_const(m_rows)) {
        if (auto* remove = row->findChild<QToolButton*>(QStringLiteral("taskEditor.deleteAttachment")))
            remove->setEnabled(m_canModify);
    }
}
