/*
 * Turns a typed line and a form's own choices into a plan, then carries it out against the
 * session. plan() parses the line and lets outcome() settle project and due date; understood()
 * runs the same parser for a preview. The draft records in reconciledProjectID which project was
 * chosen automatically, and outcome() relies on that to decide whether a typed project may replace
 * it. run() is a coroutine that works from its own copy of the plan: create first, then extras,
 * then labels, since the later steps need the created task.
 */
#include "Session/QuickAddSubmission.h"

#include "Session/AppSessionPrivate.h"

#include <algorithm>
#include <limits>

namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool contains(const QList<ProjectPath>& projects, qint64 id)
{
    return std::any_of(projects.cbegin(), projects.cend(), [id](const ProjectPath& p) { return p.id() == id; });
}

// Months are a flat 30 days and years 365, so 2 months give 5184000 seconds. A unit not listed
// gives 0, which repeatFor() rejects before dividing by it.
qint64 secondsPer(ParsedRepeat::Unit unit)
{
    switch (unit) {
    case ParsedRepeat::Unit::hours:
        return 3600;
    case ParsedRepeat::Unit::days:
        return 86400;
    case ParsedRepeat::Unit::weeks:
        return 604800;
    case ParsedRepeat::Unit::months:
        return 2592000;
    case ParsedRepeat::Unit::years:
        return 31536000;
    }
    return 0;
}

} // namespace

bool TaskEntryDraft::isValid(const QList<ProjectPath>& writableProjects) const
{
    return !isBlank(title) && projectID && contains(writableProjects, *projectID);
}

void TaskEntryDraft::reconcileProjectSelection(std::optional<qint64> preferredID,
                                               const QList<ProjectPath>& writableProjects)
{
    // Returning here leaves reconciledProjectID untouched, so a hand-picked project stays
    // hand-picked and an automatic one stays automatic.
    if (projectID && contains(writableProjects, *projectID))
        return;
    std::optional<qint64> chosen;
    if (preferredID && contains(writableProjects, *preferredID))
        chosen = preferredID;
    else if (!writableProjects.isEmpty())
        chosen = writableProjects.first().id();
    // With nothing writable both fields become empty, and isValid() then fails.
    projectID = chosen;
    reconciledProjectID = chosen;
}

void TaskEntryDraft::pickProject(qint64 id)
{
    projectID = id;
    // An empty optional never equals the picked id, which is how outcome() recognises a choice
    // made by hand.
    reconciledProjectID.reset();
}

QuickAddOutcome QuickAddSubmission::outcome(const QuickAddInput& input, const ParsedQuickAdd* parsed)
{
    QuickAddOutcome result;
    result.projectID = input.projectID;
    if (parsed && parsed->project) {
        // With project 7 and reconciled 7, a typed project 9 wins; with reconciled empty or 4,
        // project 7 stays and 9 is reported as set aside.
        if (std::optional<qint64>(input.projectID) == input.reconciledProjectID) {
            result.projectID = parsed->project->id();
            result.projectFromLine = true;
        } else {
            // Typing the very project that was picked by hand sets neither flag, as nothing was
            // overruled.
            result.projectSetAside = parsed->project->id() != input.projectID;
        }
    }
    if (input.due.isChosen) {
        result.dueDate = input.due.date;
        // Unlike the project flag, this is set even when both dates are equal.
        result.dueSetAside = parsed && parsed->dueDate;
    } else if (parsed && parsed->dueDate) {
        result.dueDate = parsed->dueDate;
        result.dueFromLine = true;
    }
    return result;
}

QuickAddDueChoice QuickAddDueChoice::sheet(bool hasDueDate, Instant dueDate)
{
    // The default value has isChosen false, so a date typed in the line still applies while the
    // toggle is off.
    if (!hasDueDate)
        return {};
    return {true, dueDate};
}

QuickAddDueChoice QuickAddDueChoice::panel(RescheduleTarget target, Instant now, const Calendar& calendar)
{
    if (target == RescheduleTarget::clear)
        return {};
    return {true, target.date(now, calendar)};
}

VikunjaTask QuickAddPlan::withExtras(VikunjaTask created) const
{
    // Only fields the plan holds are overwritten, so the comparison in run() finds no difference
    // in the others.
    if (priority)
        created.priority = *priority;
    if (startDate)
        created.startDate = startDate;
    if (repeat) {
        created.repeatAfter = repeat->repeatAfter;
        created.repeatMode = repeat->repeatMode;
    }
    return created;
}

std::optional<ParsedQuickAdd> QuickAddSubmission::understood(const QString& line, bool isMagicEnabled, Instant now,
                                                             const Calendar& calendar,
                                                             const QList<ProjectPath>& knownProjects,
                                                             const QList<VikunjaLabel>& knownLabels)
{
    if (!isMagicEnabled || isBlank(line))
        return std::nullopt;
    ParsedQuickAdd parsed = QuickAddMagic::parse(line, now, calendar, knownProjects, knownLabels);
    if (!parsed.previewText(now, calendar))
        return std::nullopt;
    return parsed;
}

std::optional<QuickAddRepeat> QuickAddSubmission::repeatFor(const ParsedRepeat& repeat)
{
    // Mode 1 goes with an interval of 0; the amount and unit are not consulted.
    if (repeat.isCalendarMonthly)
        return QuickAddRepeat{0, 1};
    // A count below one would repeat backwards or never; a product past the 64-bit range has no meaning.
    const qint64 seconds = secondsPer(repeat.unit);
    // Dividing the limit instead of multiplying first avoids signed overflow, and the zero test
    // must precede the division. An amount of 3 days passes and gives 259200.
    if (repeat.amount < 1 || seconds == 0 || repeat.amount > std::numeric_limits<qint64>::max() / seconds)
        return std::nullopt;
    return QuickAddRepeat{repeat.amount * seconds, 0};
}

QuickAddPlan QuickAddSubmission::plan(const QuickAddInput& input, Instant now, const Calendar& calendar,
                                      const QList<ProjectPath>& knownProjects, const QList<VikunjaLabel>& knownLabels)
{
    QuickAddPlan plan;
    plan.description = input.description;
    plan.projectID = input.projectID;
    plan.reveal = input.reveal;
    plan.title = input.line;

    std::optional<ParsedQuickAdd> parsed;
    if (input.isMagicEnabled) {
        parsed = QuickAddMagic::parse(input.line, now, calendar, knownProjects, knownLabels);
        plan.title = parsed->title;
        plan.priority = parsed->priority;
        plan.startDate = parsed->startDate;
        // A repeat that repeatFor() rejects leaves the plan without one; the rest of the line
        // still counts.
        if (parsed->repeatInterval)
            plan.repeat = repeatFor(*parsed->repeatInterval);
        plan.labels.matchedLabels = parsed->matchedLabels;
        plan.labels.labelsToCreate = parsed->labelsToCreate;
    }
    // A project picked by hand wins over one typed with "+"; a date chosen on the surface over a typed one.
    const QuickAddOutcome chosen = outcome(input, parsed ? &*parsed : nullptr);
    plan.projectID = chosen.projectID;
    plan.dueDate = chosen.dueDate;
    return plan;
}

qint64 QuickAddSubmission::resolvedProjectID(qint64 current, const QSet<qint64>& writable,
                                             std::optional<qint64> defaultID)
{
    if (writable.contains(current))
        return current;
    return defaultID.value_or(0);
}

QCoro::Task<std::optional<VikunjaTask>> QuickAddSubmission::run(QPointer<AppSession> session, QuickAddPlan plan,
                                                                QPointer<QObject> surface,
                                                                std::function<void(bool created)> finish)
{
    // Each call is made in a statement of its own and awaited afterwards: g++ 12 destroys an argument that is
    // copied inside a co_await expression twice.
    std::optional<VikunjaTask> created;
    // The session can be destroyed while a call is awaited, so the guarded pointer is tested again
    // after each suspension.
    if (session) {
        QCoro::Task<std::optional<VikunjaTask>> creation =
            session->createTaskAndReturn(plan.title, plan.description, plan.dueDate, plan.projectID, plan.reveal);
        created = co_await creation;
    }
    if (created && session && plan.hasExtras()) {
        const VikunjaTask extended = plan.withExtras(*created);
        // Comparing the task before and after the extras limits the save to the fields that
        // changed.
        QCoro::Task<bool> save =
            session->persistTask(extended, TaskFieldSet::differing(*created, extended), std::nullopt);
        // The result is dropped on purpose of the flow: labels are attached whether or not the
        // save succeeded.
        co_await save;
    }
    if (created && session) {
        QCoro::Task<QList<VikunjaLabel>> resolving = AppSession::Private::of(*session).resolvedLabels(plan.labels);
        const QList<VikunjaLabel> labels = co_await resolving;
        for (const VikunjaLabel& label : labels) {
            if (!session)
                break;
            QCoro::Task<void> attaching = session->setLabel(created->id, label.id, true);
            co_await attaching;
        }
    }
    // This also runs when no session existed at the start, reporting false.
    if (surface && finish)
        finish(created.has_value());
    // The returned task is as creation gave it, without the extras or labels added since.
    co_return created;
}
