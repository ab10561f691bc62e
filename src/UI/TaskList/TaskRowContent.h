#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QFont>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// What a task row is handed: the task, the project to name (none: the list does not name it) and the row's flags.
struct TaskRowInputs
{
    VikunjaTask task;
    std::optional<Project> project;
    bool isUpdating = false;
    bool isPendingSync = false;
    bool canModify = true;

    bool operator==(const TaskRowInputs&) const = default;
};

// The wrapper every open-task row of a list goes through: the project reaches the row only when the list names
// projects (a list of one project does not).
namespace TaskListRowContainer {
TaskRowInputs inputs(VikunjaTask task, std::optional<Project> project, bool showsProject, bool isUpdating,
                     bool isPendingSync, bool canModify);
}

// The colours a row item is drawn in; resolved against the palette when painted.
enum class RowTint : quint8 { primary, secondary, tertiary, accent, red, orange, yellow, white, hex };

// One drawn part of a row: its text (empty for an icon alone), symbol name, colour, weight and what assistive
// technology reads for it.
struct TaskRowItem
{
    // Small enumerations, side by side with the weight: a list holds thousands of rows of items.
    enum class Kind : quint8 {
        colorDot,
        title,
        flag,
        pendingSync,
        project,
        identifier,
        start,
        due,
        completed,
        priority,
        progress,
        attachments,
        repeating,
        assignees,
        label
    };

    Kind kind = Kind::title;
    RowTint tint = RowTint::primary;
    QFont::Weight weight = QFont::Normal;
    QString text;
    QString symbol;
    // The colour text of a dot, project dot or chip (tint `hex`); its fallback is the kind's own.
    QString hexColor;
    QString accessibilityLabel;
    // The progress bar's value as read aloud ("25%").
    QString accessibilityValue;
    QString toolTip;
    // The progress bar's fraction, kept within 0 and 1.
    double fraction = 0;
    // The initials drawn for the first three assignees.
    QStringList initials;
    // A label's id.
    qint64 id = 0;

    bool operator==(const TaskRowItem&) const = default;
};

// What a row is made from, and nothing else: the fields of the task it reads, the project it names and its flags,
// at one instant in one zone. A list keeps this in place of the row's content until the row is painted: it holds the
// record's texts and lists shared, and the content made from it is the one made from the task at once.
struct TaskRowSource
{
    qint64 id = 0;
    QString title;
    QString hexColor;
    QString identifier;
    std::optional<Instant> doneAt;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    qint64 repeatAfter = 0;
    qint64 repeatMode = 0;
    qint64 priority = 0;
    double percentDone = 0;
    qsizetype attachments = 0;
    QList<VikunjaUser> assignees;
    QList<VikunjaLabel> labels;
    bool done = false;
    bool isFavorite = false;
    bool namesProject = false;
    bool isUpdating = false;
    bool isPendingSync = false;
    bool canModify = true;
    QString projectTitle;
    QString projectHexColor;
    Instant now;
    QTimeZone zone;

    static TaskRowSource of(const VikunjaTask& task, const Project* shownProject, bool isUpdating, bool isPendingSync,
                            bool canModify, Instant now, const Calendar& calendar);

    bool isDeferred() const { return startDate && *startDate > now; }
    bool operator==(const TaskRowSource&) const = default;
};

// What a row's height depends on: its title, and which of its parts it has.
struct TaskRowShape
{
    qint64 taskID = 0;
    QString title;
    bool colorDot = false;
    bool flag = false;
    bool secondaryLine = false;
    bool badges = false;
    bool labels = false;

    // The shape of the content `TaskRowContent::make` makes of `source`, without making it.
    static TaskRowShape of(const TaskRowSource& source);
    // The same from the task, without a source made of it: a list lays out every row before its first paint.
    static TaskRowShape of(const VikunjaTask& task, bool namesProject, bool isPendingSync, Instant now);

    bool operator==(const TaskRowShape&) const = default;
};

// Everything a row shows, worked out from its inputs at one instant in one zone and locale; painting and tests
// read the same value.
struct TaskRowContent
{
    qint64 taskID = 0;
    bool done = false;
    bool isUpdating = false;
    bool canModify = true;
    bool isDeferred = false;
    // 0.55 for a deferred task, the completion circle included.
    double opacity = 1.0;
    bool titleStruckOut = false;

    // The colour dot, the title and the flag.
    QList<TaskRowItem> titleLine;
    QList<TaskRowItem> secondaryLine;
    QList<TaskRowItem> badges;
    QList<TaskRowItem> labels;

    static TaskRowContent make(const TaskRowInputs& inputs, Instant now, const Calendar& calendar,
                               const QLocale& locale = QLocale());
    // The same from the parts of the inputs, with no copy of the task: a list makes thousands of rows.
    static TaskRowContent make(const VikunjaTask& task, const Project* shownProject, bool isUpdating,
                               bool isPendingSync, bool canModify, Instant now, const Calendar& calendar,
                               const QLocale& locale = QLocale());
    static TaskRowContent make(const TaskRowSource& source, const QLocale& locale = QLocale());

    TaskRowShape shape() const;

    // The circle takes clicks.
    bool toggleEnabled() const { return !isUpdating && canModify; }
    // "Mark Complete" or "Mark Incomplete".
    QString toggleLabel() const;
    const TaskRowItem* find(TaskRowItem::Kind kind) const;
    const QString& title() const;
    // What a painted row reads to assistive technology: the circle, then every item's label, in order.
    QString accessibleText() const;

    bool operator==(const TaskRowContent&) const = default;
};

// A user's name as rows show it: the display name, else the login name.
QString assigneeDisplayName(const VikunjaUser& user);
// The first perceived character of the display name, in its own case.
QString assigneeInitial(const VikunjaUser& user);
