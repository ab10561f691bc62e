#pragma once

#include <QtGlobal>

// One recent change of the session's open tasks that what is derived from them can follow: a record changed in
// place, moved from `index` to `to` (onto itself: a write that kept the list as it was), removed, or inserted at
// `index`. It carries the `tasksVersion` after it.
struct TaskListEdit
{
    enum class Kind { change, move, removal, insertion };
    qint64 tasksVersion = 0;
    Kind kind = Kind::change;
    qsizetype index = 0;
    qsizetype to = 0;
    qint64 taskID = 0;
    // Of a change: every field that any list order reads is as it was.
    bool orderKept = false;
};
