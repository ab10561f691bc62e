/*
 * Edits whether, how and how often a task repeats. Each control's handler writes one field of the
 * draft, and draftChanged runs refresh, which copies the fields back and decides from the switch
 * and the mode which rows and footer text are shown. Hiding a row doesn't touch its field, so
 * earlier choices come back when it is shown again.
 */
#include "UI/TaskEditor/TaskRepeatSection.h"

#include "Session/TaskDraftHolder.h"
#include "UI/TaskEditor/Int64Stepper.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// Highest count the stepper is given; its range starts at 1.
constexpr qint64 countLimit = 99999;

QString footerFor(qint64 mode)
{
    switch (mode) {
    case 1:
        return TaskRepeatSection::tr("Repeats on the same day each month.");
    case 2:
        return TaskRepeatSection::tr("Schedules the next occurrence from the day you complete it.");
    // Takes every mode other than 1 and 2, so a value without a case of its own still gets a
    // footer.
    default:
        return TaskRepeatSection::tr("Advances the task from its existing scheduled date.");
    }
}

} // namespace

TaskRepeatSection::TaskRepeatSection(TaskDraftHolder* holder, QWidget* parent)
    : SettingsSection(tr("Repeating Interval"), parent)
    , m_holder(holder)
{
    m_repeat = new QCheckBox(tr("Repeating Task"), this);
    TaskEditorControls::name(m_repeat, QStringLiteral("repeating"), tr("Repeating Task"));
    addControl(m_repeat);
    m_mode = TaskEditorControls::picker(this, QStringLiteral("repeatMode"), tr("Repeat Mode"));
    TaskEditorControls::fill(m_mode, allCases<RepeatModeOption>(),
                             [](RepeatModeOption option) { return title(option); });
    // The row is kept besides the picker so that refresh can hide the label together with the
    // field.
    m_modeRow = addRow(tr("Repeat Mode"), m_mode);
    m_every = new Int64Stepper(
        1, countLimit, [](qint64 count) { return tr("Every %1").arg(count); }, this);
    TaskEditorControls::name(m_every, QStringLiteral("repeatEvery"), tr("Every"));
    addControl(m_every);
    m_unit = TaskEditorControls::picker(this, QStringLiteral("repeatUnit"), tr("Interval"));
    TaskEditorControls::fill(m_unit, allCases<TaskIntervalUnit>(), [](TaskIntervalUnit unit) { return title(unit); });
    m_unitRow = addRow(tr("Interval"), m_unit);

    // The signal clicked comes from the user's action and isn't emitted by setChecked, so a
    // refresh doesn't write the draft.
    connect(m_repeat, &QCheckBox::clicked, this, [this](bool on) {
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.hasRepeat = on; });
    });
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const qint64 mode = m_mode->itemData(index).toLongLong();
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.repeatMode = mode; });
    });
    connect(m_every, &Int64Stepper::stepped, this, [this](qint64 count) {
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.repeatEvery = count; });
    });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        const auto unit = TaskIntervalUnit(m_unit->itemData(index).toLongLong());
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.repeatUnit = unit; });
    });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskRepeatSection::refresh);
    refresh();
}

void TaskRepeatSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();
    {
        // Holds back toggled, which setChecked emits when the state changes. The inner scope ends
        // the blocking right after that call.
        const QSignalBlocker blocker(m_repeat);
        m_repeat->setChecked(draft.hasRepeat);
    }
    TaskEditorControls::select(m_mode, draft.repeatMode);
    m_every->setValue(draft.repeatEvery);
    TaskEditorControls::select(m_unit, qint64(draft.repeatUnit));
    // Mode 1 repeats monthly and needs no count or unit. With the switch on, mode 1 shows the mode
    // row alone and mode 2 shows the count and unit too; with the switch off, all three are
    // hidden.
    const bool showsInterval = draft.hasRepeat && draft.repeatMode != 1;
    m_modeRow->setVisible(draft.hasRepeat);
    m_every->setVisible(showsInterval);
    m_unitRow->setVisible(showsInterval);
    setFooter(draft.hasRepeat ? footerFor(draft.repeatMode) : QString());
}
