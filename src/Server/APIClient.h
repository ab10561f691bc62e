#pragma once

#include "Backend/APIError.h"
#include "Backend/RankedTaskListing.h"
#include "Backend/ServerClockReading.h"
#include "Backend/TaskBackend.h"
#include "Core/CancellationToken.h"
#include "Model/ServerModels.h"
#include "Model/VikunjaModels.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class SerialExecutor;
class ServerConnection;
class StreamedBody;

// The client of one Vikunja server (API generation 1 or 2). It lives on the GUI thread; its operations are
// coroutines that interleave only where they wait for the network or for the shared token refresh. The exchanges
// themselves go through its ServerConnection; each family of routes is defined in a file of its own. Every
// asynchronous operation takes a trailing CancellationToken: when it stops, the running exchange is aborted
// and the operation fails with CancellationError.
//
// Failures: APIError for what the client detects itself (status, address, no API), TransportError when no HTTP
// answer arrived (unreachable, timed out, TLS refused), CancellationError when cancelled or invalidated, and the
// JSON decoder's DecodingError for a body that does not read.
class APIClient : public QObject,
                  public AttachmentDownloading,
                  public CommentingBackend,
                  public CompletedTasksBackend,
                  public RankedTaskListing,
                  public ServerClockReading
{
    Q_OBJECT
public:
    using TokenRotated = std::function<void(const QString& token)>;

    // `serverURL` is the base address as the session normalised it. `onTokenRotated` is told the new token after
    // every refresh, before the requests waiting on it go on.
    explicit APIClient(QUrl serverURL, TokenRotated onTokenRotated = {}, QObject* parent = nullptr);
    ~APIClient() override;

    QUrl serverURL() const;

    void setToken(std::optional<QString> token, AuthMethod method);
    std::optional<QString> currentToken() const;
    AuthMethod authMethod() const;
    std::optional<APIVersion> apiVersion() const override;
    std::optional<InstanceInfo> instanceInfo() const;
    bool isInvalidated() const;
    std::optional<std::chrono::milliseconds> serverClockOffset() const override;

    // serverURL + "api" + "v1"/"v2" + path, joined by single slashes; a trailing slash of `path` stays.
    QUrl endpointURL(APIVersion version, const QString& path) const;

    // Discovery and sign-in

    // The server's self-description and API generation: "info" on v2, then on v1. Cached once it succeeds.
    QCoro::Task<InstanceInfo> discover(CancellationToken token = {});
    // Password sign-in; an empty passcode when the user gave none. Returns the new token, which it also keeps.
    QCoro::Task<QString> login(QString username, QString password, QString totpPasscode, CancellationToken token = {});
    // False only when the server answers 401: an unreachable server does not prove the token dead.
    QCoro::Task<bool> validateToken(CancellationToken token = {});
    // Never fails; clears the token once a generation is known.
    QCoro::Task<void> logout(CancellationToken token = {});
    QCoro::Task<VikunjaUser> currentUser(CancellationToken token = {});

    // Cookies
    // The refresh cookie is what keeps a password session alive beyond the access token's few minutes, and Qt
    // keeps cookies in memory only: the owner restores them before the first request and stores them again on
    // every cookiesChanged().

    // The cookies that apply to the server's host.
    QList<QNetworkCookie> exportCookies() const;
    // Cookies for other hosts are skipped; a cookie without domain is taken as the server's.
    void restoreCookies(const QList<QNetworkCookie>& cookies);
    // Deletes the cookies whose domain, without one leading ".", is the server's host (letter case ignored).
    void clearCookies();
    // Whether the token refresh has a cookie of this server to send: without one, a password session ends when its
    // access token runs out.
    bool holdsRefreshCookie() const;

    // Later requests fail with CancellationError without being sent; exchanges already running finish.
    void invalidate() override;

    // Backend operations
    // Every network operation first awaits discover() and fails with its error.

    // Markdown on v2, HTML otherwise (also before discovery).
    TaskDescriptionFormat descriptionFormat() const override;

    QCoro::Task<QList<Project>> listProjects(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> projectID, CancellationToken token = {}) override;
    // listTasks(nullopt) with the titles' ranks in the current locale. The requests go out from this thread as
    // there; the pages are decoded, joined and ranked on the client's worker thread as they arrive.
    QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<Project> updateProject(qint64 id, ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteProject(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaLabel> createLabel(LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteLabel(qint64 id, CancellationToken token = {}) override;

    // `description` as the user wrote it: sent as Markdown to v2, escaped here into the HTML that v1 stores.
    QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                        qint64 projectID, CancellationToken token = {}) override;
    // The follow-up read (always on generation 1; after a 304 or the completion of a repeating task on 2) may be
    // refused while the change was stored: the task then comes back as sent, with what the change's reply gives.
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool descriptionChanged,
                                        CancellationToken token = {}) override;
    // Generation 2 sends a merge patch of the changed fields; generation 1, which replaces the whole row, reads the
    // task first and writes the changed fields onto it.
    QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                            CancellationToken token = {}) override;
    QCoro::Task<void> deleteTask(qint64 id, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                       CancellationToken token = {}) override;
    QCoro::Task<void> addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<void> removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                         CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 projectID, QString query,
                                                        CancellationToken token = {}) override;

    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                  CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token = {}) override;
    QCoro::Task<QByteArray> downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                   CancellationToken token = {}) override;

    QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                              CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                         CancellationToken token = {}) override;

    QCoro::Task<QList<ProjectView>> listProjectViews(qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<QList<Bucket>> listBuckets(qint64 projectID, qint64 viewID, CancellationToken token = {}) override;
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 projectID,
                                                                 CancellationToken token = {}) override;
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID, qint64 bucketID,
                                                 CancellationToken token = {}) override;
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                          CancellationToken token = {}) override;

    QCoro::Task<QList<TaskComment>> listComments(qint64 taskID, CancellationToken token = {}) override;
    // `comment` as the user wrote it: sent as Markdown to v2, escaped here into the HTML that v1 stores.
    QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> updateComment(qint64 taskID, qint64 commentID, QString comment,
                                           CancellationToken token = {}) override;
    QCoro::Task<void> deleteComment(qint64 taskID, qint64 commentID, CancellationToken token = {}) override;

    QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64> projectID, qint64 page, qint64 perPage,
                                                      CancellationToken token = {}) override;

    // The standard English reason phrase of an HTTP status (the server's own text is absent over HTTP/2).
    static QString reasonPhrase(qint64 statusCode);

    // View tasks

    // The tasks of one view of a project or saved filter, whatever the view's kind.
    QCoro::Task<QList<VikunjaTask>> listViewTasks(qint64 projectID, qint64 viewID, CancellationToken token = {});

signals:
    // A reply set or removed a cookie, or clearCookies() removed one.
    void cookiesChanged();

private:
    friend struct ServerTesting;

    // The read that follows a stored change; absent when the server refuses it.
    QCoro::Task<std::optional<VikunjaTask>> readBack(qint64 id, CancellationToken token);
    // The multipart form of an upload: one "files" part per file, then the closing delimiter.
    // Opens the files that are given by path; throws FileSystemError naming the first that can't be opened.
    static std::unique_ptr<StreamedBody> multipartBody(const QList<TaskUploadFile>& files, const QString& boundary);
    // Page requests of the star-system load in flight at once, after its first page.
    static constexpr qint64 systemPagesInFlight = 3;

    ServerConnection* const m_connection;
    // Where the full task listing is decoded and ranked. Shared with the listings running, which may outlive the
    // client; its thread ends when idle, and the JSON decoder's room on it with it.
    const std::shared_ptr<SerialExecutor> m_worker;
    // Where upload boundaries take their UUID (a fresh random one unless a test pins it).
    std::function<QUuid()> m_makeUUID;
};
