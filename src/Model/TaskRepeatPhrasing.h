#pragma once

#include <QString>

#include <optional>

// The repeat line of a task ("Every 2 days", "Monthly"); none when the task does not repeat.
namespace TaskRepeatPhrasing {

// Mode 0 repeats every `repeatAfter` seconds, 1 monthly, 2 every `repeatAfter` from the completion date; any
// other mode with a positive interval reads like mode 0.
std::optional<QString> phrase(qint64 repeatAfter, qint64 repeatMode);

} // namespace TaskRepeatPhrasing
