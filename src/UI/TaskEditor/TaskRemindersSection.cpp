/*
 * Edits the reminders of a task draft with one row widget for each. Adding and deleting change
 * only the draft; draftChanged then runs refresh, which matches rows to reminders by id. Rows are
 * created, moved and removed in refresh alone, so the row map and the layout stay in step with the
 * draft.
 */
#include "UI/TaskEditor/TaskRemindersSection.h"

#include "Session/TaskDraftHolder.h"
#include "UI/Style/IconTable.h"
#include "UI/TaskEditor/ReminderEditorRow.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

TaskRemindersSection::TaskRemindersSection(TaskDraftHolder* holder, const Calendar& calendar, QWidget* parent)
    : SettingsSection(tr("Reminders"), parent)
    , m_holder(holder)
    , m_calendar(calendar)
{
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    addControl(m_list);

    m_add = new QToolButton(this);
    TaskEditorControls::name(m_add, QStringLiteral("addReminder"), tr("Add Reminder"));
    m_add->setText(tr("Add Reminder"));
    m_add->setIcon(IconTable::symbolIcon(u"plus"));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own; pressing it opens the menu, where the user picks the
    // kind of reminder.
    m_add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_add);
    menu->setObjectName(QStringLiteral("taskEditor.addReminderMenu"));
    m_addAbsolute = menu->addAction(IconTable::symbolIcon(u"calendar.badge.clock"), tr("At a Date and Time"));
    m_addAbsolute->setObjectName(QStringLiteral("taskEditor.addAbsoluteReminder"));
    m_addRelative = menu->addAction(IconTable::symbolIcon(u"clock.arrow.trianglehead.counterclockwise.rotate.90"),
                                    tr("Relative to a Task Date"));
    m_addRelative->setObjectName(QStringLiteral("taskEditor.addRelativeReminder"));
    m_add->setMenu(menu);
    addControl(m_add, Qt::AlignLeft);

    connect(m_addAbsolute, &QAction::triggered, this, [this] { addReminder(ReminderMode::absolute); });
    connect(m_addRelative, &QAction::triggered, this, [this] { addReminder(ReminderMode::relative); });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskRemindersSection::refresh);
    refresh();
}

// The order of the enum's cases decides which available date wins. The fallback for nullopt is
// left to the caller.
std::optional<ReminderReference> TaskRemindersSection::availableReference(const TaskDraft& draft)
{
    for (ReminderReference reference : allCases<ReminderReference>()) {
        if (draft.isReferenceAvailable(reference))
            return reference;
    }
    return std::nullopt;
}

void TaskRemindersSection::deleteReminder(const QUuid& id)
{
    if (!m_holder)
        return;
    // Matching is by id rather than position, so an id no longer in the draft removes nothing.
    m_holder->update([&](TaskDraft& draft) {
        draft.reminders.removeIf([&](const TaskReminderDraft& row) { return row.id() == id; });
    });
}

QList<ReminderEditorRow*> TaskRemindersSection::rows() const
{
    // Read from the layout because the row hash has no dependable order, while refresh keeps the
    // layout in the draft's order.
    QList<ReminderEditorRow*> ordered;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* row = qobject_cast<ReminderEditorRow*>(m_listLayout->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

void TaskRemindersSection::addReminder(ReminderMode mode)
{
    if (!m_holder)
        return;
    const Instant now = m_holder->now();
    m_holder->update([&](TaskDraft& draft) {
        // With no task date switched on, a relative reminder is still added and points at the due
        // date; refresh then tells its row that this reference isn't available. An absolute
        // reminder is given dueDate too, since the constructor takes a reference in either mode.
        const ReminderReference reference = mode == ReminderMode::relative
                                                ? availableReference(draft).value_or(ReminderReference::dueDate)
                                                : ReminderReference::dueDate;
        draft.reminders.append(TaskReminderDraft(now, mode, reference));
    });
}

void TaskRemindersSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();

    // Only rows that came or went are touched; the others keep their widgets and focus.
    QSet<QUuid> present;
    for (const TaskReminderDraft& reminder : draft.reminders)
        present.insert(reminder.id());
    // The iterator advances in the loop's body: erase returns the next entry, and the other branch
    // steps on by itself, so no row is skipped.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            // Later: the row's own trash button may be the one emitting.
            m_listLayout->removeWidget(it.value());
            // Deferred deletion leaves the widget alive until control returns to the event loop,
            // so it is hidden now to vanish at once.
            it.value()->hide();
            it.value()->deleteLater();
            // Once out of the map, a row awaiting deletion can no longer be found through row().
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = 0; index < draft.reminders.size(); ++index) {
        const TaskReminderDraft& reminder = draft.reminders.at(index);
        // Gives null for an id that has no row yet, which leads to the creation below.
        ReminderEditorRow* row = m_rows.value(reminder.id());
        if (!row) {
            row = new ReminderEditorRow(m_holder, reminder.id(), m_calendar, m_list);
            connect(row, &ReminderEditorRow::removeRequested, this, &TaskRemindersSection::deleteReminder);
            m_rows.insert(reminder.id(), row);
        }
        // Earlier positions are already right, so one move per mismatch is enough. With rows A, B,
        // C and a draft of C, A, B, C moves to 0, and A and B then already stand at 1 and 2. A new
        // row has index -1 and is placed here too.
        if (m_listLayout->indexOf(row) != index) {
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(int(index), row);
            // Now rather than on the layout's later turn, so the row is there at once.
            row->setVisible(true);
        }
        // Runs for unmoved rows as well, since the reminder's content or the task's dates may have
        // changed.
        row->showReminder(reminder, draft.isReferenceAvailable(reminder.reference));
    }

    // Computed once for the whole draft, so the footer's text and its warning look can't disagree.
    const bool invalid = draft.hasInvalidReminder();
    setFooter(invalid ? tr("Relative reminders need a matching task date and an interval of at least one.")
                      : tr("Reminders may use a fixed time or move automatically with the task’s dates."));
    setFooterWarning(invalid);
}
