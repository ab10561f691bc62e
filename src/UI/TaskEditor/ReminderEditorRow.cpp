/*
 * Edits one reminder of a task draft, either at a fixed date or relative to one of the task's
 * dates. The controls never write to the row's own state: each edit goes to the draft holder under
 * the reminder's id, and showReminder brings the resulting draft back into the controls. Fixed and
 * relative fields sit in two containers, of which one is shown at a time.
 */
#include "UI/TaskEditor/ReminderEditorRow.h"

#include "Session/TaskDraftHolder.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskEditor/Int64Stepper.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Bounds stepping up only; a draft with a larger amount still shows it unchanged.
constexpr qint64 amountLimit = 999;

// Holds the warning without a layout of its own, a gap above it while it shows. Showing a widget whose parent has
// a layout lays out every ancestor at once: with many rows, a task date switched on or off would lay out the whole
// form once per row. Here the change only asks for a layout on the next turn, which all the rows share.
class WarningSlot : public QWidget
{
public:
    // Takes the content over as its child and watches its show and hide events, since no layout
    // here would notice them.
    WarningSlot(QWidget* content, int gap, QWidget* parent)
        : QWidget(parent)
        , m_content(content)
        , m_gap(gap)
    {
        content->setParent(this);
        content->installEventFilter(this);
    }

    // With a gap of 10, a content hint of 200 by 16 gives 200 by 26 while the content is shown,
    // and nothing at all while it is hidden.
    QSize sizeHint() const override { return shown() ? m_content->sizeHint() + QSize(0, m_gap) : QSize(0, 0); }
    QSize minimumSizeHint() const override
    {
        return shown() ? m_content->minimumSizeHint() + QSize(0, m_gap) : QSize(0, 0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // These events also arrive while an ancestor is hidden, so a warning switched during
        // fixed-date mode still updates the slot. The content is placed in the present size first;
        // if the later layout resizes the slot, resizeEvent places it again.
        if (watched == m_content && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
            place();
            updateGeometry();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // isVisible would also be false while only an ancestor is hidden, and the slot would then
    // report no size for a warning that is switched on.
    bool shown() const { return !m_content->isHidden(); }
    // A slot 26 high with a gap of 10 puts the content at 10 with a height of 16; an empty slot
    // would give -10, hence the floor of 0.
    void place() { m_content->setGeometry(0, m_gap, width(), qMax(0, height() - m_gap)); }

    QWidget* m_content;
    int m_gap;
};

} // namespace

// Builds the controls without the reminder's values; they show the draft only after the first
// showReminder.
ReminderEditorRow::ReminderEditorRow(TaskDraftHolder* holder, const QUuid& id, const Calendar& calendar,
                                     QWidget* parent)
    : QWidget(parent)
    , m_holder(holder)
    , m_id(id)
    , m_calendar(calendar)
{
    setObjectName(QStringLiteral("taskEditor.reminder"));
    auto* layout = new QVBoxLayout(this);
    const int inset = AppScaledSurface::scaled(4, this);
    layout->setContentsMargins(0, inset, 0, inset);
    layout->setSpacing(AppScaledSurface::scaled(10, this));

    auto* top = new QHBoxLayout;
    m_mode = TaskEditorControls::picker(this, QStringLiteral("reminderType"), tr("Reminder Type"));
    TaskEditorControls::fill(m_mode, allCases<ReminderMode>(), [](ReminderMode mode) { return title(mode); });
    top->addWidget(m_mode);
    top->addStretch(1);
    m_remove = new QToolButton(this);
    TaskEditorControls::name(m_remove, QStringLiteral("removeReminder"), tr("Remove Reminder"));
    m_remove->setIcon(IconTable::symbolIcon(u"trash"));
    m_remove->setToolTip(tr("Remove Reminder"));
    m_remove->setAutoRaise(true);
    top->addWidget(m_remove);
    layout->addLayout(top);

    m_date = TaskEditorControls::datePicker(this, QStringLiteral("remindMe"), tr("Remind Me"));
    auto* dateRow = new QWidget(this);
    auto* dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    auto* dateTitle = new QLabel(tr("Remind Me"), dateRow);
    dateTitle->setTextFormat(Qt::PlainText);
    dateLayout->addWidget(dateTitle);
    dateLayout->addStretch(1);
    m_date->setParent(dateRow);
    dateLayout->addWidget(m_date);
    layout->addWidget(dateRow);
    // Title and picker share this widget, so hiding it takes both away in relative mode.
    m_dateRow = dateRow;

    m_relative = new QWidget(this);
    auto* relative = new QVBoxLayout(m_relative);
    relative->setContentsMargins(0, 0, 0, 0);
    relative->setSpacing(layout->spacing());
    // Stepping down stops at 1; the direction is a separate field of the draft, set by the Timing
    // picker.
    m_amount = new Int64Stepper(
        1, amountLimit, [](qint64 value) { return QString::number(value); }, m_relative);
    TaskEditorControls::name(m_amount, QStringLiteral("reminderAmount"), tr("Amount"));
    relative->addWidget(m_amount);
    // Adds a titled line for a picker to the given layout. The target is a parameter because the
    // last picker goes into a different layout from the others.
    const auto pickerRow = [&](QComboBox* combo, const QString& label, QBoxLayout* into) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(label, m_relative);
        text->setTextFormat(Qt::PlainText);
        row->addWidget(text);
        row->addStretch(1);
        row->addWidget(combo);
        into->addLayout(row);
    };
    m_unit = TaskEditorControls::picker(m_relative, QStringLiteral("reminderUnit"), tr("Unit"));
    TaskEditorControls::fill(m_unit, allCases<ReminderIntervalUnit>(), [](ReminderIntervalUnit u) { return title(u); });
    pickerRow(m_unit, tr("Unit"), relative);
    m_timing = TaskEditorControls::picker(m_relative, QStringLiteral("reminderTiming"), tr("Timing"));
    TaskEditorControls::fill(m_timing, allCases<ReminderDirection>(), [](ReminderDirection d) { return title(d); });
    pickerRow(m_timing, tr("Timing"), relative);
    m_reference = TaskEditorControls::picker(m_relative, QStringLiteral("reminderReference"), tr("Relative To"));
    // The item carries the enum's number as a qint64, which the activated handler below casts
    // back.
    for (ReminderReference reference : allCases<ReminderReference>())
        m_reference->addItem(title(reference), QVariant::fromValue(qint64(reference)));
    // The last picker and the warning's slot, which brings its own gap and takes no room without the warning.
    auto* lastAndWarning = new QVBoxLayout;
    // The slot itself stays shown even when empty, so any spacing here would leave a blank strip
    // above it.
    lastAndWarning->setSpacing(0);
    relative->addLayout(lastAndWarning);
    pickerRow(m_reference, tr("Relative To"), lastAndWarning);

    // Created without a parent; the WarningSlot made below adopts it.
    m_warning = new QWidget;
    m_warning->setObjectName(QStringLiteral("taskEditor.reminderWarning"));
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    auto* warningIcon = new QLabel(m_warning);
    const int iconSide = AppScaledSurface::scaled(12, this);
    warningIcon->setPixmap(IconTable::symbolIcon(u"exclamationmark.triangle").pixmap(iconSide, iconSide));
    warningLayout->addWidget(warningIcon);
    auto* warningText = new QLabel(tr("Set this task date to use the reminder."), m_warning);
    warningText->setObjectName(QStringLiteral("taskEditor.reminderWarning.text"));
    warningText->setTextFormat(Qt::PlainText);
    TextStyles::apply(warningText, TextStyle::caption);
    // Only the text colour is set, so the other roles still come from the inherited palette.
    QPalette red;
    red.setColor(QPalette::WindowText, ViewColors::red());
    warningText->setPalette(red);
    warningLayout->addWidget(warningText, 1);
    m_warning->setAccessibleName(warningText->text());
    // Hidden explicitly, so that it does not appear together with the row and the slot starts out
    // with no size.
    m_warning->hide();
    lastAndWarning->addWidget(new WarningSlot(m_warning, relative->spacing(), m_relative));
    layout->addWidget(m_relative);

    // The row does not remove itself; it only passes on its id.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_id); });
    // QComboBox emits activated for the user's choices only, so the select calls in showReminder
    // do not come back as edits. The same holds for the other three pickers.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const auto mode = ReminderMode(m_mode->itemData(index).toLongLong());
        edit([&](TaskReminderDraft& row) { row.mode = mode; });
    });
    // When the picker yields no instant, the draft keeps the date it had.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (const std::optional<Instant> picked = TaskEditorControls::pickedInstant(m_date, m_calendar))
            edit([&](TaskReminderDraft& row) { row.absoluteDate = *picked; });
    });
    connect(m_amount, &Int64Stepper::stepped, this,
            [this](qint64 value) { edit([&](TaskReminderDraft& row) { row.relativeAmount = value; }); });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        const auto unit = ReminderIntervalUnit(m_unit->itemData(index).toLongLong());
        edit([&](TaskReminderDraft& row) { row.relativeUnit = unit; });
    });
    connect(m_timing, &QComboBox::activated, this, [this](int index) {
        const auto direction = ReminderDirection(m_timing->itemData(index).toLongLong());
        edit([&](TaskReminderDraft& row) { row.direction = direction; });
    });
    connect(m_reference, &QComboBox::activated, this, [this](int index) {
        const auto reference = ReminderReference(m_reference->itemData(index).toLongLong());
        edit([&](TaskReminderDraft& row) { row.reference = reference; });
    });
}

// The changes passed in capture the handlers' locals by reference, so they must run before
// updateReminder returns and must not be stored. Without a holder the edit is dropped.
void ReminderEditorRow::edit(const std::function<void(TaskReminderDraft&)>& change)
{
    if (m_holder)
        m_holder->updateReminder(m_id, change);
}

void ReminderEditorRow::showReminder(const TaskReminderDraft& reminder, bool isReferenceAvailable)
{
    // Most refreshes come from edits elsewhere in the form.
    if (m_shown == reminder && m_shownAvailable == isReferenceAvailable)
        return;
    // Both values are remembered because either can change alone: setting or clearing a task date
    // may alter only the availability, and the warning must still follow.
    m_shown = reminder;
    m_shownAvailable = isReferenceAvailable;
    const bool isRelative = reminder.mode == ReminderMode::relative;
    TaskEditorControls::select(m_mode, qint64(reminder.mode));
    m_dateRow->setVisible(!isRelative);
    m_relative->setVisible(isRelative);
    // A picker in use is not overwritten, since each of its edits can come back here as a refresh.
    if (!TaskEditorControls::hasFocusWithin(m_date))
        TaskEditorControls::showInstant(m_date, reminder.absoluteDate, m_calendar);
    // Emits no stepped signal, so showing a draft does not write the amount back to the holder.
    m_amount->setValue(reminder.relativeAmount);
    TaskEditorControls::select(m_unit, qint64(reminder.relativeUnit));
    TaskEditorControls::select(m_timing, qint64(reminder.direction));
    TaskEditorControls::select(m_reference, qint64(reminder.reference));
    // Set in either mode; the warning lies inside the relative container, so it is seen only when
    // that is shown and is already right when the mode changes.
    m_warning->setVisible(!isReferenceAvailable);
}
