/*
 * Turns a task into the value a row is painted from. The inputs are first flattened into a
 * `TaskRowSource`, which fixes the instant and the zone, and `TaskRowContent::make` then has one
 * builder fill each of the title line, the secondary line and the badges, and adds the label chips
 * itself. `TaskRowShape::of` answers which of those parts will exist without building an item,
 * using the same conditions as the builders. The two must stay in step: a height worked out from a
 * shape has to match the content painted later.
 */
#include "UI/TaskList/TaskRowContent.h"

#include "Core/EnglishPlural.h"
#include "Model/LocalizedDateFormat.h"
#include "Model/LocalizedNumberFormat.h"
#include "Model/TaskDates.h"
#include "Model/TaskPriority.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

namespace {

// Shadows nothing of Qt's, as there is no QObject here; it files these texts under the context
// "TaskRow". The builders store the translated result in the items, so content made before a
// change of language keeps its old words until it is made again.
QString tr(const char* text)
{
    return QCoreApplication::translate("TaskRow", text);
}

constexpr double deferredOpacity = 0.55;
// Limits the circles only; the accessibility label still names all the assignees.
constexpr int drawnAssignees = 3;

// Sets what the builders have in common. Weight, labels, tooltip, fraction and id keep their
// defaults until the caller fills them in.
TaskRowItem item(TaskRowItem::Kind kind, QString text, QString symbol, RowTint tint)
{
    TaskRowItem result;
    result.kind = kind;
    result.text = std::move(text);
    result.symbol = std::move(symbol);
    result.tint = tint;
    return result;
}

// A line's items as they are gathered: a list holds thousands of rows, so each line's list is then made exactly as
// long as its items rather than grown one item at a time (and up to twice its length).
using GatheredItems = QVarLengthArray<TaskRowItem, 8>;

// Moves the items out, so `items` holds only emptied values afterwards and this has to be the last
// use of it.
QList<TaskRowItem> fitted(GatheredItems& items)
{
    return QList<TaskRowItem>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// The title item is added even when its text is empty, so `find(Kind::title)` succeeds on any
// content made here. The dot depends only on the colour text not being empty, which is also the
// test `shapeOf` makes.
QList<TaskRowItem> makeTitleLine(const TaskRowSource& task)
{
    GatheredItems line;
    if (!task.hexColor.isEmpty()) {
        TaskRowItem dot = item(TaskRowItem::Kind::colorDot, {}, {}, RowTint::hex);
        dot.hexColor = task.hexColor;
        line.append(dot);
    }
    TaskRowItem title =
        item(TaskRowItem::Kind::title, task.title, {}, task.done ? RowTint::secondary : RowTint::primary);
    title.accessibilityLabel = task.title;
    line.append(title);
    if (task.isFavorite) {
        TaskRowItem flag = item(TaskRowItem::Kind::flag, {}, QStringLiteral("star.fill"), RowTint::yellow);
        flag.accessibilityLabel = tr("Flagged");
        line.append(flag);
    }
    return fitted(line);
}

// Whether the task has anything its secondary line shows; `makeSecondaryLine` adds one item for each.
template <class Task> bool hasRepeat(const Task& task)
{
    // Either field is enough: a task with `repeatAfter` 0 still counts as repeating when its mode
    // is 1.
    return task.repeatAfter > 0 || task.repeatMode == 1;
}

// Both are required. The builder dereferences `doneAt` on the strength of this, and an open task
// that still carries a `doneAt` shows no completion time.
template <class Task> bool hasCompletion(const Task& task)
{
    return task.done && task.doneAt;
}

// Compares the clamped value, the same one that later supplies the mark's title and tint, so the
// decision and the drawn text cannot disagree.
template <class Task> bool hasPriorityMark(const Task& task)
{
    return TaskPriority::clamping(task.priority) >= TaskPriority::high;
}

// Items are appended in the order they are drawn and read aloud. Any condition added or changed
// here has to be repeated in `shapeOf`, or rows will be laid out without room for this line, or
// with room for a line that is empty.
QList<TaskRowItem> makeSecondaryLine(const TaskRowSource& task, const Calendar& calendar, const QLocale& locale)
{
    // With everything present the line has eight items (sync, project, identifier, start, due,
    // repeating, completed, priority), which just fills the array's inline room; a ninth would put
    // it on the heap.
    GatheredItems line;
    const Instant now = task.now;
    // The sync mark has to stay first: `layoutRow` looks for it only at the front of the line and
    // places its rectangle at the line's left edge.
    if (task.isPendingSync) {
        TaskRowItem sync =
            item(TaskRowItem::Kind::pendingSync, {}, QStringLiteral("arrow.triangle.2.circlepath"), RowTint::secondary);
        sync.accessibilityLabel = tr("Waiting to sync");
        sync.toolTip = tr("This change hasn’t reached the server yet.");
        line.append(sync);
    }
    if (task.namesProject) {
        TaskRowItem project = item(TaskRowItem::Kind::project, task.projectTitle, {}, RowTint::secondary);
        project.hexColor = task.projectHexColor;
        project.accessibilityLabel = tr("Project %1").arg(task.projectTitle);
        line.append(project);
    }
    if (!task.identifier.isEmpty()) {
        TaskRowItem identifier = item(TaskRowItem::Kind::identifier, task.identifier, {}, RowTint::secondary);
        identifier.accessibilityLabel = task.identifier;
        line.append(identifier);
    }
    // `isDeferred` is true only when there is a start date, which makes the dereference below
    // valid.
    if (task.isDeferred()) {
        TaskRowItem start = item(TaskRowItem::Kind::start,
                                 tr("Starts %1").arg(DueDateFormat::shortText(*task.startDate, now, calendar, locale)),
                                 QStringLiteral("moon.zzz"), RowTint::secondary);
        start.accessibilityLabel = start.text;
        line.append(start);
    }
    if (task.dueDate) {
        const DueDateStatus status(*task.dueDate, now, calendar);
        TaskRowItem due = item(TaskRowItem::Kind::due, DueDateFormat::shortText(*task.dueDate, now, calendar, locale),
                               QStringLiteral("calendar"), RowTint::secondary);
        // The item starts out as an upcoming date: calendar symbol, secondary tint, normal weight.
        // Today changes tint and weight; overdue changes the symbol as well.
        switch (status) {
        case DueDateStatus::overdue:
            due.symbol = QStringLiteral("exclamationmark.circle");
            due.tint = RowTint::red;
            due.weight = QFont::Medium;
            break;
        case DueDateStatus::today:
            due.tint = RowTint::orange;
            due.weight = QFont::Medium;
            break;
        case DueDateStatus::upcoming:
            break;
        }
        due.accessibilityLabel = due.text;
        line.append(due);
    }
    // Beside the date it moves, with its word: a bare icon alone on a line of its own read as noise.
    if (hasRepeat(task)) {
        TaskRowItem repeating =
            item(TaskRowItem::Kind::repeating, tr("Repeating"), QStringLiteral("repeat"), RowTint::secondary);
        repeating.accessibilityLabel = repeating.text;
        line.append(repeating);
    }
    if (hasCompletion(task)) {
        const QString time = LocalizedDateFormat::format(*task.doneAt, u"jm", calendar, locale);
        TaskRowItem completed =
            item(TaskRowItem::Kind::completed, time, QStringLiteral("checkmark.circle"), RowTint::secondary);
        completed.accessibilityLabel = tr("Completed at %1").arg(time);
        line.append(completed);
    }
    if (hasPriorityMark(task)) {
        const TaskPriority priority = TaskPriority::clamping(task.priority);
        // Only marks of `high` and above get here, so what is not `high` itself is more urgent and
        // turns red.
        TaskRowItem mark = item(TaskRowItem::Kind::priority, priority.title(), {},
                                priority == TaskPriority::high ? RowTint::orange : RowTint::red);
        mark.weight = QFont::DemiBold;
        mark.accessibilityLabel = tr("Priority %1").arg(priority.title());
        line.append(mark);
    }
    return fitted(line);
}

QList<TaskRowItem> makeBadges(const TaskRowSource& task, const QLocale& locale)
{
    GatheredItems strip;
    // This test gives the fraction its lower end and the `min` below its upper one: 0 or a
    // negative value adds no bar, 0.25 gives a quarter, 1.5 gives a full bar.
    if (task.percentDone > 0) {
        TaskRowItem progress = item(TaskRowItem::Kind::progress, {}, {}, RowTint::accent);
        // A server may send more than 1: the bar stays within its length.
        progress.fraction = std::min(task.percentDone, 1.0);
        progress.accessibilityLabel = tr("Progress");
        progress.accessibilityValue = LocalizedNumberFormat::percent(task.percentDone, locale);
        strip.append(progress);
    }
    if (task.attachments > 0) {
        const qint64 count = task.attachments;
        TaskRowItem attachments = item(TaskRowItem::Kind::attachments, QString::number(count),
                                       QStringLiteral("paperclip"), RowTint::secondary);
        attachments.accessibilityLabel = countedPhrase(count, tr("attachment"));
        strip.append(attachments);
    }
    if (!task.assignees.isEmpty()) {
        TaskRowItem assignees = item(TaskRowItem::Kind::assignees, {}, {}, RowTint::white);
        QStringList names;
        for (const VikunjaUser& user : task.assignees)
            names.append(assigneeDisplayName(user));
        // With five assignees this collects three initials, while `names` above holds all five. A
        // user without any name still adds an empty initial, so the circle is drawn, only blank.
        for (qsizetype i = 0; i < std::min<qsizetype>(drawnAssignees, task.assignees.size()); ++i)
            assignees.initials.append(assigneeInitial(task.assignees[i]));
        assignees.accessibilityLabel = tr("Assigned to %1").arg(names.join(QStringLiteral(", ")));
        strip.append(assignees);
    }
    return fitted(strip);
}

} // namespace

// A project that was passed in is dropped when `showsProject` is false. From then on an empty
// optional is the only sign that the row names no project.
TaskRowInputs TaskListRowContainer::inputs(VikunjaTask task, std::optional<Project> project, bool showsProject,
                                           bool isUpdating, bool isPendingSync, bool canModify)
{
    return TaskRowInputs{std::move(task), showsProject ? std::move(project) : std::nullopt, isUpdating, isPendingSync,
                         canModify};
}

QString assigneeDisplayName(const VikunjaUser& user)
{
    return user.name.isEmpty() ? user.username : user.name;
}

// Cuts at a grapheme boundary rather than after one code unit. An "é" stored as "e" and a
// combining accent takes two units and stays whole, as does an emoji made of a surrogate pair. The
// fallback of 1 covers a finder that reports no boundary.
QString assigneeInitial(const VikunjaUser& user)
{
    const QString name = assigneeDisplayName(user);
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

// The pointer handed on refers to the project inside `inputs`; it is read only during the call.
TaskRowContent TaskRowContent::make(const TaskRowInputs& inputs, Instant now, const Calendar& calendar,
                                    const QLocale& locale)
{
    return make(inputs.task, inputs.project ? &*inputs.project : nullptr, inputs.isUpdating, inputs.isPendingSync,
                inputs.canModify, now, calendar, locale);
}

TaskRowContent TaskRowContent::make(const VikunjaTask& task, const Project* shownProject, bool isUpdating,
                                    bool isPendingSync, bool canModify, Instant now, const Calendar& calendar,
                                    const QLocale& locale)
{
    return make(TaskRowSource::of(task, shownProject, isUpdating, isPendingSync, canModify, now, calendar), locale);
}

// The other overloads end here. Only the zone of the caller's calendar travels in the source, so a
// calendar is rebuilt from it, and a source kept for later gives the same dates as one used at
// once.
TaskRowContent TaskRowContent::make(const TaskRowSource& task, const QLocale& locale)
{
    const Calendar calendar(task.zone);
    TaskRowContent content;
    content.taskID = task.id;
    content.done = task.done;
    content.isUpdating = task.isUpdating;
    content.canModify = task.canModify;
    // Deferred only while the start lies strictly ahead.
    content.isDeferred = task.isDeferred();
    content.opacity = content.isDeferred ? deferredOpacity : 1.0;
    content.titleStruckOut = task.done;
    content.titleLine = makeTitleLine(task);
    content.secondaryLine = makeSecondaryLine(task, calendar, locale);
    content.badges = makeBadges(task, locale);
    if (!task.labels.isEmpty())
        content.labels.reserve(task.labels.size());
    for (const VikunjaLabel& label : task.labels) {
        TaskRowItem chip = item(TaskRowItem::Kind::label, label.title, {}, RowTint::hex);
        chip.hexColor = label.hexColor;
        chip.id = label.id;
        chip.accessibilityLabel = label.title;
        content.labels.append(chip);
    }
    return content;
}

// Takes over everything it needs, so neither `task` nor `shownProject` has to outlive the call. Of
// the attachments only the count is kept.
TaskRowSource TaskRowSource::of(const VikunjaTask& task, const Project* shownProject, bool isUpdating,
                                bool isPendingSync, bool canModify, Instant now, const Calendar& calendar)
{
    TaskRowSource source;
    source.id = task.id;
    source.title = task.title;
    source.hexColor = task.hexColor;
    source.identifier = task.identifier;
    source.doneAt = task.doneAt;
    source.dueDate = task.dueDate;
    source.startDate = task.startDate;
    source.repeatAfter = task.repeatAfter;
    source.repeatMode = task.repeatMode;
    source.priority = task.priority;
    source.percentDone = task.percentDone;
    source.attachments = task.attachments.size();
    source.assignees = task.assignees;
    source.labels = task.labels;
    source.done = task.done;
    source.isFavorite = task.isFavorite;
    // Kept apart from the title, so that a project with an empty title is still named by an item
    // of its own.
    source.namesProject = shownProject != nullptr;
    if (shownProject) {
        source.projectTitle = shownProject->title;
        source.projectHexColor = shownProject->hexColor;
    }
    source.isUpdating = isUpdating;
    source.isPendingSync = isPendingSync;
    source.canModify = canModify;
    source.now = now;
    source.zone = calendar.timeZone();
    return source;
}

namespace {

// Of a task or the source of its row: the fields both name alike.
template <class Task>
TaskRowShape shapeOf(const Task& task, bool namesProject, bool isPendingSync, Instant now, qsizetype attachments)
{
    TaskRowShape shape;
    shape.taskID = task.id;
    shape.title = task.title;
    shape.colorDot = !task.hexColor.isEmpty();
    shape.flag = task.isFavorite;
    // The same strict comparison as `TaskRowSource::isDeferred`, written out because it also runs
    // on a bare task, which has no `now`. A start exactly at `now` is not deferred.
    const bool deferred = task.startDate && *task.startDate > now;
    // One term for each item `makeSecondaryLine` can add. A task with nothing but a due date gives
    // true here and one item there.
    shape.secondaryLine = isPendingSync || namesProject || !task.identifier.isEmpty() || deferred || task.dueDate ||
                          hasRepeat(task) || hasCompletion(task) || hasPriorityMark(task);
    shape.badges = task.percentDone > 0 || attachments > 0 || !task.assignees.isEmpty();
    shape.labels = !task.labels.isEmpty();
    return shape;
}

} // namespace

TaskRowShape TaskRowShape::of(const TaskRowSource& task)
{
    return shapeOf(task, task.namesProject, task.isPendingSync, task.now, task.attachments);
}

TaskRowShape TaskRowShape::of(const VikunjaTask& task, bool namesProject, bool isPendingSync, Instant now)
{
    return shapeOf(task, namesProject, isPendingSync, now, task.attachments.size());
}

// Reads the shape back from finished items. For content made from a source it equals
// `TaskRowShape::of` that source.
TaskRowShape TaskRowContent::shape() const
{
    TaskRowShape shape;
    shape.taskID = taskID;
    shape.title = title();
    shape.colorDot = find(TaskRowItem::Kind::colorDot) != nullptr;
    shape.flag = find(TaskRowItem::Kind::flag) != nullptr;
    shape.secondaryLine = !secondaryLine.isEmpty();
    shape.badges = !badges.isEmpty();
    shape.labels = !labels.isEmpty();
    return shape;
}

QString TaskRowContent::toggleLabel() const
{
    return done ? tr("Mark Incomplete") : tr("Mark Complete");
}

// Answers the first match in drawing order, so for labels only the first chip can be found. The
// pointer goes into this content's own lists and must not be kept once they change.
const TaskRowItem* TaskRowContent::find(TaskRowItem::Kind kind) const
{
    for (const QList<TaskRowItem>* line : {&titleLine, &secondaryLine, &badges, &labels}) {
        for (const TaskRowItem& entry : *line) {
            if (entry.kind == kind)
                return &entry;
        }
    }
    return nullptr;
}

// The static empty string gives the reference something lasting to point to when there is no title
// item.
const QString& TaskRowContent::title() const
{
    static const QString none;
    const TaskRowItem* entry = find(TaskRowItem::Kind::title);
    return entry ? entry->text : none;
}

// Items without a label, such as the colour dot, are left out, and a value follows its label after
// a space. An open, flagged task at a quarter reads "Mark Complete, Buy milk, Flagged, Progress
// 25%".
QString TaskRowContent::accessibleText() const
{
    QStringList parts{toggleLabel()};
    for (const QList<TaskRowItem>* line : {&titleLine, &secondaryLine, &badges, &labels}) {
        for (const TaskRowItem& entry : *line) {
            if (entry.accessibilityValue.isEmpty() && !entry.accessibilityLabel.isEmpty())
                parts.append(entry.accessibilityLabel);
            else if (!entry.accessibilityLabel.isEmpty())
                parts.append(entry.accessibilityLabel + QLatin1Char(' ') + entry.accessibilityValue);
        }
    }
    return parts.join(QStringLiteral(", "));
}
