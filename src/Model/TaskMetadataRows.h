#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// One labelled fact of the detail pane's facts box, as a value: the widget only draws it.
struct TaskMetadataRow
{
    enum class Kind {
        due,
        deferUntil,
        end,
        priority,
        progress,
        repeats,
        reminders,
        assignedTo,
        labels,
        created,
        updated,
        completed
    };
    // Colours by role, resolved against the palette when drawn.
    enum class Tint { primary, secondary, accent, red, orange, yellow };
    enum class Weight { regular, medium, semibold };

    Kind kind = Kind::due;
    QString label;
    // The value's lines (one for most rows, one per reminder); the label titles for `labels`.
    QStringList texts;
    Tint tint = Tint::primary;
    Weight weight = Weight::regular;
    // A symbol drawn after the text ("moon.zzz"); empty for none.
    QString symbol;
    // The bar's fraction, for `progress`.
    double fraction = 0;
    // The chips, for `labels`.
    QList<VikunjaLabel> labels;

    bool operator==(const TaskMetadataRow&) const = default;
};

namespace TaskMetadataRows {

// The rows the task has something for, in the box's order; colours of the due date and the defer date are taken
// against `now`.
QList<TaskMetadataRow> rows(const VikunjaTask& task, Instant now, const Calendar& calendar,
                            const QLocale& locale = QLocale());
// The long date, then " by " and the user's name (else user name) when there is one.
QString byline(Instant date, const std::optional<VikunjaUser>& user, const Calendar& calendar,
               const QLocale& locale = QLocale());

} // namespace TaskMetadataRows
