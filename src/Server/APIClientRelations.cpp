// Relations between two tasks. Only the named direction is sent or removed, never its inverse.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

using namespace APIRoutes;

QCoro::Task<TaskRelation> APIClient::addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                     CancellationToken token)
{
    // Discovery comes first because the method depends on it: POST on generation 2, PUT otherwise.
    // Path and body are the same for both.
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const TaskRelationRequest body{otherTaskID, kind};
    const QString path = QStringLiteral("tasks/") + idText(taskID) + QStringLiteral("/relations");
    const HTTPResult result = co_await m_connection->request(creation(call(createMethod(v2), path, body)), token);
    co_return JSONCoding::decode<TaskRelation>(result.body);
}

QCoro::Task<void> APIClient::deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                CancellationToken token)
{
    // The answer is dropped, since the method and path below serve both generations; a failed
    // discovery still ends the call here.
    co_await discoverSpeaksV2(m_connection, token);
    // No body goes along, so the path alone names the relation: tasks 5 and 9 give
    // "tasks/5/relations/", the kind, then "/9".
    const QString path = QStringLiteral("tasks/") + idText(taskID) + QStringLiteral("/relations/") +
                         TaskRelationKindWire::rawValue(kind) + QLatin1Char('/') + idText(otherTaskID);
    co_await m_connection->request(call(QStringLiteral("DELETE"), path), token);
}
