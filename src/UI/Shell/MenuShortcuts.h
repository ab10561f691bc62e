#pragma once

#include <QKeySequence>

// The key sequences of the menu items that other views name as hints, so that a hint and its menu cannot drift.
namespace MenuShortcuts {

inline QKeySequence newTask()
{
    return QKeySequence(Qt::CTRL | Qt::Key_N);
}
inline QKeySequence quickGoTo()
{
    return QKeySequence(Qt::CTRL | Qt::Key_K);
}
inline QKeySequence commandPalette()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
}
inline QKeySequence refresh()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}
inline QKeySequence editTask()
{
    return QKeySequence(Qt::CTRL | Qt::Key_E);
}
inline QKeySequence deleteTask()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Backspace);
}

} // namespace MenuShortcuts
