/*
 * Builds the labelled rows that describe a task, leaving out those it has no value for. rows()
 * goes through the task in display order and appends values made by row(), which fills the parts
 * common to all; symbol, fraction and chips are set afterwards on the rows that use them. The
 * current time, calendar and locale come from the caller, so the clock is not read here.
 */
#include "Model/TaskMetadataRows.h"

#include "Core/LocalizedText.h"
#include "Model/LocalizedNumberFormat.h"
#include "Model/TaskDates.h"
#include "Model/TaskPriority.h"
#include "Model/TaskReminderPhrasing.h"
#include "Model/TaskRepeatPhrasing.h"

#include <QCoreApplication>

namespace {

// A free function has no class to supply a translation context, so it is named here. Translations
// are looked up under this exact string; with another one the lookup would miss and return the
// source text.
QString tr(const char* text)
{
    return QCoreApplication::translate("TaskMetadataRows", text);
}

TaskMetadataRow row(TaskMetadataRow::Kind kind, const QString& label, QStringList texts,
                    TaskMetadataRow::Tint tint = TaskMetadataRow::Tint::primary,
                    TaskMetadataRow::Weight weight = TaskMetadataRow::Weight::regular)
{
    TaskMetadataRow out;
    out.kind = kind;
    out.label = label;
    out.texts = std::move(texts);
    out.tint = tint;
    out.weight = weight;
    return out;
}

// Still empty when the user has neither name, which byline() tests for.
QString displayName(const VikunjaUser& user)
{
    return user.name.isEmpty() ? user.username : user.name;
}

} // namespace

QString TaskMetadataRows::byline(Instant date, const std::optional<VikunjaUser>& user, const Calendar& calendar,
                                 const QLocale& locale)
{
    const QString dateText = DueDateFormat::longText(date, calendar, locale);
    if (!user)
        return dateText;
    // With no name to show, the date stands alone instead of ending in a dangling "by".
    const QString name = displayName(*user);
    if (name.isEmpty())
        return dateText;
    // Both at once: a date or name holding "%1" must not be substituted again.
    return tr("%1 by %2").arg(dateText, name);
}

QList<TaskMetadataRow> TaskMetadataRows::rows(const VikunjaTask& task, Instant now, const Calendar& calendar,
                                              const QLocale& locale)
{
    using Kind = TaskMetadataRow::Kind;
    using Tint = TaskMetadataRow::Tint;
    using Weight = TaskMetadataRow::Weight;
    const auto longText = [&](Instant date) { return DueDateFormat::longText(date, calendar, locale); };

    QList<TaskMetadataRow> out;
    if (task.dueDate) {
        // An upcoming date keeps these defaults; overdue and today replace both.
        Tint tint = Tint::secondary;
        Weight weight = Weight::regular;
        switch (DueDateStatus(*task.dueDate, now, calendar).value()) {
        case DueDateStatus::overdue:
            tint = Tint::red;
            weight = Weight::medium;
            break;
        case DueDateStatus::today:
            tint = Tint::orange;
            weight = Weight::medium;
            break;
        case DueDateStatus::upcoming:
            break;
        }
        out.append(row(Kind::due, tr("Due"), {longText(*task.dueDate)}, tint, weight));
    }
    if (task.startDate) {
        // Strictly later than now: a start date equal to now counts as reached and gets the
        // secondary tint.
        TaskMetadataRow defer = row(Kind::deferUntil, tr("Defer Until"), {longText(*task.startDate)},
                                    *task.startDate > now ? Tint::accent : Tint::secondary);
        defer.symbol = QStringLiteral("moon.zzz");
        out.append(defer);
    }
    if (task.endDate)
        out.append(row(Kind::end, tr("End"), {longText(*task.endDate)}));
    // The clamped level, not the stored number, decides whether there is a row, its title and its
    // colour.
    const TaskPriority priority = TaskPriority::clamping(task.priority);
    if (priority != TaskPriority::unset) {
        Tint tint = Tint::secondary;
        Weight weight = Weight::regular;
        switch (priority.value()) {
        case TaskPriority::medium:
            tint = Tint::yellow;
            break;
        case TaskPriority::high:
            tint = Tint::orange;
            weight = Weight::semibold;
            break;
        case TaskPriority::urgent:
        case TaskPriority::doNow:
            tint = Tint::red;
            weight = Weight::semibold;
            break;
        // Levels not named above keep the secondary tint and regular weight.
        default:
            break;
        }
        out.append(row(Kind::priority, tr("Priority"), {priority.title()}, tint, weight));
    }
    if (task.percentDone > 0) {
        TaskMetadataRow progress =
            row(Kind::progress, tr("Progress"), {LocalizedNumberFormat::percent(task.percentDone, locale)});
        // The bar takes the same number the text was formatted from, so the two agree.
        progress.fraction = task.percentDone;
        out.append(progress);
    }
    // The phrasing decides whether the task repeats: an absent phrase means no row.
    if (const std::optional<QString> repeat = TaskRepeatPhrasing::phrase(task.repeatAfter, task.repeatMode))
        out.append(row(Kind::repeats, tr("Repeats"), {*repeat}));
    if (!task.reminders.isEmpty()) {
        // One text per reminder, in the task's order, so each gets its own line.
        QStringList texts;
        for (const TaskReminder& reminder : task.reminders)
            texts.append(TaskReminderPhrasing::phrase(reminder, calendar, locale));
        out.append(row(Kind::reminders, tr("Reminders"), texts));
    }
    if (!task.assignees.isEmpty()) {
        QStringList names;
        for (const VikunjaUser& user : task.assignees)
            names.append(displayName(user));
        // Unlike reminders, the assignees are joined into a single text by the locale's list
        // rules.
        out.append(row(Kind::assignedTo, tr("Assigned To"), {LocalizedText::list(names, locale)}));
    }
    if (!task.labels.isEmpty()) {
        QStringList titles;
        for (const VikunjaLabel& label : task.labels)
            titles.append(label.title);
        TaskMetadataRow labels = row(Kind::labels, tr("Labels"), titles);
        // Titles and chips come from the same list in the same order, so texts[i] is the title of
        // labels[i].
        labels.labels = task.labels;
        out.append(labels);
    }
    if (task.created)
        out.append(row(Kind::created, tr("Created"), {byline(*task.created, task.createdBy, calendar, locale)}));
    if (task.updated)
        out.append(row(Kind::updated, tr("Updated"), {longText(*task.updated)}));
    // Both are required: a task that is not done gets no row even if it still carries a completion
    // date.
    if (task.done && task.doneAt)
        out.append(row(Kind::completed, tr("Completed"), {longText(*task.doneAt)}));
    return out;
}
