/*
 * Turns a stored task into values a form can edit, and decides whether the edited values are
 * valid. Loading splits reminder periods and the repeat interval from plain seconds into an amount
 * and a unit; checkedInterval multiplies them back, and validation relies on it to catch overflow.
 * A reminder row also keeps its loaded values, so an untouched row can be told from an edited one.
 * The unit enumerations carry their length in seconds as raw value, and the titles, casts and
 * arithmetic here depend on that. Colour texts pass through one normalising step before they are
 * checked or read.
 */
#include "Session/TaskDraft.h"

#include "Model/TaskDurationPhrasing.h"
#include "Model/TaskPriority.h"

#include <cmath>
#include <limits>

namespace {

// Shared by both unit enumerations. The cast works because a unit's raw value is its length in
// seconds, so 7200 becomes 2 with the unit of 3600. The sign is lost here; a caller that needs it
// must read it from the original number.
template <class Unit> IntervalDecomposition<Unit> decomposed(qint64 seconds)
{
    const TaskDurationPhrasing::Decomposition parts = TaskDurationPhrasing::decompose(seconds);
    return {parts.count, Unit(TaskDurationPhrasing::seconds(parts.unit))};
}

// Takes a unit's length, not a duration. Any length not listed reads as "Weeks", so callers must
// pass the raw value of a unit.
QString unitTitle(qint64 seconds)
{
    switch (seconds) {
    case 1:
        return QStringLiteral("Seconds");
    case 60:
        return QStringLiteral("Minutes");
    case 3600:
        return QStringLiteral("Hours");
    case 86400:
        return QStringLiteral("Days");
    default:
        return QStringLiteral("Weeks");
    }
}

// Guards the casts in IntervalUnits: an enumeration with a fixed underlying type accepts any
// number, so 120 would otherwise become a unit with no name. The list must match the enumerators
// of both unit types.
bool isUnitLength(qint64 seconds)
{
    return seconds == 1 || seconds == 60 || seconds == 3600 || seconds == 86400 || seconds == 604800;
}

} // namespace

template <> QList<ReminderMode> allCases()
{
    return {ReminderMode::absolute, ReminderMode::relative};
}
template <> QList<ReminderDirection> allCases()
{
    return {ReminderDirection::before, ReminderDirection::after};
}
// ReminderReferenceWire::fromRawValue searches this list as well, so a reference left out here
// could not be read from its wire name.
template <> QList<ReminderReference> allCases()
{
    return {ReminderReference::dueDate, ReminderReference::startDate, ReminderReference::endDate};
}
template <> QList<ReminderIntervalUnit> allCases()
{
    return {ReminderIntervalUnit::second, ReminderIntervalUnit::minute, ReminderIntervalUnit::hour,
            ReminderIntervalUnit::day, ReminderIntervalUnit::week};
}
template <> QList<TaskIntervalUnit> allCases()
{
    return {TaskIntervalUnit::second, TaskIntervalUnit::minute, TaskIntervalUnit::hour, TaskIntervalUnit::day,
            TaskIntervalUnit::week};
}
template <> QList<RepeatModeOption> allCases()
{
    return {RepeatModeOption::interval, RepeatModeOption::monthly, RepeatModeOption::fromCurrentDate};
}

QString title(ReminderMode mode)
{
    return mode == ReminderMode::absolute ? QStringLiteral("At a Date and Time")
                                          : QStringLiteral("Relative to Task Date");
}

QString title(ReminderDirection direction)
{
    return direction == ReminderDirection::before ? QStringLiteral("Before") : QStringLiteral("After");
}

QString title(ReminderReference reference)
{
    switch (reference) {
    case ReminderReference::dueDate:
        return QStringLiteral("Due Date");
    case ReminderReference::startDate:
        return QStringLiteral("Start Date");
    case ReminderReference::endDate:
        return QStringLiteral("End Date");
    }
    return {};
}

QString title(ReminderIntervalUnit unit)
{
    return unitTitle(qint64(unit));
}

QString title(TaskIntervalUnit unit)
{
    return unitTitle(qint64(unit));
}

QString title(RepeatModeOption option)
{
    switch (option) {
    case RepeatModeOption::interval:
        return QStringLiteral("From the Scheduled Date");
    case RepeatModeOption::monthly:
        return QStringLiteral("Monthly");
    case RepeatModeOption::fromCurrentDate:
        return QStringLiteral("From Completion Date");
    }
    return {};
}

QString ReminderModeWire::rawValue(ReminderMode mode)
{
    return mode == ReminderMode::absolute ? QStringLiteral("absolute") : QStringLiteral("relative");
}

// The text is taken from the matching relation, so the names are spelled in one place and the two
// enumerations cannot drift apart.
QString ReminderReferenceWire::rawValue(ReminderReference reference)
{
    return TaskReminderRelationWire::rawValue(relation(reference));
}

std::optional<ReminderReference> ReminderReferenceWire::fromRawValue(QStringView text)
{
    for (ReminderReference reference : allCases<ReminderReference>()) {
        if (text == rawValue(reference))
            return reference;
    }
    return std::nullopt;
}

// Goes through the wire name rather than a second switch. A relation whose name matches none of
// the references, such as "none", gives nothing, and fromReminder then makes an absolute row.
std::optional<ReminderReference> ReminderReferenceWire::fromRelation(TaskReminderRelation relation)
{
    return fromRawValue(TaskReminderRelationWire::rawValue(relation));
}

TaskReminderRelation ReminderReferenceWire::relation(ReminderReference reference)
{
    switch (reference) {
    case ReminderReference::dueDate:
        return TaskReminderRelation::dueDate;
    case ReminderReference::startDate:
        return TaskReminderRelation::startDate;
    case ReminderReference::endDate:
        return TaskReminderRelation::endDate;
    }
    return TaskReminderRelation::none;
}

std::optional<ReminderIntervalUnit> IntervalUnits::reminderUnit(qint64 seconds)
{
    return isUnitLength(seconds) ? std::optional(ReminderIntervalUnit(seconds)) : std::nullopt;
}

std::optional<TaskIntervalUnit> IntervalUnits::taskUnit(qint64 seconds)
{
    return isUnitLength(seconds) ? std::optional(TaskIntervalUnit(seconds)) : std::nullopt;
}

// The range check comes before the cast, which would accept any number.
std::optional<RepeatModeOption> IntervalUnits::repeatMode(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return RepeatModeOption(rawValue);
}

IntervalDecomposition<ReminderIntervalUnit> decomposeReminderInterval(qint64 seconds)
{
    return decomposed<ReminderIntervalUnit>(seconds);
}

IntervalDecomposition<TaskIntervalUnit> decomposeTaskInterval(qint64 seconds)
{
    return decomposed<TaskIntervalUnit>(seconds);
}

// The limit applies to the product before the sign: 2 × 3600 × -1 gives -7200, but an amount of
// 2^63 - 1 with a unit of 60 already overflows in the first step and gives none. The second
// multiplication runs only when the first one fits.
std::optional<qint64> checkedInterval(qint64 amount, qint64 unitSeconds, qint64 sign)
{
    qint64 product = 0;
    qint64 result = 0;
    if (__builtin_mul_overflow(amount, unitSeconds, &product) || __builtin_mul_overflow(product, sign, &result))
        return std::nullopt;
    return result;
}

// Reminder rows

TaskReminderDraft::TaskReminderDraft(Instant absoluteDate, ReminderMode mode, ReminderReference reference)
    : mode(mode)
    , absoluteDate(absoluteDate)
    , reference(reference)
    , m_id(QUuid::createUuid())
{}

TaskReminderDraft TaskReminderDraft::fromReminder(const TaskReminder& reminder)
{
    // The stored date is set even if the row turns out relative, so absoluteDate holds the
    // reminder's own moment in either mode.
    TaskReminderDraft row(reminder.reminder);
    const std::optional<ReminderReference> reference = ReminderReferenceWire::fromRelation(reminder.relativeTo);
    // A period of 0 has to stop here: it would be decomposed to 1 second and so become a different
    // reminder.
    if (reminder.relativePeriod == 0 || !reference)
        return row;
    const IntervalDecomposition<ReminderIntervalUnit> parts = decomposeReminderInterval(reminder.relativePeriod);
    row.mode = ReminderMode::relative;
    row.relativeAmount = parts.value;
    row.relativeUnit = parts.unit;
    // The decomposition holds only the magnitude, so the sign is recovered here: -7200 becomes 2
    // hours before, 7200 becomes 2 hours after.
    row.direction = reminder.relativePeriod < 0 ? ReminderDirection::before : ReminderDirection::after;
    row.reference = *reference;
    // The loaded period is kept beside its parts because they cannot always rebuild it: -2^63 is
    // decomposed to 2^63 - 1 seconds, from which period() gives -2^63 + 1.
    row.originalRelativePeriod = reminder.relativePeriod;
    row.originalRelativeAmount = row.relativeAmount;
    row.originalRelativeUnit = row.relativeUnit;
    row.originalDirection = row.direction;
    row.originalReference = row.reference;
    return row;
}

// The direction's raw value, -1 or 1, serves as the sign: 3 days before is 3 × 86400 × -1 =
// -259200.
std::optional<qint64> TaskReminderDraft::period() const
{
    return checkedInterval(relativeAmount, qint64(relativeUnit), qint64(direction));
}

// Compares the parts, not the resulting period. A row loaded as 2 hours and set to 120 minutes
// counts as changed although its length is the same, while one edited and then set back counts as
// unchanged. A new row has no original period and so is never unchanged.
bool TaskReminderDraft::isUnchanged() const
{
    return originalRelativePeriod && originalRelativeAmount == relativeAmount && originalRelativeUnit == relativeUnit &&
           originalDirection == direction && originalReference == reference;
}

// Drafts

TaskDraft::TaskDraft()
    : TaskDraft(systemClock())
{}

TaskDraft::TaskDraft(const SessionClock& clock)
    : dueDate(clock())
    , startDate(clock())
    , endDate(clock())
{}

// The draft may already hold another task: the sets and the reminder list are emptied before they
// are filled, or entries of the earlier task would remain.
void TaskDraft::load(const VikunjaTask& task, TaskDescriptionFormat format, const SessionClock& clock)
{
    taskID = task.id;
    title = task.title;
    // The description is kept in three forms: as received, as the plain text made from it, and as
    // the text being edited. Comparing the last two shows whether the user changed it, without
    // converting again.
    originalWireDescription = task.description;
    originalPlainDescription = format == TaskDescriptionFormat::html
                                   ? TaskDescription::htmlToPlainText(task.description)
                                   : task.description.toString();
    description = originalPlainDescription;
    done = task.done;
    isFavorite = task.isFavorite;
    projectID = task.projectID;

    labelIDs.clear();
    for (const VikunjaLabel& label : task.labels)
        labelIDs.insert(label.id);
    assigneeIDs.clear();
    for (const VikunjaUser& user : task.assignees)
        assigneeIDs.insert(user.id);

    // The flag alone tells whether the task has the date. The clock's time only gives the field a
    // starting value for when the date is switched on.
    hasDueDate = task.dueDate.has_value();
    dueDate = task.dueDate ? *task.dueDate : clock();
    hasStartDate = task.startDate.has_value();
    startDate = task.startDate ? *task.startDate : clock();
    hasEndDate = task.endDate.has_value();
    endDate = task.endDate ? *task.endDate : clock();

    reminders.clear();
    for (const TaskReminder& reminder : task.reminders)
        reminders.append(TaskReminderDraft::fromReminder(reminder));

    priority = TaskPriority::clamping(task.priority).rawValue();
    // Limited to 0 to 1: -0.2 becomes 0 and 1.5 becomes 1.
    percentDone = task.percentDone <= 0 ? 0.0 : std::min(task.percentDone, 1.0);
    hexColor = TaskHexColor::normalized(task.hexColor);

    // Monthly repetition needs no interval, so mode 1 counts as repeating even with 0 seconds.
    // Mode 2 with 0 seconds does not repeat. An unknown mode is read as 0.
    hasRepeat = task.repeatAfter > 0 || task.repeatMode == 1;
    repeatMode = (task.repeatMode == 1 || task.repeatMode == 2) ? task.repeatMode : 0;
    // Raised to 1 so that a task without repetition still gets a positive amount: 0 loads as 1
    // second, 5400 as 90 minutes.
    const IntervalDecomposition<TaskIntervalUnit> interval =
        decomposeTaskInterval(std::max<qint64>(task.repeatAfter, 1));
    repeatEvery = interval.value;
    repeatUnit = interval.unit;
}

bool TaskDraft::isReferenceAvailable(ReminderReference reference) const
{
    switch (reference) {
    case ReminderReference::dueDate:
        return hasDueDate;
    case ReminderReference::startDate:
        return hasStartDate;
    case ReminderReference::endDate:
        return hasEndDate;
    }
    return false;
}

// Answers the date even when it is switched off, where it may be just the clock's time;
// isReferenceAvailable tells whether it counts.
Instant TaskDraft::referenceDate(ReminderReference reference) const
{
    switch (reference) {
    case ReminderReference::dueDate:
        return dueDate;
    case ReminderReference::startDate:
        return startDate;
    case ReminderReference::endDate:
        return endDate;
    }
    return dueDate;
}

bool TaskDraft::hasInvalidReminder() const
{
    for (const TaskReminderDraft& row : reminders) {
        if (row.mode != ReminderMode::relative)
            continue;
        // An amount below 1 is refused because a negative one would reverse the direction: -2
        // hours "before" would land after the date. The overflow check is left out for an
        // unchanged row, which still has its loaded period, but a date switched off since loading
        // makes that row invalid too.
        if (row.relativeAmount < 1 || (!row.isUnchanged() && !row.period()) || !isReferenceAvailable(row.reference))
            return true;
    }
    return false;
}

std::optional<qint64> TaskDraft::repeatSeconds() const
{
    return checkedInterval(repeatEvery, qint64(repeatUnit));
}

// For the interval, the optional is tested for presence, not for its number. Monthly repetition
// skips the interval checks, so a leftover amount of 0 does not block it.
bool TaskDraft::isValid() const
{
    if (title.trimmed().isEmpty() || !TaskHexColor::isValid(hexColor) || hasInvalidReminder())
        return false;
    // A count that overflows in seconds cannot be saved, whatever the unit was enlarged from.
    return !hasRepeat || repeatMode == 1 || (repeatEvery > 0 && repeatSeconds());
}

// Dates count even while switched off, and reminder rows compare with their ids. A copy therefore
// equals its source, but loading the same task twice gives unequal drafts if it has reminders,
// since the rows get new ids.
bool TaskDraft::operator==(const TaskDraft& other) const
{
    return taskID == other.taskID && sameText(title, other.title) && sameText(description, other.description) &&
           done == other.done && isFavorite == other.isFavorite && projectID == other.projectID &&
           labelIDs == other.labelIDs && assigneeIDs == other.assigneeIDs && hasDueDate == other.hasDueDate &&
           dueDate == other.dueDate && hasStartDate == other.hasStartDate && startDate == other.startDate &&
           hasEndDate == other.hasEndDate && endDate == other.endDate && reminders == other.reminders &&
           priority == other.priority && percentDone == other.percentDone && sameText(hexColor, other.hexColor) &&
           hasRepeat == other.hasRepeat && repeatMode == other.repeatMode && repeatEvery == other.repeatEvery &&
           repeatUnit == other.repeatUnit && sameText(originalWireDescription, other.originalWireDescription) &&
           sameText(originalPlainDescription, other.originalPlainDescription);
}

// Colours

QString TaskHexColor::normalized(const QString& text)
{
    QStringView view = QStringView(text).trimmed();
    while (view.startsWith(u'#'))
        view = view.sliced(1);
    while (view.endsWith(u'#'))
        view.chop(1);
    return view.toString().toUpper();
}

// An empty text is valid and means no colour, so a caller that needs an actual colour must test
// for emptiness itself, as color does.
bool TaskHexColor::isValid(const QString& text)
{
    const QString value = normalized(text);
    if (value.isEmpty())
        return true;
    if (value.size() != 6)
        return false;
    for (QChar c : value) {
        // Only ASCII characters pass; a general digit test would also let in digits of other
        // scripts.
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::optional<TaskHexColor::Components> TaskHexColor::color(const QString& text)
{
    const QString value = normalized(text);
    if (value.isEmpty() || !isValid(value))
        return std::nullopt;
    bool ok = false;
    const uint rgb = value.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The bytes are taken from the top down: "FF8000" gives red 255/255 = 1, green 128/255, about
    // 0.502, and blue 0.
    return Components{((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}

QString TaskHexColor::string(const Components& components)
{
    const auto digits = [](double component) {
        // Also reads a NaN as 0.
        if (!(component > 0))
            return 0;
        // Rounding rather than truncating lets a colour survive the way through color and back, as
        // a byte divided by 255 may come back slightly below its whole number. A component of 0.5
        // gives 127.5, rounded to 128, written "80".
        return int(std::lround(std::min(component, 1.0) * 255));
    };
    return QString::asprintf("%02X%02X%02X", digits(components.red), digits(components.green), digits(components.blue));
}

// Plain equality is tried first and spares the normalising in the common case. An "é" stored as
// one character equals an "e" followed by a combining accent; upper and lower case stay different.
bool TaskDraft::sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
