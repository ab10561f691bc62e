#pragma once

// A small Vikunja with a memory, served by the loopback test server: it answers the routes of one API generation
// (1 or 2) that create, change and read projects, labels, tasks, task labels and assignees, relations, attachments
// and comments, search a project's users, duplicate tasks, and delete tasks, relations, attachments and comments.
// Its task lists hand out the open tasks, or the done ones, newest completion first and a page at a time, when the
// query asks for those.
// It lists a project's views and a view's buckets, hands out a project's tasks with their buckets, and moves a task
// to another bucket of a view (into the view's done bucket completes it, out of it reopens it).
// Completing a task whose stored settings repeat reopens it with its dates moved on and its checklist unticked, as the
// server does. A created record gets a new id and later reads see every write. One
// request can be made to go unanswered, as when the connection drops before the server sees it: it changes nothing and
// the client times out. Other faults (a gateway error, a server error, a connection cut before or after the write, an
// expired token) come from a hook asked about every request. Its clock may run ahead of or behind this machine's.
//
//     VikunjaTestServer server;
//     StatefulVikunja vikunja(server, 1);
//     vikunja.dropNext("PUT", QRegularExpression("^tasks/\\d+/attachments$"));

#include "VikunjaTestServer.h"

#include "Model/KanbanModels.h"
#include "Model/TaskComment.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <optional>

class StatefulVikunja
{
public:
    // A task as the server keeps it: the record without its derived lists, and the ids of its labels.
    struct TaskRow
    {
        VikunjaTask task;
        QList<qint64> labelIDs;
    };

    // Takes over the server's handler (and sets the generation of its "info" answers) until destroyed.
    StatefulVikunja(VikunjaTestServer& server, int apiVersion);
    ~StatefulVikunja();
    StatefulVikunja(const StatefulVikunja&) = delete;
    StatefulVikunja& operator=(const StatefulVikunja&) = delete;

    int apiVersion() const { return m_version; }

    // What the server holds, in creation order

    QList<Project> projects;
    QList<VikunjaLabel> labels;
    QList<TaskRow> tasks;
    // Both directions of every link: the server adds the inverse itself.
    QList<TaskRelation> relations;
    QList<TaskAttachment> attachments;
    // Attachment id to the stored bytes.
    QMap<qint64, QByteArray> files;
    QList<TaskComment> comments;
    // The accounts that share the projects, the signed-in one first: the user searches find them and only they can
    // be assigned.
    QList<VikunjaUser> users;
    // The projects' views, and the buckets of their kanban views.
    QList<ProjectView> views;
    QList<Bucket> buckets;
    // Task id to the ids of the buckets that hold it, one per kanban view at most.
    QHash<qint64, QList<qint64>> taskBuckets;

    const Project* project(qint64 id) const;
    const TaskRow* task(qint64 id) const;
    const Project* projectTitled(const QString& title) const;
    const TaskRow* taskTitled(const QString& title) const;
    // The task as the server hands it out: labels, attachments, related tasks and identifier filled in.
    VikunjaTask materialized(const TaskRow& row) const;

    // The account and its tokens

    // Log-in takes only these; anything else is refused with code 1011.
    QString accountUsername = QStringLiteral("ada");
    QString accountPassword = QStringLiteral("secret");
    // When set, log-in also wants this passcode and answers code 1017 without it.
    std::optional<QString> totpPasscode;
    // When on, every route but "info", log-in and the refresh wants a bearer from `acceptedTokens` (401 else).
    bool checksTokens = false;
    // Log-in and the refresh add the tokens they issue.
    QStringList acceptedTokens;
    // The name of the cookie that renews a token.
    static constexpr const char* refreshCookieName = "vikunja_refresh_token";
    // Its value; log-in and the refresh set a new one.
    QString refreshCookie;
    // The address the server believes it is served at (its public URL setting). The refresh cookie's path is this
    // address's path plus "/api/v1/user/token/refresh", and the cookie is Secure when the address is https. Empty:
    // the address the client reaches.
    QUrl publicAddress;
    // Off: log-in and the refresh set no refresh cookie.
    bool setsRefreshCookie = true;
    // Older servers scope the refresh cookie to "/api/v1/user/token/refresh" whatever their public address.
    bool legacyRefreshCookiePath = false;
    // Served below this path ("/vikunja"), as behind a proxy; requests outside it get the router's 404.
    QString basePath;
    // Routes answered 401 whatever the token, as "METHOD path" below the API root: what a token may not do.
    QStringList forbiddenRoutes;
    // Every log-in body as received, in order.
    QList<QByteArray> logins;

    // The server's clock

    // How far the server's clock runs ahead of this machine's (negative: behind). It stamps what the server stores
    // and the "Date" header of every reply.
    std::chrono::milliseconds clockOffset{0};
    Instant serverNow() const;

    // Failures

    // The next request with this method whose path below the API root ("tasks/12/attachments") matches gets no
    // answer and changes nothing.
    void dropNext(const QString& method, const QRegularExpression& path);
    bool hasPendingDrop() const { return m_drop.has_value(); }

    // Every request that changed something, as "METHOD path" below the API root, in order.
    QStringList writes() const { return m_writes; }

    // What can go wrong on the way to the server and back.
    enum class Fault {
        unreachable,     // a gateway in front of the server answers 502; nothing is applied
        serverError,     // 500; nothing is applied
        dropBeforeApply, // the connection closes after the reply's headers; nothing is applied
        dropAfterApply,  // the request is applied, then the connection closes after the reply's headers
        expiredToken,    // every token issued so far stops being accepted, and the request is answered 401
    };
    // Asked before each request is served, with its method and its path below the API root ("info" for the
    // discovery); none serves it as usual.
    std::function<std::optional<Fault>(const QString& method, const QString& path)> faults;

private:
    struct Drop
    {
        QString method;
        QRegularExpression path;
    };

    std::optional<Reply> handle(const RecordedRequest& request);
    Reply route(const QString& method, const QStringList& path, const RecordedRequest& request);

    Reply createProject(const QByteArray& body);
    Reply updateProject(qint64 id, const QByteArray& body);
    Reply createLabel(const QByteArray& body);
    Reply updateLabel(qint64 id, const QByteArray& body);
    Reply createTask(qint64 projectID, const QByteArray& body);
    Reply updateTask(qint64 id, const QByteArray& body);
    Reply replaceLabels(qint64 taskID, const QByteArray& body);
    Reply deleteTask(qint64 id);
    Reply addRelation(qint64 taskID, const QByteArray& body);
    Reply deleteRelation(qint64 taskID, const QString& kind, qint64 otherTaskID);
    Reply replaceAssignees(qint64 taskID, const QByteArray& body);
    Reply projectTasks(qint64 projectID, const RecordedRequest& request) const;
    // The completed-task query: "filter=done = true", sorted by "done_at", a page at a time.
    static bool asksForDone(const QUrlQuery& query);
    Reply doneTasks(std::optional<qint64> projectID, const QUrlQuery& query) const;
    Reply moveToBucket(qint64 projectID, qint64 viewID, qint64 bucketID, const QByteArray& body);
    Reply searchUsers(qint64 projectID, const RecordedRequest& request) const;
    Reply duplicateTask(qint64 id);
    Reply deleteAttachment(qint64 taskID, qint64 attachmentID);
    Reply upload(qint64 taskID, const RecordedRequest& request);
    Reply createComment(qint64 taskID, const QByteArray& body);
    Reply updateComment(qint64 taskID, qint64 commentID, const QByteArray& body);
    Reply deleteComment(qint64 taskID, qint64 commentID);
    Reply login(const QByteArray& body);
    Reply refreshToken(const RecordedRequest& request);
    // A new token that this server takes, with a new refresh cookie.
    Reply issueToken();

    // A v1 list is a bare array with its page count in a header, a v2 list an envelope.
    template <class T> Reply list(const QList<T>& items) const;
    template <class T> Reply record(int status, const T& value) const;
    static Reply notFound(const QString& what);
    static Reply refused(int status, qint64 code, const QString& message);
    // What a deletion answers: a message on version 1, no content on version 2.
    Reply deleted() const;
    // A v2 object body starts with the schema of its type.
    QJsonObject withSchema(const QString& type, const QJsonObject& body) const;

    TaskRow* taskRow(qint64 id);
    Project* projectRow(qint64 id);
    bool v2() const { return m_version == 2; }

    VikunjaTestServer& m_server;
    const int m_version;
    qint64 m_nextID = 100;
    qint64 m_issued = 0;
    std::optional<Drop> m_drop;
    QStringList m_writes;
};
