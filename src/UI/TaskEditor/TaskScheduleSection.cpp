/*
 * Edits the due, start and end dates of a task draft through three editors wired alike. An edit
 * goes into the draft through the holder, and draftChanged runs refresh, which shows all three
 * again. Each switch is stored apart from its date, so switching a date off leaves its value in
 * the draft.
 */
#include "UI/TaskEditor/TaskScheduleSection.h"

#include "Session/TaskDraftHolder.h"
#include "UI/TaskEditor/DateToggleEditor.h"

TaskScheduleSection::TaskScheduleSection(TaskDraftHolder* holder, const Calendar& calendar, QWidget* parent)
    : SettingsSection(tr("Date and Time"), parent)
    , m_holder(holder)
{
    m_due = new DateToggleEditor(tr("Due Date"), QStringLiteral("dueDate"), calendar, this);
    m_start = new DateToggleEditor(tr("Start Date"), QStringLiteral("startDate"), calendar, this);
    m_end = new DateToggleEditor(tr("End Date"), QStringLiteral("endDate"), calendar, this);
    addControl(m_due);
    addControl(m_start);
    addControl(m_end);
    setFooter(tr("A future start date defers the task until work should begin."));

    // Pointers to members let one helper serve all three editors; each call below must pair the
    // flag and the date of the same editor.
    const auto wire = [this](DateToggleEditor* editor, bool TaskDraft::*flag, Instant TaskDraft::*date) {
        // The member pointer is captured by value because wire's parameters are gone by the time
        // the signal arrives.
        connect(editor, &DateToggleEditor::enabledEdited, this, [this, flag](bool on) {
            if (m_holder)
                m_holder->update([&](TaskDraft& draft) { draft.*flag = on; });
        });
        connect(editor, &DateToggleEditor::dateEdited, this, [this, date](Instant picked) {
            if (m_holder)
                m_holder->update([&](TaskDraft& draft) { draft.*date = picked; });
        });
    };
    wire(m_due, &TaskDraft::hasDueDate, &TaskDraft::dueDate);
    wire(m_start, &TaskDraft::hasStartDate, &TaskDraft::startDate);
    wire(m_end, &TaskDraft::hasEndDate, &TaskDraft::endDate);
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskScheduleSection::refresh);
    // Shows the draft's present dates, as the connection above only reacts to later signals.
    refresh();
}

void TaskScheduleSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();
    m_due->showState(draft.hasDueDate, draft.dueDate);
    m_start->showState(draft.hasStartDate, draft.startDate);
    m_end->showState(draft.hasEndDate, draft.endDate);
}
