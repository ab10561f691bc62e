/*
 * Joins a checkbox and a date picker into one field that holds no draft state of its own. User
 * edits leave through the two signals, and the picker appears or goes only when showState is
 * called with the new state.
 */
#include "UI/TaskEditor/DateToggleEditor.h"

#include "UI/TaskEditor/TaskEditorControls.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QVBoxLayout>

DateToggleEditor::DateToggleEditor(const QString& title, const QString& name, const Calendar& calendar, QWidget* parent)
    : QWidget(parent)
    , m_calendar(calendar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new QCheckBox(title, this);
    TaskEditorControls::name(m_toggle, name + QStringLiteral(".toggle"), title);
    layout->addWidget(m_toggle);
    m_picker = TaskEditorControls::datePicker(this, name, title);
    m_picker->hide();
    layout->addWidget(m_picker);

    // `clicked` comes from the user only; `toggled` would also follow the refresh.
    connect(m_toggle, &QCheckBox::clicked, this, &DateToggleEditor::enabledEdited);
    // An edit without a resulting instant is not announced.
    connect(m_picker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (const std::optional<Instant> picked = TaskEditorControls::pickedInstant(m_picker, m_calendar))
            emit dateEdited(*picked);
    });
}

void DateToggleEditor::showState(bool isEnabled, Instant date)
{
    if (m_toggle->isChecked() != isEnabled) {
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(isEnabled);
    }
    m_picker->setVisible(isEnabled);
    // Writing to the picker while it has the focus would replace what the user is typing.
    if (!TaskEditorControls::hasFocusWithin(m_picker))
        TaskEditorControls::showInstant(m_picker, date, m_calendar);
}
