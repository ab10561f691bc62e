#include "Model/CompletedTaskOrdering.h"

bool CompletedTaskOrdering::precedes(const VikunjaTask& left, const VikunjaTask& right)
{
    if (left.doneAt && right.doneAt && *left.doneAt != *right.doneAt)
        return *left.doneAt > *right.doneAt;
    if (left.doneAt.has_value() != right.doneAt.has_value())
        return left.doneAt.has_value();
    // Same completion time, or none on either side: ids are unique, so this never ties two distinct tasks.
    return left.id > right.id;
}
