#pragma once

#include "Model/VikunjaModels.h"

// The one order of completed tasks: latest completion first, dated before undated, then the higher id first.
// Every list of completed tasks (the session's, the local store's pages) is sorted with it, so that they agree.
namespace CompletedTaskOrdering {

// True when `left` is listed before `right`; a strict weak ordering, usable as the comparison of a sort.
bool precedes(const VikunjaTask& left, const VikunjaTask& right);

} // namespace CompletedTaskOrdering
