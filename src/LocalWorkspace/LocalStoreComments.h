#pragma once

#include "LocalWorkspace/LocalStoreCore.h"

#include <QList>
#include <QString>

// Comments of the local workspace. A local workspace has no users: comments have no author.
namespace LocalStoreComments {

// Earliest first, comments without a creation time before all others, equal times in stored order.
QList<TaskComment> listComments(LocalStoreCore& core, qint64 taskID);
// The text is stored as given; only a text that is blank once trimmed is refused.
TaskComment createComment(LocalStoreCore& core, qint64 taskID, QString comment);
TaskComment updateComment(LocalStoreCore& core, qint64 taskID, qint64 commentID, QString comment);
void deleteComment(LocalStoreCore& core, qint64 taskID, qint64 commentID);

} // namespace LocalStoreComments
