/*
 * Shows one comment and lets it be edited in place, with a menu to edit or delete it. setComment()
 * fills the row and may be called again with another comment. Choosing Edit only emits a signal:
 * the owner answers with beginEditing(), and with endEditing() after editCancelled() or saved().
 * save() starts a coroutine that waits for the session, and m_saving locks the editor meanwhile.
 * The menu opens from the row, from its text through the event filter, or with Shift+F10, each by
 * way of popupMenu().
 */
#include "UI/TaskDetail/CommentRow.h"

#include "Model/Calendar.h"
#include "Model/RelativeDateFormat.h"
#include "Session/AppSession.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/LayoutHold.h"
#include "UI/TaskList/TaskActionsMenu.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A comment without an author is shown as the user's own, and an empty name falls back to the
// username.
QString authorName(const TaskComment& comment)
{
    if (!comment.author)
        return QCoreApplication::translate("CommentRow", "You");
    return comment.author->name.isEmpty() ? comment.author->username : comment.author->name;
}

void tint(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

CommentRow::CommentRow(AppSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("comments.row"));
    m_author = new QLabel(this);
    m_author->setObjectName(QStringLiteral("comments.author"));
    // The name is data: as plain text, angle brackets in it aren't read as markup.
    m_author->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_author, TextStyle::subheadline, QFont::DemiBold);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("comments.date"));
    TextStyles::apply(m_date, TextStyle::caption);
    tint(m_date, ViewColors::secondary(this));
    m_edited = new QLabel(tr("Edited"), this);
    m_edited->setObjectName(QStringLiteral("comments.edited"));
    TextStyles::apply(m_edited, TextStyle::caption);
    tint(m_edited, ViewColors::tertiary(this));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(AppScaledSurface::scaled(6, this));
    header->addWidget(m_author);
    header->addWidget(m_date);
    header->addWidget(m_edited);
    header->addStretch(1);

    m_body = new DescriptionView(this);
    m_body->setObjectName(QStringLiteral("comments.body"));
    // The text would answer the pointer and the menu key with its own menu: the comment's menu wins over it.
    m_body->textView()->installEventFilter(this);
    // Pointer events arrive at the viewport and key events at the text view itself, so both are
    // watched.
    m_body->textView()->viewport()->installEventFilter(this);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Sunken);
    m_divider->setObjectName(QStringLiteral("comments.divider"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppScaledSurface::scaled(6, this));
    // The order matters to makeEditor(): header 0, body 1, divider 2. Inserting the editor at 2
    // moves the divider to 3.
    layout->addLayout(header);
    layout->addWidget(m_body);
    layout->addWidget(m_divider);

    // The keyboard's way to the menu besides the menu key.
    auto* menuKey =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { popupMenu(mapToGlobal(QPoint(0, m_author->height()))); });
}

void CommentRow::setComment(const TaskComment& comment, const VikunjaTask& task, TaskDescriptionFormat format)
{
    // Compared before the members are overwritten below. m_hasContent makes the first call prepare
    // the body even when the comment equals the default values of an unfilled row, as an empty one
    // may.
    const bool textChanged = !m_hasContent || comment.comment != m_comment.comment || format != m_format;
    m_task = task;
    m_format = format;
    m_comment = comment;
    if (textChanged) {
        m_hasContent = true;
        ++m_preparations;
        m_body->setContent(DescriptionContent::fromWire(comment.comment, format));
    }
    const QString author = authorName(comment);
    if (m_author->text() != author)
        m_author->setText(author);
    refreshDate();
}

// Without a creation time, or once the session is gone and with it the clock, the date is hidden.
// "Edited" needs both times: a comment without an update time counts as unedited.
void CommentRow::refreshDate()
{
    const LayoutHold hold({layout()});
    if (m_comment.created && m_session) {
        const QString text = RelativeDateFormat::text(*m_comment.created, m_session->now(), Calendar::system());
        if (m_date->text() != text)
            m_date->setText(text);
        m_date->show();
    } else {
        m_date->hide();
    }
    // Whole milliseconds: any difference shows.
    m_edited->setVisible(m_comment.created && m_comment.updated && *m_comment.created != *m_comment.updated);
}

void CommentRow::setModifiable(bool modifiable)
{
    // Takes effect at the next contextMenu() call; an open editor isn't closed by it.
    m_modifiable = modifiable;
}

void CommentRow::setDividerVisible(bool visible)
{
    const LayoutHold hold({layout()});
    m_divider->setVisible(visible);
}

// Made on the first edit: a list of comments mostly is only read, and each editor is a text edit and two buttons.
void CommentRow::makeEditor()
{
    // Runs once per row, since beginEditing() tests m_editorBox. Until then the editor and its
    // buttons are null.
    m_editorBox = new QWidget(this);
    m_editor = new AutoGrowingTextEdit(2, 8, m_editorBox);
    m_editor->setObjectName(QStringLiteral("comments.editor"));
    m_editor->setPlaceholderText(tr("Comment"));
    m_editor->setAccessibleName(tr("Edit comment"));
    m_cancel = new QPushButton(tr("Cancel"), m_editorBox);
    m_cancel->setObjectName(QStringLiteral("comments.cancel"));
    m_save = new QPushButton(tr("Save"), m_editorBox);
    m_save->setObjectName(QStringLiteral("comments.save"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto* editorLayout = new QVBoxLayout(m_editorBox);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(AppScaledSurface::scaled(8, this));
    editorLayout->addWidget(m_editor);
    editorLayout->addLayout(buttons);
    // Between the body and the divider.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, m_editorBox);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit editCancelled(); });
    connect(m_save, &QPushButton::clicked, this, &CommentRow::save);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &CommentRow::updateEditorState);
}

void CommentRow::beginEditing()
{
    if (!m_editorBox)
        makeEditor();
    // Seeded afresh each time.
    m_editor->setPlainText(m_format == TaskDescriptionFormat::html ? TaskDescription::htmlToPlainText(m_comment.comment)
                                                                   : m_comment.comment.toString());
    m_editing = true;
    m_body->hide();
    m_editorBox->show();
    // Needed although seeding the text may already have fired textChanged: on a first edit
    // m_editing was still false then, and canSave() kept Save disabled.
    updateEditorState();
    m_editor->setFocus();
}

void CommentRow::endEditing()
{
    // Also works on a row that was never edited, which has no editor box. Typed text isn't kept
    // for later, as the next beginEditing() replaces it.
    m_editing = false;
    if (m_editorBox)
        m_editorBox->hide();
    m_body->show();
}

bool CommentRow::canSave() const
{
    // m_editing is tested first: it is true only after makeEditor() has run, so m_editor isn't
    // null when its text is read.
    return m_editing && !m_saving && !m_editor->toPlainText().trimmed().isEmpty();
}

void CommentRow::updateEditorState()
{
    if (!m_editor)
        return;
    m_editor->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_save->setText(m_saving ? tr("Saving…") : tr("Save"));
    m_save->setEnabled(canSave());
}

void CommentRow::save()
{
    if (!canSave() || !m_session)
        return;
    // Raised before the coroutine starts, so that a second save() is stopped by canSave().
    m_saving = true;
    updateEditorState();
    runSave(m_editor->toPlainText());
}

QCoro::Task<void> CommentRow::runSave(QString text)
{
    QPointer<CommentRow> self(this);
    QPointer<AppSession> session = m_session;
    // Copies, because setComment() can replace both members during the wait; saved() then still
    // carries the id of the comment that was sent.
    const TaskComment comment = m_comment;
    const VikunjaTask task = m_task;
    // Never cancelled: the row may go, the session's edit goes on.
    const bool ok = co_await session->editComment(comment, task, std::move(text));
    if (!self)
        co_return;
    // After a failure the editor stays open with its text and can be saved again. After a success
    // it stays open too until the owner reacts to saved().
    self->m_saving = false;
    self->updateEditorState();
    if (ok)
        emit self->saved(comment.id);
}

QMenu* CommentRow::contextMenu()
{
    if (!m_modifiable)
        return nullptr;
    // The menu object is made once and reused, while its items are built at each call.
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("comments.menu"));
    }
    TaskMenuItem edit;
    edit.title = tr("Edit");
    edit.symbol = QStringLiteral("pencil");
    edit.run = [self = QPointer<CommentRow>(this)] {
        if (self)
            emit self->editRequested(self->m_comment.id);
    };
    TaskMenuItem remove;
    remove.title = tr("Delete…");
    remove.symbol = QStringLiteral("trash");
    remove.role = TaskMenuItem::Role::destructive;
    // Comment and task are copied as the menu is built: should the row get another comment while
    // the menu is open, Delete still acts on the one it was opened for.
    remove.run = [session = m_session, comment = m_comment, task = m_task] {
        if (session)
            session->requestCommentDeletion(comment, task);
    };
    TaskActionsMenu::fill(m_menu, {edit, remove});
    return m_menu;
}

bool CommentRow::popupMenu(const QPoint& globalPos)
{
    QMenu* menu = contextMenu();
    if (!menu)
        return false;
    // Returns at once, so true means that the menu was opened, not that something was chosen.
    menu->popup(globalPos);
    return true;
}

void CommentRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a menu the event stays unaccepted, and Qt offers it to the parent widget.
    event->setAccepted(popupMenu(event->globalPos()));
}

bool CommentRow::eventFilter(QObject* watched, QEvent* event)
{
    // Without the menu, the text keeps its own (copying stays possible).
    if (event->type() == QEvent::ContextMenu && popupMenu(static_cast<QContextMenuEvent*>(event)->globalPos()))
        return true;
    return QWidget::eventFilter(watched, event);
}
