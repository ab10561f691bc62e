#pragma once

#include "Model/TaskDescription.h"
#include "Model/VikunjaModels.h"
#include "Session/SessionClock.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The small enumerations behind the task editor's pickers. Each lists its cases in picker order through
// `allCases`, and gives the picker's text through `title`.

enum class ReminderMode { absolute, relative };
enum class ReminderDirection : qint64 { before = -1, after = 1 };
// Matched with `TaskReminderRelation` by wire name; the relation's "none" has no reference.
enum class ReminderReference { dueDate, startDate, endDate };
// A unit's raw value is its length in seconds.
enum class ReminderIntervalUnit : qint64 { second = 1, minute = 60, hour = 3600, day = 86400, week = 604800 };
enum class TaskIntervalUnit : qint64 { second = 1, minute = 60, hour = 3600, day = 86400, week = 604800 };
// The raw value is the task's wire repeat mode.
enum class RepeatModeOption : qint64 { interval = 0, monthly = 1, fromCurrentDate = 2 };

template <class Option> QList<Option> allCases();
template <> QList<ReminderMode> allCases();
template <> QList<ReminderDirection> allCases();
template <> QList<ReminderReference> allCases();
template <> QList<ReminderIntervalUnit> allCases();
template <> QList<TaskIntervalUnit> allCases();
template <> QList<RepeatModeOption> allCases();

QString title(ReminderMode mode);
QString title(ReminderDirection direction);
QString title(ReminderReference reference);
QString title(ReminderIntervalUnit unit);
QString title(TaskIntervalUnit unit);
QString title(RepeatModeOption option);

namespace ReminderModeWire {
// "absolute", "relative".
QString rawValue(ReminderMode mode);
} // namespace ReminderModeWire

namespace ReminderReferenceWire {
// "due_date", "start_date", "end_date".
QString rawValue(ReminderReference reference);
// Exactly the three wire names; nothing for any other text, the empty one included.
std::optional<ReminderReference> fromRawValue(QStringView text);
std::optional<ReminderReference> fromRelation(TaskReminderRelation relation);
TaskReminderRelation relation(ReminderReference reference);
} // namespace ReminderReferenceWire

namespace IntervalUnits {
// Exactly the five unit lengths; nothing for any other number.
std::optional<ReminderIntervalUnit> reminderUnit(qint64 seconds);
std::optional<TaskIntervalUnit> taskUnit(qint64 seconds);
std::optional<RepeatModeOption> repeatMode(qint64 rawValue);
} // namespace IntervalUnits

template <class Unit> struct IntervalDecomposition
{
    qint64 value = 1;
    Unit unit = Unit::second;
    bool operator==(const IntervalDecomposition&) const = default;
};

// The largest of week, day, hour and minute that divides the magnitude of `seconds` (at least 1) exactly, else
// seconds: 0 gives 1 second, -3600 gives 1 hour, -2^63 gives 2^63 - 1 seconds.
IntervalDecomposition<ReminderIntervalUnit> decomposeReminderInterval(qint64 seconds);
// The same rule; the repeat interval is raised to at least 1 before it gets here.
IntervalDecomposition<TaskIntervalUnit> decomposeTaskInterval(qint64 seconds);

// amount × unit seconds × sign; none when it does not fit a signed 64-bit number.
std::optional<qint64> checkedInterval(qint64 amount, qint64 unitSeconds, qint64 sign = 1);

// One reminder row of the task editor.
class TaskReminderDraft
{
public:
    // A new row with a new id: absolute at `absoluteDate`, otherwise 1 day before the due date.
    explicit TaskReminderDraft(Instant absoluteDate = {}, ReminderMode mode = ReminderMode::absolute,
                               ReminderReference reference = ReminderReference::dueDate);
    // A row made from a stored reminder: relative when it has a period and counts from a task date, with its
    // loaded values kept as originals; absolute at its stored date otherwise.
    static TaskReminderDraft fromReminder(const TaskReminder& reminder);

    // Set once; identifies the row for as long as the draft lives.
    const QUuid& id() const { return m_id; }

    ReminderMode mode = ReminderMode::absolute;
    Instant absoluteDate;
    qint64 relativeAmount = 1;
    ReminderIntervalUnit relativeUnit = ReminderIntervalUnit::day;
    ReminderDirection direction = ReminderDirection::before;
    ReminderReference reference = ReminderReference::dueDate;
    // All present for a row loaded from a relative reminder, all absent otherwise.
    std::optional<qint64> originalRelativePeriod;
    std::optional<qint64> originalRelativeAmount;
    std::optional<ReminderIntervalUnit> originalRelativeUnit;
    std::optional<ReminderDirection> originalDirection;
    std::optional<ReminderReference> originalReference;

    // amount × unit × direction; none when it does not fit.
    std::optional<qint64> period() const;
    // A loaded relative row whose amount, unit, direction and reference are all as loaded.
    bool isUnchanged() const;

    bool operator==(const TaskReminderDraft&) const = default;

private:
    QUuid m_id;
};

// The task editor's editable copy of one task, shaped for the form.
struct TaskDraft
{
    // The empty draft; its three dates are the clock's time, read once per date.
    TaskDraft();
    explicit TaskDraft(const SessionClock& clock);

    qint64 taskID = 0;
    QString title;
    QString description;
    bool done = false;
    bool isFavorite = false;
    qint64 projectID = 0;
    QSet<qint64> labelIDs;
    QSet<qint64> assigneeIDs;
    bool hasDueDate = false;
    Instant dueDate;
    bool hasStartDate = false;
    Instant startDate;
    bool hasEndDate = false;
    Instant endDate;
    QList<TaskReminderDraft> reminders;
    qint64 priority = 0;
    double percentDone = 0.0;
    QString hexColor;
    bool hasRepeat = false;
    qint64 repeatMode = 0;
    qint64 repeatEvery = 1;
    TaskIntervalUnit repeatUnit = TaskIntervalUnit::day;
    QString originalWireDescription;
    QString originalPlainDescription;

    // Overwrites every field from `task`; a date the task lacks becomes the clock's time.
    void load(const VikunjaTask& task, TaskDescriptionFormat format, const SessionClock& clock);

    bool isReferenceAvailable(ReminderReference reference) const;
    Instant referenceDate(ReminderReference reference) const;
    // A relative row with an amount below 1, a changed period that does not fit, or its date switched off.
    bool hasInvalidReminder() const;
    // The repeat interval in seconds; none when it does not fit.
    std::optional<qint64> repeatSeconds() const;
    // A title, a valid colour, no invalid reminder, and a repeat that is off, monthly, or a positive interval that
    // fits in seconds.
    bool isValid() const;

    // Memberwise; texts compare by canonical equivalence.
    bool operator==(const TaskDraft& other) const;

    // Whether two texts are canonically equivalent (the same in any Unicode normalisation).
    static bool sameText(const QString& a, const QString& b);
};

// The colour texts of the editor: six hexadecimal digits, or empty for no colour.
namespace TaskHexColor {

struct Components
{
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const Components&) const = default;
};

// Trimmed of white space, then of "#" at both ends, upper-cased.
QString normalized(const QString& text);
// Empty, or exactly six hexadecimal digits once normalised.
bool isValid(const QString& text);
// The colour of a valid, non-empty text; none otherwise (views show their highlight colour then).
std::optional<Components> color(const QString& text);
// Six upper-case digits; each component is limited to 0 to 1 and rounded half away from zero.
QString string(const Components& components);

} // namespace TaskHexColor
