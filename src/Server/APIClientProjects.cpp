// Projects and labels.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

#include "Core/IntegerParsing.h"

using namespace APIRoutes;

namespace {

// The creator of a project owns it; generation 1 answers a creation with permission 0 whatever the right.
constexpr qint64 ownerPermission = 2;

QString projectPath(qint64 id)
{
    return QStringLiteral("projects/") + idText(id);
}

// One project as the server holds it. Generation 1 puts 0 in the body's "max_permission" and the user's right in
// the "x-max-permission" header (absent: -1).
QCoro::Task<Project> readProject(QPointer<ServerConnection> connection, QString path, bool v2, CancellationToken token)
{
    APIRequest read;
    read.method = QStringLiteral("GET");
    read.path = std::move(path);
    const HTTPResult result = co_await connection->request(std::move(read), std::move(token));
    Project project = JSONCoding::decode<Project>(result.body);
    if (!v2) {
        const std::optional<QByteArray> header = result.response.header("x-max-permission");
        const std::optional<qint64> permission =
            header ? parseInteger<qint64>(QByteArrayView(*header)) : std::optional<qint64>();
        project.maxPermission = permission.value_or(-1);
    }
    co_return project;
}

QString labelPath(qint64 id)
{
    return QStringLiteral("labels/") + idText(id);
}

ProjectWriteRequest writeRequest(const ProjectDraft& draft)
{
    return {draft.title,           draft.description, draft.identifier, draft.hexColor,
            draft.parentProjectID, draft.isArchived,  draft.isFavorite};
}

// The body of a project change. Generation 1 writes every column, so the position the project has goes along (or it
// would jump to the top of its siblings); a generation-2 merge patch may leave the description out.
struct ProjectChangeBody
{
    ProjectWriteRequest fields;
    bool includesDescription = true;
    std::optional<double> position;

    void writeJSON(JsonWriter& w) const
    {
        w.beginObject();
        w.field("title", fields.title);
        if (includesDescription)
            w.field("description", fields.description);
        w.field("identifier", fields.identifier);
        w.field("hex_color", fields.hexColor);
        w.field("parent_project_id", fields.parentProjectID);
        w.field("is_archived", fields.isArchived);
        w.field("is_favorite", fields.isFavorite);
        w.optionalField("position", position);
        w.endObject();
    }
};

// The one field of a stored label that the label record does not keep.
struct StoredLabelDescription
{
    QString description;

    static StoredLabelDescription fromJSON(const JsonValue& value) { return {value.toObject().string("description")}; }
};

// Generation 1 writes every column of a label, so its stored description goes along or the change wipes it.
struct LabelChangeBody
{
    LabelWriteRequest fields;
    std::optional<QString> description;

    void writeJSON(JsonWriter& w) const
    {
        w.beginObject();
        w.field("title", fields.title);
        w.field("hex_color", fields.hexColor);
        w.optionalField("description", description);
        w.endObject();
    }
};

QueryItems searchItem(APIVersion version)
{
    return {{version == APIVersion::v2 ? QStringLiteral("q") : QStringLiteral("s"), QString()}};
}

} // namespace

// Projects

QCoro::Task<QList<Project>> APIClient::listProjects(CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    // The user's permission on each project, and the archived projects too.
    const ServerConnection::QueryBuilder query = [](APIVersion version) {
        QueryItems items{{QStringLiteral("expand"), QStringLiteral("permissions")},
                         {QStringLiteral("is_archived"), QStringLiteral("true")}};
        items += searchItem(version);
        return items;
    };
    // Saved filters and Favorites come on every page: the first of each id is kept.
    co_return co_await m_connection->fetchAllDistinct<Project>(QStringLiteral("projects"), query, token);
}

QCoro::Task<Project> APIClient::createProject(ProjectDraft draft, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const HTTPResult result = co_await m_connection->request(
        creation(call(createMethod(v2), QStringLiteral("projects"), writeRequest(draft))), token);
    Project created = JSONCoding::decode<Project>(result.body);
    if (!v2)
        created.maxPermission = ownerPermission;
    co_return created;
}

QCoro::Task<Project> APIClient::updateProject(qint64 id, ProjectDraft draft, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const QString path = projectPath(id);
    // The client keeps no copies, so it reads what the change must not disturb.
    const Project current = co_await readProject(m_connection, path, v2, token);

    ProjectChangeBody body;
    body.fields = writeRequest(draft);
    if (!v2) {
        body.position = current.position;
        const HTTPResult result = co_await m_connection->request(call(QStringLiteral("POST"), path, body), token);
        Project updated = JSONCoding::decode<Project>(result.body);
        // Generation 1 answers 0 here whatever the user's right; the read carried the real one.
        updated.maxPermission = current.maxPermission;
        co_return updated;
    }

    // An unchanged description stays out of the patch and the format header with it: the server would otherwise
    // round-trip its HTML through Markdown and lose what it cannot express.
    body.includesDescription = draft.description != current.description;
    APIRequest patch = call(QStringLiteral("PATCH"), path, body);
    patch.contentType = mergePatchType();
    patch.sendsFormatHeader = body.includesDescription;
    const HTTPResult result = co_await m_connection->request(std::move(patch), token);
    if (result.response.statusCode == 304)
        co_return co_await m_connection->send<Project>(QStringLiteral("GET"), path, {}, token);
    Project updated = JSONCoding::decode<Project>(result.body);
    // Without the header the reply carries the stored HTML; the Markdown read before is the same text.
    if (!body.includesDescription)
        updated.description = current.description;
    co_return updated;
}

QCoro::Task<void> APIClient::deleteProject(qint64 id, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(call(QStringLiteral("DELETE"), projectPath(id)), token);
}

// Labels

QCoro::Task<QList<VikunjaLabel>> APIClient::listLabels(CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const ServerConnection::QueryBuilder query = &searchItem;
    co_return co_await m_connection->fetchAll<VikunjaLabel>(QStringLiteral("labels"), query, token);
}

QCoro::Task<VikunjaLabel> APIClient::createLabel(LabelDraft draft, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const LabelWriteRequest body{draft.title, draft.hexColor};
    const HTTPResult result =
        co_await m_connection->request(creation(call(createMethod(v2), QStringLiteral("labels"), body)), token);
    co_return JSONCoding::decode<VikunjaLabel>(result.body);
}

QCoro::Task<VikunjaLabel> APIClient::updateLabel(qint64 id, LabelDraft draft, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const QString path = labelPath(id);
    LabelChangeBody body;
    body.fields = {draft.title, draft.hexColor};
    if (!v2) {
        const StoredLabelDescription stored =
            co_await m_connection->send<StoredLabelDescription>(QStringLiteral("GET"), path, {}, token);
        body.description = stored.description;
        const HTTPResult result = co_await m_connection->request(call(QStringLiteral("POST"), path, body), token);
        co_return JSONCoding::decode<VikunjaLabel>(result.body);
    }

    APIRequest patch = call(QStringLiteral("PATCH"), path, body);
    patch.contentType = mergePatchType();
    // Nothing in the patch is rich text; with the header the server would still convert the stored description.
    patch.sendsFormatHeader = false;
    const HTTPResult result = co_await m_connection->request(std::move(patch), token);
    if (result.response.statusCode == 304)
        co_return co_await m_connection->send<VikunjaLabel>(QStringLiteral("GET"), path, {}, token);
    co_return JSONCoding::decode<VikunjaLabel>(result.body);
}

QCoro::Task<void> APIClient::deleteLabel(qint64 id, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(call(QStringLiteral("DELETE"), labelPath(id)), token);
}
