#pragma once

#include "Model/VikunjaModels.h"

#include <QStringView>

#include <optional>

// Whether a search written as a task number ("#42") names a task, by its id or by the number that ends its
// identifier ("PROJ-42").
namespace TaskSearchMatch {

// The number in a search text: trimmed, one leading "#" dropped, then a whole signed 64-bit integer.
std::optional<qint64> numericValue(QStringView text);
// The number after the identifier's last "-" (one leading "#" dropped): 7 for "A-B-7", none for "PROJ-".
std::optional<qint64> identifierNumber(QStringView identifier);
// Only searches that start with "#" (after trimming) match here; a bare number is the session's own test.
bool matchesHashID(QStringView search, const VikunjaTask& task);

} // namespace TaskSearchMatch
