/*
 * Binds the title, description and two check boxes to the shared task draft in both directions. A
 * user's change goes into the draft through the holder's update, and draftChanged brings the draft
 * back through refresh. The two paths must not feed each other, so the handlers listen to signals
 * that only user actions emit, or refresh blocks the widget's signals while it writes. The holder
 * is watched through a QPointer, and once it is gone edits and refreshes do nothing.
 */
#include "UI/TaskEditor/TaskBasicsSection.h"

#include "Session/TaskDraftHolder.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

constexpr double descriptionMinimumPoints = 140;

} // namespace

TaskBasicsSection::TaskBasicsSection(TaskDraftHolder* holder, QWidget* parent)
    : SettingsSection(tr("Task"), parent)
    , m_holder(holder)
{
    m_title = new QLineEdit(this);
    TaskEditorControls::name(m_title, QStringLiteral("title"), tr("Title"));
    m_title->setPlaceholderText(tr("Title"));
    addControl(m_title);

    m_description = new QPlainTextEdit(this);
    TaskEditorControls::name(m_description, QStringLiteral("description"), tr("Description"));
    // Tab moves on to the next control instead of typing a tab character into the description.
    m_description->setTabChangesFocus(true);
    addControl(m_description);

    m_done = new QCheckBox(tr("Completed"), this);
    TaskEditorControls::name(m_done, QStringLiteral("completed"), tr("Completed"));
    addControl(m_done);
    m_favorite = new QCheckBox(tr("Favorite"), this);
    TaskEditorControls::name(m_favorite, QStringLiteral("favorite"), tr("Favorite"));
    addControl(m_favorite);

    // textEdited is not emitted by setText, so only typing reaches the draft from here.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.title = text; });
    });
    // Refreshes block the editor's signals, so a change here is the user's.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_holder) {
            const QString text = typedText(m_description);
            m_holder->update([&](TaskDraft& draft) { draft.description = text; });
        }
    });
    // clicked, unlike toggled, is not emitted by setChecked, so a refresh can't write back.
    connect(m_done, &QCheckBox::clicked, this, [this](bool on) {
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.done = on; });
    });
    connect(m_favorite, &QCheckBox::clicked, this, [this](bool on) {
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.isFavorite = on; });
    });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskBasicsSection::refresh);
    applyZoom();
    refresh();
}

QString TaskBasicsSection::typedText(const QPlainTextEdit* editor)
{
    // toPlainText would turn no-break spaces into ordinary ones, and the draft would lose them.
    // The raw text ends paragraphs with U+2029, so the separators are replaced here: "a", U+2029,
    // "b" becomes "a", line feed, "b".
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void TaskBasicsSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        applyZoom();
    SettingsSection::changeEvent(event);
}

void TaskBasicsSection::applyZoom()
{
    m_description->setMinimumHeight(AppScaledSurface::scaled(descriptionMinimumPoints, this));
}

void TaskBasicsSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();
    // A focused field is left alone, since setText would move the cursor to the end while the user
    // types.
    if (m_title->text() != draft.title && !m_title->hasFocus()) {
        const QSignalBlocker blocker(m_title);
        m_title->setText(draft.title);
    }
    // Focus is tested first, which spares converting the whole document on refreshes during
    // typing. setPlainText would also reset the cursor and the undo history.
    if (!m_description->hasFocus() && typedText(m_description) != draft.description) {
        const QSignalBlocker blocker(m_description);
        m_description->setPlainText(draft.description);
    }
    // The blocker needs a name: a temporary would unblock the signals before setChecked runs.
    const QSignalBlocker doneBlocker(m_done);
    m_done->setChecked(draft.done);
    const QSignalBlocker favoriteBlocker(m_favorite);
    m_favorite->setChecked(draft.isFavorite);
}
