#pragma once

#include "Model/Calendar.h"
#include "Model/QuickAddMagic.h"
#include "Model/TaskDates.h"
#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class AppSession;

// The New Task sheet's form: one typed line, notes, the picked project and an optional due date and time.
struct TaskEntryDraft
{
    QString title;
    QString description;
    std::optional<qint64> projectID;
    bool hasDueDate = false;
    // The picker's date and time; the moment the draft was made until the user changes it.
    Instant dueDate;
    // The project the sheet chose by itself; a project typed with "+" wins only while the choice is this one.
    std::optional<qint64> reconciledProjectID;

    // A non-blank title and a picked project that is among `writableProjects`.
    bool isValid(const QList<ProjectPath>& writableProjects) const;
    // Keeps a picked project that is still writable; otherwise takes `preferredID` when writable, else the first
    // writable project, else none, and remembers that choice as its own.
    void reconcileProjectSelection(std::optional<qint64> preferredID, const QList<ProjectPath>& writableProjects);
    // The user picked `id` in the picker: it wins over a project typed with "+", even when it is the one the sheet
    // had chosen by itself.
    void pickProject(qint64 id);

    bool operator==(const TaskEntryDraft&) const = default;
};

// Where the new task's due date comes from: the surface's own choice (which may be no date), or the line.
struct QuickAddDueChoice
{
    // The surface chose; a date typed in the line is ignored.
    bool isChosen = false;
    std::optional<Instant> date;

    // The sheet: its picker's date and time while the toggle is on.
    static QuickAddDueChoice sheet(bool hasDueDate, Instant dueDate);
    // The panel: the quick choice's day, unless the choice is "No Date".
    static QuickAddDueChoice panel(RescheduleTarget target, Instant now, const Calendar& calendar);
};

// What a surface hands over at the moment of submission.
struct QuickAddInput
{
    QString line;
    QString description;
    qint64 projectID = 0;
    std::optional<qint64> reconciledProjectID;
    QuickAddDueChoice due;
    bool reveal = false;
    bool isMagicEnabled = true;
};

// Where the new task's project and due date come from once the line and the surface's controls are taken
// together, so that a form can show one answer before it is submitted.
struct QuickAddOutcome
{
    qint64 projectID = 0;
    // The line's "+" project is used.
    bool projectFromLine = false;
    // The line names a project, but the one picked by hand is used.
    bool projectSetAside = false;
    std::optional<Instant> dueDate;
    // The line's date is used.
    bool dueFromLine = false;
    // The line holds a date, but the surface's own choice is used.
    bool dueSetAside = false;
};

// A task's repeat fields.
struct QuickAddRepeat
{
    qint64 repeatAfter = 0;
    qint64 repeatMode = 0;

    bool operator==(const QuickAddRepeat&) const = default;
};

// Everything one submission does, worked out before anything is sent; it reads nothing afterwards.
struct QuickAddPlan
{
    QString title;
    QString description;
    std::optional<Instant> dueDate;
    qint64 projectID = 0;
    bool reveal = false;
    std::optional<qint64> priority;
    std::optional<Instant> startDate;
    std::optional<QuickAddRepeat> repeat;
    // The tags to attach: matched ones, then names to create.
    ParsedQuickAdd labels;

    bool hasExtras() const { return priority || startDate || repeat; }
    // The created task with the extras that creation cannot carry written onto it.
    VikunjaTask withExtras(VikunjaTask created) const;
};

namespace QuickAddSubmission {

// The parse of `line` when magic is on, the line holds more than blanks and the parser understood something
// beyond the title; otherwise none. What the surfaces preview.
std::optional<ParsedQuickAdd> understood(const QString& line, bool isMagicEnabled, Instant now,
                                         const Calendar& calendar, const QList<ProjectPath>& knownProjects,
                                         const QList<VikunjaLabel>& knownLabels);

// Seconds per unit times the amount, or monthly on the calendar day. None for an amount below 1 or a product
// that a signed 64-bit number cannot hold.
std::optional<QuickAddRepeat> repeatFor(const ParsedRepeat& repeat);

// The rule of submission for the project and the due date: the picker's project unless it is still the surface's
// own choice and the line names one; the surface's date when it chose one, else the line's. `parsed` is null when
// magic is off.
QuickAddOutcome outcome(const QuickAddInput& input, const ParsedQuickAdd* parsed);

QuickAddPlan plan(const QuickAddInput& input, Instant now, const Calendar& calendar,
                  const QList<ProjectPath>& knownProjects, const QList<VikunjaLabel>& knownLabels);

// The panel's project at each presentation: the current one while writable, else the default, else none (0).
qint64 resolvedProjectID(qint64 current, const QSet<qint64>& writable, std::optional<qint64> defaultID);

// Creates the task, saves its extras, resolves and attaches its tags, each step awaited in turn. A later step that
// fails does not stop the next. `finish` runs at the end with whether a task was created, only while `surface`
// still exists. Answers the created task.
QCoro::Task<std::optional<VikunjaTask>> run(QPointer<AppSession> session, QuickAddPlan plan,
                                            QPointer<QObject> surface = nullptr,
                                            std::function<void(bool created)> finish = {});

} // namespace QuickAddSubmission
