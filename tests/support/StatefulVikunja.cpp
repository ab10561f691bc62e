/*
 * Plays a Vikunja server in memory, in either of two API generations, for tests that talk to it
 * over HTTP. The constructor hangs a handler on the test server; a request then goes through
 * `handle`, which applies faults and holds, answers the sign-in routes and checks the token, and
 * on to `route`, which picks a method by verb and path. The write methods decode the body, check
 * it, change the lists and reply in the generation's shape. Rows refer to one another by id and
 * are joined when they are read, by `materialized`. New records draw their ids from one shared
 * counter.
 */
#include "StatefulVikunja.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkCookie>
#include <QUrlQuery>

#include <algorithm>

namespace {

// The account behind a signed-in client: "GET user" answers with it, and new tasks, comments,
// relations and uploads name it as their creator or author. The constructor also puts it in
// `users`, so it can be searched for and assigned.
const VikunjaUser kOwner{1, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")};

// When the accounts were made, as the server writes it.
const QString kUserStamp = QStringLiteral("2025-03-14T09:26:53+01:00");
// An unset instant, as the server writes it.
const QString kZeroStamp = QStringLiteral("0001-01-01T00:00:00Z");

// An HTTP date, as a server sends it in the "Date" header of every reply.
QByteArray httpDate(Instant at)
{
    // The C locale keeps the names of days and months English whatever the machine's language is,
    // as HTTP dates require. GMT stands in quotes in the format, so it is copied as text and
    // converts nothing.
    return QLocale::c().toString(at.toDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

// Completing a task whose stored settings repeat starts its next round: reopened, its dates moved on by the
// interval (a month in monthly mode, from now in completion-date mode), its checklist unticked.
void startNextRound(VikunjaTask& task, const VikunjaTask& stored, Instant now)
{
    // In completion-date mode the shift brings the stored due date up to now, and the interval is
    // added on top. With a due date at 1000 s, now at 5000 s and an interval of 600 s, the shift
    // is 4000 s and the new due date 5600 s, which is now plus the interval. A start date at 400 s
    // moves by the same 4600 s to 5000 s, so the gaps between dates survive. Without a stored due
    // date the shift is zero.
    const qint64 shift = stored.repeatMode == 2 && stored.dueDate ? now.msecs() - stored.dueDate->msecs() : 0;
    const auto moved = [&](std::optional<Instant> date) -> std::optional<Instant> {
        if (!date)
            return date;
        // Monthly mode goes by the calendar and ignores the interval. Qt cuts the day to the
        // length of the month, so 31 January becomes the last day of February.
        if (stored.repeatMode == 1)
            return Instant::fromDateTime(date->toDateTime().addMonths(1));
        // The interval is in seconds and instants count in milliseconds: a daily task with 86400
        // moves by 86,400,000 ms.
        return Instant::fromMSecs(date->msecs() + shift + stored.repeatAfter * 1000);
    };
    // The dates moved are those the task holds after the request was applied, while mode and
    // interval come from the stored row. A due date sent along with the completion is thus moved
    // on as well.
    task.dueDate = moved(task.dueDate);
    task.startDate = moved(task.startDate);
    task.endDate = moved(task.endDate);
    // `moved` comes back empty only for an empty input, so the dereference relies on the reminder
    // having an instant.
    for (TaskReminder& reminder : task.reminders)
        reminder.reminder = *moved(reminder.reminder);
    // Undoes the completion that the request has just applied, so the row and the reply made from
    // it show an open task.
    task.done = false;
    task.doneAt.reset();
    // Checklists come in two notations, Markdown boxes and HTML attributes, and both are cleared.
    // The match is case-sensitive: "[x]" is unticked, "[X]" stays.
    task.description = task.description.toString()
                           .replace(QLatin1String("[x]"), QLatin1String("[ ]"))
                           .replace(QLatin1String("data-checked=\"true\""), QLatin1String("data-checked=\"false\""));
}

// Request bodies

// A project or label write; a key that is not there changes nothing (a merge patch may leave one out).
struct ProjectBody
{
    // An empty optional means "leave this alone", which is how one struct serves creation, where
    // the defaults remain, and partial updates, where the stored values remain.
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> identifier;
    std::optional<QString> hexColor;
    std::optional<qint64> parentProjectID;
    std::optional<bool> isArchived;
    std::optional<bool> isFavorite;
    std::optional<double> position;

    // Runs under `decoded`, which turns a DecodingError raised while reading into "no body", and
    // the write methods answer that with status 400.
    static ProjectBody fromJSON(const JsonValue& value)
    {
        const JsonObject o = value.toObject();
        ProjectBody body;
        body.title = o.optionalString("title");
        body.description = o.optionalString("description");
        body.identifier = o.optionalString("identifier");
        body.hexColor = o.optionalString("hex_color");
        body.parentProjectID = o.optionalInt64("parent_project_id");
        if (const auto v = o.nonNull("is_archived"))
            body.isArchived = v->toBool();
        if (const auto v = o.nonNull("is_favorite"))
            body.isFavorite = v->toBool();
        if (const auto v = o.nonNull("position"))
            body.position = v->toDouble();
        return body;
    }

    // Writes to the project it is given without checking the parent. Callers have to see to that:
    // `createProject` applies the body to a local record and checks before storing it, while
    // `updateProject` checks first, because it applies the body to the stored row itself.
    void applyTo(Project& project) const
    {
        project.title = title.value_or(project.title);
        project.description = description.value_or(project.description);
        project.identifier = identifier.value_or(project.identifier);
        project.hexColor = hexColor.value_or(project.hexColor);
        project.parentProjectID = parentProjectID.value_or(project.parentProjectID);
        project.isArchived = isArchived.value_or(project.isArchived);
        project.isFavorite = isFavorite.value_or(project.isFavorite);
        project.position = position.value_or(project.position);
    }
};

// The fields a create, update or merge patch carries; a key that is not there changes nothing.
struct TaskChanges
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<bool> done;
    // Two layers, because a date can be absent from the body, cleared or set. The outer optional
    // says whether the key was sent, the inner one whether it carried a date: no key leaves the
    // task's date as it is, null clears it, a timestamp replaces it.
    std::optional<std::optional<Instant>> dueDate;
    std::optional<std::optional<Instant>> startDate;
    std::optional<std::optional<Instant>> endDate;
    std::optional<QList<TaskReminder>> reminders;
    std::optional<qint64> repeatAfter;
    std::optional<qint64> repeatMode;
    std::optional<QString> hexColor;
    // Read here but not used by `applyTo`. `updateTask` takes it from here so that it can check
    // the target project before the task moves, and `createTask` takes the project from the path.
    std::optional<qint64> projectID;
    std::optional<qint64> priority;
    std::optional<double> percentDone;
    std::optional<bool> isFavorite;
    std::optional<qint64> coverImageAttachmentID;
    std::optional<qint64> bucketID;

    static void readDate(const JsonObject& o, std::string_view key, std::optional<std::optional<Instant>>& into)
    {
        const std::optional<JsonValue> value = o.value(key);
        if (!value)
            return;
        // `emplace` fills the outer optional even when the inner one is empty. That keeps a null
        // date apart from a missing key: the first clears the stored date, the second returned
        // above without touching `into`.
        into.emplace(value->isNull() ? std::optional<Instant>() : VikunjaTask::applyDateCutoff(value->toInstant()));
    }

    // A key given as null is there with the empty value: a merge patch removes it, and the stored record takes the
    // zero value.
    template <class T> static void read(const JsonObject& o, std::string_view key, std::optional<T>& into)
    {
        // With "done": null the result is false, and with "title": null it is empty text, both
        // marked as present. A missing key leaves `into` empty, so `applyTo` passes over the
        // field.
        if (const std::optional<JsonValue> value = o.value(key))
            into = value->isNull() ? T() : JsonReader<T>::read(*value);
    }

    // Labels and assignees are not among the keys, because they are replaced through bulk routes
    // of their own. Sending them in a task body changes nothing.
    static TaskChanges fromJSON(const JsonValue& value)
    {
        const JsonObject o = value.toObject();
        TaskChanges c;
        read(o, "title", c.title);
        read(o, "description", c.description);
        read(o, "done", c.done);
        readDate(o, "due_date", c.dueDate);
        readDate(o, "start_date", c.startDate);
        readDate(o, "end_date", c.endDate);
        read(o, "reminders", c.reminders);
        read(o, "repeat_after", c.repeatAfter);
        read(o, "repeat_mode", c.repeatMode);
        read(o, "hex_color", c.hexColor);
        read(o, "project_id", c.projectID);
        read(o, "priority", c.priority);
        read(o, "percent_done", c.percentDone);
        read(o, "is_favorite", c.isFavorite);
        read(o, "cover_image_attachment_id", c.coverImageAttachmentID);
        read(o, "bucket_id", c.bucketID);
        return c;
    }

    // Applies what was sent, field by field, and leaves project, index and the `updated` stamp to
    // the caller. `now` is used for one thing, the completion time.
    void applyTo(VikunjaTask& task, Instant now) const
    {
        if (title)
            task.title = *title;
        if (description)
            task.description = *description;
        // Only a real change counts. Sending done as true for a task that is already done keeps
        // its first completion time, and reopening a task clears it.
        if (done && *done != task.done) {
            task.done = *done;
            task.doneAt = task.done ? std::optional<Instant>(now) : std::nullopt;
        }
        // Tests the outer layer and assigns the inner one, so a key sent as null ends up clearing
        // the date.
        if (dueDate)
            task.dueDate = *dueDate;
        if (startDate)
            task.startDate = *startDate;
        if (endDate)
            task.endDate = *endDate;
        if (reminders)
            task.reminders = *reminders;
        if (repeatAfter)
            task.repeatAfter = *repeatAfter;
        if (repeatMode)
            task.repeatMode = *repeatMode;
        if (hexColor)
            task.hexColor = *hexColor;
        if (priority)
            task.priority = *priority;
        if (percentDone)
            task.percentDone = *percentDone;
        if (isFavorite)
            task.isFavorite = *isFavorite;
        if (coverImageAttachmentID)
            task.coverImageAttachmentID = *coverImageAttachmentID;
        // Sets the number on the task alone. The buckets that hold a task are kept in
        // `taskBuckets`, which this leaves untouched; `moveToBucket` is what changes them.
        if (bucketID)
            task.bucketID = *bucketID;
    }
};

// The kind is kept as text here, so that `addRelation` can answer an unknown kind with its own
// error code instead of the general "Invalid Data".
struct RelationBody
{
    qint64 otherTaskID = 0;
    QString kind;

    static RelationBody fromJSON(const JsonValue& value)
    {
        const JsonObject o = value.toObject();
        return RelationBody{o.int64("other_task_id"), o.string("relation_kind")};
    }
};

struct CommentBody
{
    QString comment;

    static CommentBody fromJSON(const JsonValue& value) { return CommentBody{value.toObject().string("comment")}; }
};

// One file of a multipart form.
struct FormFile
{
    QString name;
    QString mimeType;
    QByteArray data;
};

QString unescapedFileName(const QByteArray& quoted)
{
    QByteArray name;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted.at(i) == '\\' && i + 1 < quoted.size())
            ++i;
        name.append(quoted.at(i));
    }
    return QString::fromUtf8(name);
}

// The parts of a "multipart/form-data" body; an unreadable body gives none.
QList<FormFile> formFiles(const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return {};
    // Everything after "boundary=", which is 9 characters long, is taken as the boundary, so it
    // has to be the last parameter of the header. Quotes around it are optional and removed next.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;

    QList<FormFile> files;
    // Starts at the first delimiter, so text in front of it is passed over. At the top of the loop
    // `position` points at a delimiter.
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        // After a delimiter, "--" marks the end of the form and a line break opens a part.
        // Anything else ends the reading, with the parts found so far as the result.
        if (body.mid(position, 2) == "--" || body.mid(position, 2) != "\r\n")
            break;
        position += 2;
        // The line break before the next delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the file's bytes. If no further delimiter follows, the part is
        // unfinished and is dropped.
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            break;
        const QByteArray part = body.mid(position, next - position);
        // Skips the two characters of the line break and lands on the next delimiter, as the loop
        // expects. It is set before the part is examined, so the `continue` below moves on instead
        // of reading the same part again.
        position = next + 2;

        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            continue;
        FormFile file;
        // The file starts after the blank line, whose four characters are stepped over. The bytes
        // are kept as they are, so binary content survives.
        file.data = part.mid(headerEnd + 4);
        // Splitting at line feeds leaves a carriage return on the lines, which `trimmed` takes
        // off. Header names are compared in lower case, while values are cut from the original
        // text: 13 is the length of "content-type:".
        for (const QByteArray& line : part.left(headerEnd).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-type:")) {
                file.mimeType = QString::fromUtf8(trimmed.mid(13).trimmed());
            } else if (trimmed.toLower().startsWith("content-disposition:")) {
                const qsizetype nameAt = trimmed.indexOf("filename=\"");
                // A part without a file name is still returned, with an empty name, so a plain
                // form field counts as a file here. When there is a name, it must be the last
                // quoted value on the line, because everything up to the last quote is taken.
                if (nameAt >= 0) {
                    // The name runs to the last quote: a quote inside it is escaped.
                    const QByteArray rest = trimmed.mid(nameAt + 10);
                    file.name = unescapedFileName(rest.left(rest.lastIndexOf('"')));
                }
            }
        }
        files.append(file);
    }
    return files;
}

// The gateway for most request bodies: callers decode before they change anything, so an
// unreadable body leaves the lists as they were. Exceptions other than DecodingError pass through.
template <class T> std::optional<T> decoded(const QByteArray& body)
{
    try {
        return JSONCoding::decode<T>(body);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// A user as the server writes one: its stamps, no e-mail address unless it is set.
QJsonObject userJSON(const VikunjaUser& user, const QString& stamp)
{
    return QJsonObject{{QStringLiteral("id"), user.id},
                       {QStringLiteral("name"), user.name},
                       {QStringLiteral("username"), user.username},
                       {QStringLiteral("created"), stamp},
                       {QStringLiteral("updated"), stamp}};
}

// The server writes an empty list as null, and keys the client does not read.
QJsonValue serverShaped(const QJsonValue& value)
{
    // Works from the inside out by calling itself, so empty lists become null at any depth:
    // {"labels":[],"file":{"tags":[1]}} turns into {"labels":null,"file":{"tags":[1]}}. Empty
    // objects stay objects.
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        if (items.isEmpty())
            return QJsonValue::Null;
        QJsonArray shaped;
        for (const QJsonValue& item : items)
            shaped.append(serverShaped(item));
        return shaped;
    }
    if (!value.isObject())
        return value;
    QJsonObject shaped;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        shaped.insert(it.key(), serverShaped(it.value()));
    return shaped;
}

// Encodes the task, reads it back as plain JSON, and reshapes that, because keys can be added to a
// JSON object but not to the typed record. `duplicateTask` uses it; the other task replies are
// written from the record as it stands.
QJsonObject taskJSON(const VikunjaTask& task)
{
    QJsonObject shaped = serverShaped(QJsonDocument::fromJson(JSONCoding::encode(task)).object()).toObject();
    shaped.insert(QLatin1String("reactions"), QJsonValue::Null);
    shaped.insert(QLatin1String("position"), 0);
    return shaped;
}

// The common answer to a body that cannot be read or lacks a required text, the same in both
// generations.
Reply badRequest()
{
    return Reply::json(400, QByteArrayLiteral("{\"code\":2002,\"message\":\"Invalid Data\"}"));
}

} // namespace

// Set-up

StatefulVikunja::StatefulVikunja(VikunjaTestServer& server, int apiVersion)
    : m_server(server)
    , m_version(apiVersion)
{
    // The list must hold the owner before the first request, since assigning and searching look
    // users up there. The handler comes last, when the rest is set up.
    users.append(kOwner);
    m_server.setApiVersion(apiVersion);
    // The handler keeps `this`, so the object must stay where it is while it is installed, and the
    // destructor takes it off again.
    m_server.setHandler([this](const RecordedRequest& request) {
        std::optional<Reply> reply = handle(request);
        // Without a reply the test server answers by itself and no date is added. Otherwise the
        // header uses the same shifted clock as the records' stamps, so a client that compares the
        // two sees one consistent server time.
        if (reply)
            reply->headers.append({"Date", httpDate(serverNow())});
        return reply;
    });
}

Instant StatefulVikunja::serverNow() const
{
    // The offset is counted in milliseconds and may be negative: with -3,600,000 the server runs
    // an hour behind the machine. Creation, update and completion stamps all come from here.
    return Instant::fromMSecs(QDateTime::currentMSecsSinceEpoch() + clockOffset.count());
}

StatefulVikunja::~StatefulVikunja()
{
    // An empty handler replaces the one that points at this object, so later requests cannot reach
    // it. The test server must therefore still exist at this point.
    m_server.setHandler({});
}

void StatefulVikunja::dropNext(const QString& method, const QRegularExpression& path)
{
    // There is one slot: a second call before a match replaces the first. The pattern is tried on
    // the path below the API root, such as "tasks/10", and may match anywhere in it unless it is
    // anchored.
    m_drop = Drop{method, path};
}

// Lookups

const Project* StatefulVikunja::project(qint64 id) const
{
    // The pointer leads into the list itself, so it holds only until the list gains or loses a
    // row. Null means there is no such id.
    const auto it = std::find_if(projects.cbegin(), projects.cend(), [id](const Project& p) { return p.id == id; });
    return it == projects.cend() ? nullptr : &*it;
}

const StatefulVikunja::TaskRow* StatefulVikunja::task(qint64 id) const
{
    // As with projects, the pointer is good for the current step and not across an append or a
    // removal.
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [id](const TaskRow& t) { return t.task.id == id; });
    return it == tasks.cend() ? nullptr : &*it;
}

// Titles need not be unique: the first match in stored order wins, and case matters.
const Project* StatefulVikunja::projectTitled(const QString& title) const
{
    const auto it =
        std::find_if(projects.cbegin(), projects.cend(), [&](const Project& p) { return p.title == title; });
    return it == projects.cend() ? nullptr : &*it;
}

// Gives the stored row, so the labels, attachments and relations that are joined on reading are
// not filled in.
const StatefulVikunja::TaskRow* StatefulVikunja::taskTitled(const QString& title) const
{
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskRow& t) { return t.task.title == title; });
    return it == tasks.cend() ? nullptr : &*it;
}

StatefulVikunja::TaskRow* StatefulVikunja::taskRow(qint64 id)
{
    // Reuses the const lookup and takes the const off the result, so there is one search to
    // maintain. The write methods use it to change a row in place; null still means "not found".
    return const_cast<TaskRow*>(std::as_const(*this).task(id));
}

Project* StatefulVikunja::projectRow(qint64 id)
{
    return const_cast<Project*>(std::as_const(*this).project(id));
}

// Builds the task as a client reads it. The row keeps only label ids, and attachments and
// relations live in lists of their own, so this fills them into a copy and leaves the row alone.
// The result is a snapshot: call it after the changes that the reply should show.
VikunjaTask StatefulVikunja::materialized(const TaskRow& row) const
{
    VikunjaTask task = row.task;
    const Project* owner = project(task.projectID);
    // Composed at each read from the project as it is now, so a changed project identifier shows
    // on its tasks at once. Index 3 gives "WORK-3" in a project identified as WORK and "#3" in one
    // without an identifier.
    task.identifier = owner && !owner->identifier.isEmpty() ? owner->identifier + u'-' + QString::number(task.index)
                                                            : u'#' + QString::number(task.index);
    // The outer loop runs over the row's ids, so the labels appear in the order in which they were
    // assigned. An id with no label behind it is left out.
    for (const qint64 labelID : row.labelIDs) {
        for (const VikunjaLabel& label : labels) {
            if (label.id == labelID)
                task.labels.append(label);
        }
    }
    for (const TaskAttachment& attachment : attachments) {
        if (attachment.taskID == task.id)
            task.attachments.append(attachment);
    }
    // Looks only at rows that start from this task; the opposite direction has a row of its own.
    for (const TaskRelation& relation : relations) {
        if (relation.taskID != task.id)
            continue;
        // The related task is added as its bare row and not joined in turn. Relations are stored
        // in both directions, so joining here would go back and forth between two tasks without
        // end. A relation whose other task is gone is skipped.
        if (const TaskRow* other = this->task(relation.otherTaskID))
            task.relatedTasks[TaskRelationKindWire::rawValue(relation.relationKind)].append(other->task);
    }
    return task;
}

// Answers

template <class T> Reply StatefulVikunja::list(const QList<T>& items) const
{
    // Generation 1 sends a bare array and puts the page count in a header; generation 2 wraps the
    // array in an object that carries the counts.
    if (!v2())
        return Reply::json(200, JSONCoding::encode(items)).withHeader("x-pagination-total-pages", "1");
    // All items go out as a single page, even when there are more than the 50 named in `per_page`.
    // Paging by request is done in `doneTasks`.
    JsonWriter writer;
    writer.beginObject();
    writer.field("items", items);
    writer.field("total", qint64(items.size()));
    writer.field("page", qint64(1));
    writer.field("per_page", qint64(50));
    writer.field("total_pages", qint64(1));
    writer.endObject();
    return Reply::json(200, writer.take());
}

template <class T> Reply StatefulVikunja::record(int status, const T& value) const
{
    return Reply::json(status, JSONCoding::encode(value));
}

Reply StatefulVikunja::notFound(const QString& what)
{
    // The server's own codes: the session reads 4002 as "already gone".
    static const QHash<QString, qint64> codes{
        {QStringLiteral("task"), 4002},  {QStringLiteral("project"), 3001},    {QStringLiteral("parent project"), 3001},
        {QStringLiteral("label"), 6001}, {QStringLiteral("attachment"), 4011}, {QStringLiteral("comment"), 4015},
    };
    // `what` must be one of the names in the table, since the assertion fails for others in debug
    // builds. A new kind of record needs a code there first.
    const qint64 code = codes.value(what, 0);
    Q_ASSERT(code != 0);
    // Turns the lookup name into the wording of the message: "comment" becomes "The task comment
    // does not exist.", and a missing parent is reported simply as a project.
    const QString thing = what == QLatin1String("parent project") ? QStringLiteral("project")
                          : what == QLatin1String("attachment")   ? QStringLiteral("task attachment")
                          : what == QLatin1String("comment")      ? QStringLiteral("task comment")
                                                                  : what;
    return refused(404, code, QStringLiteral("The %1 does not exist.").arg(thing));
}

// The error shape is the same for both generations. Code 0 is used by the two gateway-like faults,
// which have no code of the server's own.
Reply StatefulVikunja::refused(int status, qint64 code, const QString& message)
{
    JsonWriter writer;
    writer.beginObject();
    writer.field("code", code);
    writer.field("message", message);
    writer.endObject();
    return Reply::json(status, writer.take());
}

// Generation 2 confirms a deletion with status 204 and no body, generation 1 with 200 and a
// message, so a client must not expect JSON from both.
Reply StatefulVikunja::deleted() const
{
    return v2() ? Reply::empty(204) : Reply::json(200, QByteArrayLiteral("{\"message\":\"Successfully deleted.\"}"));
}

QJsonObject StatefulVikunja::withSchema(const QString& type, const QJsonObject& body) const
{
    // Generation 1 has no such key, so the body passes through unchanged and callers can wrap
    // their replies without asking for the version.
    if (!v2())
        return body;
    QJsonObject schema = body;
    schema.insert(QLatin1String("$schema"),
                  QStringLiteral("https://tasks.example.org/api/v2/schemas/%1.json").arg(type));
    return schema;
}

// Routing

std::optional<Reply> StatefulVikunja::handle(const RecordedRequest& received)
{
    // A copy, because the sub-path is cut from it below and the methods further on expect paths
    // that start at the API root.
    RecordedRequest request = received;
    // With a sub-path of "/kovra", the request "/kovra/api/v2/projects" goes on as
    // "/api/v2/projects". A request outside the sub-path gets a 404 before faults or holds are
    // looked at.
    if (!basePath.isEmpty()) {
        if (!request.path.startsWith(basePath + u'/'))
            return Reply::fromFixture(404, QStringLiteral("error-route-404.json"));
        request.path = request.path.mid(basePath.size());
    }
    const QString root = QStringLiteral("/api/v%1/").arg(m_version);
    const QString method = QString::fromLatin1(request.method);
    const bool info = request.path.endsWith(QLatin1String("/info"));
    // Both generations serve the token routes under the first one's root.
    const bool tokenRoute = request.path == QLatin1String("/api/v1/token/test") ||
                            request.path == QLatin1String("/api/v1/user/token/refresh");
    // The part that faults, holds, forbidden routes and the record of writes are matched against.
    // "/api/v1/" has 8 characters, so the refresh route becomes "user/token/refresh" in both
    // generations. A path under neither root is cut all the same and refused further down.
    const QString below = info         ? QStringLiteral("info")
                          : tokenRoute ? request.path.mid(8)
                                       : request.path.mid(root.size());
    // Asked once per request, before anything changes. An empty result lets the request go its
    // normal way.
    const std::optional<Fault> asked = faults ? faults(method, below) : std::nullopt;
    // This fault lets the request run and cuts the connection afterwards. It takes effect on the
    // last line, so it concerns what `route` answers and not the sign-in replies that return
    // earlier.
    const bool cutAfterApply = asked && *asked == Fault::dropAfterApply;
    const auto cutOff = [](Reply reply) { return reply.stalled(Reply::Stall::Disconnect); };
    if (asked) {
        switch (*asked) {
        case Fault::unreachable:
            return refused(502, 0, QStringLiteral("Bad Gateway"));
        case Fault::serverError:
            return refused(500, 0, QStringLiteral("Internal Server Error"));
        case Fault::dropBeforeApply:
            // The connection is cut with nothing done, so the client sees the same break as with
            // `dropAfterApply` while the data here is unchanged.
            return cutOff(Reply::empty(200));
        case Fault::expiredToken:
            // Forgets every token issued so far, not just the one presented. While tokens are
            // checked, later requests with an old one fail too, until a log-in or a refresh issues
            // a new one.
            acceptedTokens.clear();
            return Reply::fromFixture(401, QStringLiteral("error-token-401.json"));
        case Fault::dropAfterApply:
            break;
        }
    }

    // Any route can be held, the discovery and the log-in included.
    if (m_drop && m_drop->method == method && m_drop->path.match(below).hasMatch()) {
        // Cleared before replying, so the hold works once and a retry of the same request gets
        // through. Nothing is applied for the held request.
        m_drop.reset();
        return Reply::empty(200).stalled(Reply::Stall::Silent);
    }

    if (info && basePath.isEmpty())
        return std::nullopt; // the test server's own answers, of this generation
    if (info) {
        // The test server's own answers, for the paths below the sub-path.
        if (request.method != "GET" || (request.path == QLatin1String("/api/v2/info") && !v2()))
            return Reply::fromFixture(404, QStringLiteral("error-route-404.json"));
        Reply reply = Reply::fromFixture(200, QStringLiteral("info-v2.5.json"));
        // The fixture describes version 2.5.0, and the text is swapped for generation 1. The
        // replacement needs the exact bytes: if the fixture is written differently, nothing is
        // replaced and generation 1 reports the newer version.
        if (!v2())
            reply.body.replace("\"version\":\"v2.5.0\"", "\"version\":\"v0.24.6\"");
        return reply;
    }
    if (!request.path.startsWith(root) && !tokenRoute)
        return Reply::fromFixture(404, QStringLiteral("error-route-404.json"));

    // Logging in and refreshing come before the token check, because a client uses them when it
    // has no valid token yet.
    if (below == QLatin1String("login") && method == QLatin1String("POST"))
        return login(request.body);
    if (below == QLatin1String("user/token/refresh") && method == QLatin1String("POST"))
        return refreshToken(request);
    const QByteArray authorization = request.header("Authorization");
    // A missing header or another scheme gives empty text. "Bearer " is 7 characters long.
    const QString bearer = authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
    // Two reasons for the same refusal: a token that was not issued, looked at only while
    // `checksTokens` is on, and a route listed as forbidden, such as "GET projects", which is
    // refused whatever the token.
    if ((checksTokens && !acceptedTokens.contains(bearer)) || forbiddenRoutes.contains(method + u' ' + below))
        return Reply::fromFixture(401, QStringLiteral("error-token-401.json"));
    if (below == QLatin1String("token/test") && method == QLatin1String("GET"))
        return Reply::json(200, QByteArrayLiteral("{\"message\":\"ok\"}"));
    if (below == QLatin1String("user") && method == QLatin1String("GET"))
        return record(200, kOwner);
    // Logging out is acknowledged and nothing more: accepted tokens and the refresh cookie stay as
    // they are.
    if ((below == QLatin1String("logout") || below == QLatin1String("user/logout")) && method == QLatin1String("POST"))
        return Reply::json(200, QByteArrayLiteral("{\"message\":\"ok\"}"));

    Reply reply = route(method, below.split(u'/'), request);
    // Keeps the successful writes in order, as in "PATCH tasks/10". Refused ones are left out. A
    // write whose reply is about to be cut is included, since the data has already changed by
    // then.
    if (method != QLatin1String("GET") && reply.status < 300)
        m_writes.append(method + u' ' + below);
    return cutAfterApply ? cutOff(reply) : reply;
}

Reply StatefulVikunja::route(const QString& method, const QStringList& path, const RecordedRequest& request)
{
    // The generations swap verbs: creating is POST in the second and PUT in the first, and
    // changing is PATCH against POST. The routes below compare with these names, so a verb from
    // the wrong generation falls through to the 404 at the end.
    const QString create = v2() ? QStringLiteral("POST") : QStringLiteral("PUT");
    const QString change = v2() ? QStringLiteral("PATCH") : QStringLiteral("POST");
    const QString replaceList = v2() ? QStringLiteral("PUT") : QStringLiteral("POST");
    const bool get = method == QLatin1String("GET");
    bool numeric = false;
    // For a second segment that is not a number `numeric` becomes false and the id 0. Routes that
    // use the id therefore test `numeric` first.
    const qint64 id = path.size() > 1 ? path.at(1).toLongLong(&numeric) : 0;
    const QString head = path.value(0);
    const QByteArray& body = request.body;

    if (head == QLatin1String("projects")) {
        if (path.size() == 1 && get)
            return list(projects);
        if (path.size() == 1 && method == create)
            return createProject(body);
        if (path.size() == 2 && numeric && method == change)
            return updateProject(id, body);
        if (path.size() == 2 && numeric && get) {
            if (!project(id))
                return notFound(QStringLiteral("project"));
            // Generation 2 carries the right in the body, so the stored project can be sent as it
            // is.
            if (v2())
                return record(200, *project(id));
            // Generation 1 carries the user's right in a header and 0 in the body.
            Project read = *project(id);
            read.maxPermission = 0;
            return record(200, read).withHeader("x-max-permission", QByteArray::number(project(id)->maxPermission));
        }
        if (path.size() == 3 && numeric && path.at(2) == QLatin1String("tasks") && method == create)
            return createTask(id, body);
        // The users to assign: "projectusers" on version 1, "users/search" on version 2.
        const bool userSearch = v2() ? path.mid(2) == QStringList{QStringLiteral("users"), QStringLiteral("search")}
                                     : path.mid(2) == QStringList{QStringLiteral("projectusers")};
        if (numeric && userSearch && get)
            return searchUsers(id, request);
        if (path.size() == 3 && numeric && path.at(2) == QLatin1String("tasks") && get)
            return projectTasks(id, request);
        // An unknown project is a 404, while a known one without views gives an empty list.
        if (path.size() == 3 && numeric && path.at(2) == QLatin1String("views") && get) {
            if (!project(id))
                return notFound(QStringLiteral("project"));
            QList<ProjectView> own;
            std::copy_if(views.cbegin(), views.cend(), std::back_inserter(own),
                         [id](const ProjectView& view) { return view.projectID == id; });
            return list(own);
        }
        // The longest path here is "projects/1/views/4/buckets/9/tasks": seven segments, with the
        // project at position 1, the view at 3 and the bucket at 5. Five segments list a view's
        // buckets, seven move a task.
        const bool viewBuckets = path.size() >= 5 && numeric && path.at(2) == QLatin1String("views") &&
                                 path.at(4) == QLatin1String("buckets");
        if (viewBuckets && path.size() == 5 && get) {
            const qint64 viewID = path.at(3).toLongLong();
            QList<Bucket> own;
            std::copy_if(buckets.cbegin(), buckets.cend(), std::back_inserter(own),
                         [viewID](const Bucket& bucket) { return bucket.projectViewID == viewID; });
            return list(own);
        }
        // Moving a task to a bucket: POST on version 1, PUT on version 2.
        if (viewBuckets && path.size() == 7 && path.at(6) == QLatin1String("tasks") &&
            method == (v2() ? QLatin1String("PUT") : QLatin1String("POST")))
            return moveToBucket(id, path.at(3).toLongLong(), path.at(5).toLongLong(), body);
    } else if (head == QLatin1String("labels")) {
        if (path.size() == 1 && get)
            return list(labels);
        if (path.size() == 1 && method == create)
            return createLabel(body);
        // Generation 2 takes a merge patch and a whole replacement alike.
        if (path.size() == 2 && numeric && (method == change || (v2() && method == QLatin1String("PUT"))))
            return updateLabel(id, body);
        if (path.size() == 2 && numeric && get) {
            const auto it =
                std::find_if(labels.cbegin(), labels.cend(), [id](const VikunjaLabel& l) { return l.id == id; });
            return it != labels.cend() ? record(200, *it) : notFound(QStringLiteral("label"));
        }
    } else if (head == QLatin1String("tasks") && path.size() == 1 && get) {
        // The completed tasks are a separate, paged result, so the filter is looked at before the
        // open ones are gathered.
        if (const QUrlQuery query(QString::fromUtf8(request.query)); asksForDone(query))
            return doneTasks(std::nullopt, query);
        // Without the filter, completed tasks are left out: a task that vanishes from this list
        // may be done and not deleted.
        QList<VikunjaTask> open;
        for (const TaskRow& row : std::as_const(tasks)) {
            if (!row.task.done)
                open.append(materialized(row));
        }
        return list(open);
    } else if (head == QLatin1String("tasks") && numeric) {
        // What follows the task's id, joined again, so "tasks/10/labels/bulk" is compared as
        // "labels/bulk". Routes with an id of their own at the end go by the number of segments
        // instead.
        const QString tail = path.mid(2).join(u'/');
        if (tail.isEmpty() && get) {
            const TaskRow* row = task(id);
            return row ? record(200, materialized(*row)) : notFound(QStringLiteral("task"));
        }
        if (tail.isEmpty() && method == change)
            return updateTask(id, body);
        if (tail.isEmpty() && method == QLatin1String("DELETE"))
            return deleteTask(id);
        if (tail == QLatin1String("labels/bulk") && method == replaceList)
            return replaceLabels(id, body);
        if (tail == QLatin1String("assignees/bulk") && method == replaceList)
            return replaceAssignees(id, body);
        if (tail == QLatin1String("relations") && method == create)
            return addRelation(id, body);
        // In "tasks/10/relations/subtask/12" the kind stands at position 3 and the other task at
        // 4. Both are in the path, as a deletion has no body here.
        if (path.size() == 5 && path.at(2) == QLatin1String("relations") && method == QLatin1String("DELETE"))
            return deleteRelation(id, path.at(3), path.at(4).toLongLong());
        if (tail == QLatin1String("duplicate") && method == create)
            return duplicateTask(id);
        if (path.size() == 4 && path.at(2) == QLatin1String("attachments") && method == QLatin1String("DELETE"))
            return deleteAttachment(id, path.at(3).toLongLong());
        if (tail == QLatin1String("attachments") && method == create)
            return upload(id, request);
        if (tail == QLatin1String("attachments") && get) {
            if (!task(id))
                return notFound(QStringLiteral("task"));
            // Goes through `materialized`, so the list is the same as the one inside the task.
            return list(materialized(*task(id)).attachments.list());
        }
        if (path.size() == 4 && path.at(2) == QLatin1String("attachments") && get) {
            const qint64 attachmentID = path.at(3).toLongLong();
            for (const TaskAttachment& attachment : std::as_const(attachments)) {
                // Both ids have to match, so an attachment cannot be fetched through another task.
                // The reply is the raw file with the type it was uploaded with, not JSON.
                if (attachment.id == attachmentID && attachment.taskID == id) {
                    Reply download;
                    download.body = files.value(attachmentID);
                    return download.withHeader("Content-Type", attachment.file.mimeType.toUtf8());
                }
            }
            return notFound(QStringLiteral("attachment"));
        }
        if (tail == QLatin1String("comments") && method == create)
            return createComment(id, body);
        if (path.size() == 4 && path.at(2) == QLatin1String("comments")) {
            // A comment is replaced whole: POST on version 1, PUT on version 2.
            const qint64 commentID = path.at(3).toLongLong();
            if (method == (v2() ? QLatin1String("PUT") : QLatin1String("POST")))
                return updateComment(id, commentID, body);
            if (method == QLatin1String("DELETE"))
                return deleteComment(id, commentID);
        }
        if (tail == QLatin1String("comments") && get) {
            QList<TaskComment> result;
            for (const TaskComment& comment : std::as_const(comments)) {
                if (comment.taskID == id)
                    result.append(comment);
            }
            return list(result);
        }
    }
    // Unknown paths end here, and so do known paths with a verb that has no branch.
    return Reply::fromFixture(404, QStringLiteral("error-route-404.json"));
}

// Writes

Reply StatefulVikunja::createProject(const QByteArray& body)
{
    const std::optional<ProjectBody> parsed = decoded<ProjectBody>(body);
    // A missing title and an empty one are refused alike; after this check the title is known to
    // be there.
    if (!parsed || parsed->title.value_or(QString()).isEmpty())
        return badRequest();
    Project created;
    parsed->applyTo(created);
    // 0 stands for "no parent". The project is still a local record, so a refusal here stores
    // nothing and uses up no id.
    if (created.parentProjectID != 0 && !project(created.parentProjectID))
        return notFound(QStringLiteral("parent project"));
    // The counter is shared with tasks, labels, comments and files, so two records created here do
    // not get the same id even when they are of different kinds.
    created.id = m_nextID++;
    created.maxPermission = 2;
    // Follows the id and overrides any position in the body, so a newer project sorts behind those
    // created earlier. Id 5 gives 327680, and the wide gaps leave room to place others in between.
    created.position = double(created.id) * 65536;
    projects.append(created);
    return record(201, created);
}

Reply StatefulVikunja::updateProject(qint64 id, const QByteArray& body)
{
    Project* stored = projectRow(id);
    if (!stored)
        return notFound(QStringLiteral("project"));
    const std::optional<ProjectBody> parsed = decoded<ProjectBody>(body);
    if (!parsed)
        return badRequest();
    // Checked before applying, because the next step writes into the stored row and a refused
    // request must leave it untouched.
    if (parsed->parentProjectID && *parsed->parentProjectID != 0 && !project(*parsed->parentProjectID))
        return notFound(QStringLiteral("parent project"));
    parsed->applyTo(*stored);
    return record(200, *stored);
}

Reply StatefulVikunja::createLabel(const QByteArray& body)
{
    const std::optional<ProjectBody> parsed = decoded<ProjectBody>(body); // title and hex_color
    if (!parsed || parsed->title.value_or(QString()).isEmpty())
        return badRequest();
    const VikunjaLabel created{m_nextID++, *parsed->title, parsed->hexColor.value_or(QString())};
    labels.append(created);
    return record(201, created);
}

Reply StatefulVikunja::updateLabel(qint64 id, const QByteArray& body)
{
    // Searches the mutable list, so the iterator can be written through and the label changes in
    // place. Tasks refer to it by id and show the new title at their next read.
    const auto stored = std::find_if(labels.begin(), labels.end(), [id](const VikunjaLabel& l) { return l.id == id; });
    if (stored == labels.end())
        return notFound(QStringLiteral("label"));
    const std::optional<ProjectBody> parsed = decoded<ProjectBody>(body); // title and hex_color
    // Leaving the title out is allowed and keeps the old one; sending it empty is not.
    if (!parsed || (parsed->title && parsed->title->isEmpty()))
        return badRequest();
    if (parsed->title)
        stored->title = *parsed->title;
    if (parsed->hexColor)
        stored->hexColor = *parsed->hexColor;
    return record(200, *stored);
}

Reply StatefulVikunja::createTask(qint64 projectID, const QByteArray& body)
{
    // Project and archive are checked before the body is read, and this order decides the error:
    // an archived project answers 412 even if the body is unreadable.
    const Project* owner = project(projectID);
    if (!owner)
        return notFound(QStringLiteral("project"));
    // As the server does: an archived project takes no new tasks.
    if (owner->isArchived)
        return refused(412, 3008,
                       QStringLiteral("The project is archived and can therefore only be accessed read "
                                      "only."));
    const std::optional<TaskChanges> parsed = decoded<TaskChanges>(body);
    if (!parsed || !parsed->title || parsed->title->isEmpty())
        return badRequest();
    // Title, description and due date are taken from the body; the other fields of a new task keep
    // their defaults even if they were sent.
    TaskRow row;
    row.task.id = m_nextID++;
    row.task.projectID = projectID;
    row.task.title = *parsed->title;
    row.task.description = parsed->description.value_or(QString());
    if (parsed->dueDate)
        row.task.dueDate = *parsed->dueDate;
    // The number counts within the project: one more than the highest in use. Tasks numbered 1, 2
    // and 5 are followed by 6, gaps are not filled, and the first task of a project gets 1.
    qint64 index = 0;
    for (const TaskRow& other : std::as_const(tasks)) {
        if (other.task.projectID == projectID)
            index = std::max(index, other.task.index);
    }
    row.task.index = index + 1;
    row.task.createdBy = kOwner;
    row.task.created = serverNow();
    // Copied and not read from the clock again, so a new task shows exactly equal stamps.
    row.task.updated = row.task.created;
    tasks.append(row);
    return record(201, materialized(row));
}

bool StatefulVikunja::asksForDone(const QUrlQuery& query)
{
    // Compares the decoded text with this one filter, spaces included. A request with any other
    // filter is answered as if it had none.
    return query.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded) == QLatin1String("done = true");
}

// Without a project id the completed tasks of all projects are returned. It filters first, then
// sorts, then cuts out the page, so that pages follow the requested order.
Reply StatefulVikunja::doneTasks(std::optional<qint64> projectID, const QUrlQuery& query) const
{
    QList<VikunjaTask> done;
    for (const TaskRow& row : std::as_const(tasks)) {
        if (row.task.done && (!projectID || row.task.projectID == *projectID))
            done.append(materialized(row));
    }
    // Sorting happens for this one key; otherwise the tasks keep the order in which they are
    // stored.
    if (query.queryItemValue(QStringLiteral("sort_by")) == QLatin1String("done_at")) {
        const bool descending = query.queryItemValue(QStringLiteral("order_by")) == QLatin1String("desc");
        // The stable sort keeps tasks with equal times in stored order, so pages fetched one after
        // another fit together. A task without a completion time counts as 0 and comes first when
        // ascending.
        std::stable_sort(done.begin(), done.end(), [descending](const VikunjaTask& a, const VikunjaTask& b) {
            const qint64 x = a.doneAt ? a.doneAt->msecs() : 0;
            const qint64 y = b.doneAt ? b.doneAt->msecs() : 0;
            // The operands are swapped for descending order. Negating the ascending test would
            // call equal items "less" than each other, which a sort must not be told.
            return descending ? y < x : x < y;
        });
    }
    // One page of the result, and how many pages there are.
    const qint64 asked = query.queryItemValue(QStringLiteral("per_page")).toLongLong();
    // A missing, unreadable or non-positive size becomes 50, which also keeps the division below
    // from dividing by zero.
    const qint64 perPage = asked > 0 ? asked : 50;
    // Pages count from 1, and a missing or unreadable number means the first.
    const qint64 page = std::max<qint64>(1, query.queryItemValue(QStringLiteral("page")).toLongLong());
    // Rounds up: 120 tasks at 50 a page give (120 + 49) / 50 = 3 pages, and no tasks give 0.
    const qint64 pages = (qint64(done.size()) + perPage - 1) / perPage;
    // Page 3 of those 120 tasks starts at 100 and holds the last 20. A page past the end is empty
    // and not an error.
    const QList<VikunjaTask> items = done.mid((page - 1) * perPage, perPage);
    if (!v2())
        return Reply::json(200, JSONCoding::encode(items))
            .withHeader("x-pagination-total-pages", QByteArray::number(pages));
    JsonWriter writer;
    writer.beginObject();
    writer.field("items", items);
    writer.field("total", qint64(done.size()));
    writer.field("page", page);
    writer.field("per_page", perPage);
    writer.field("total_pages", pages);
    writer.endObject();
    return Reply::json(200, writer.take());
}

Reply StatefulVikunja::projectTasks(qint64 projectID, const RecordedRequest& request) const
{
    // The same two-way split as for the task list over all projects, narrowed to this one. An
    // unknown project is not refused here; it has no rows and gives an empty list.
    if (const QUrlQuery query(QString::fromUtf8(request.query)); asksForDone(query))
        return doneTasks(projectID, query);
    QList<VikunjaTask> open;
    for (const TaskRow& row : std::as_const(tasks)) {
        if (row.task.projectID == projectID && !row.task.done)
            open.append(materialized(row));
    }
    // It is enough that the parameter is present; its value is not looked at.
    if (!QUrlQuery(QString::fromUtf8(request.query)).hasQueryItem(QStringLiteral("expand")))
        return list(open);
    // Expanded, each task names the buckets that hold it.
    QJsonArray items;
    for (const VikunjaTask& task : std::as_const(open)) {
        QJsonObject object = QJsonDocument::fromJson(JSONCoding::encode(task)).object();
        QJsonArray held;
        // A task that was put in no bucket yields an empty list without adding an entry to the
        // map. Ids with no bucket behind them are skipped.
        for (const qint64 bucketID : taskBuckets.value(task.id)) {
            const auto it = std::find_if(buckets.cbegin(), buckets.cend(),
                                         [bucketID](const Bucket& bucket) { return bucket.id == bucketID; });
            if (it != buckets.cend())
                held.append(QJsonDocument::fromJson(JSONCoding::encode(*it)).object());
        }
        // Added to the encoded object, in this answer alone, which is why the two reply shapes are
        // built by hand below and not by `list`.
        object.insert(QLatin1String("buckets"), held);
        items.append(object);
    }
    if (!v2())
        return Reply::json(200, QJsonDocument(items).toJson(QJsonDocument::Compact))
            .withHeader("x-pagination-total-pages", "1");
    const QJsonObject envelope{{QLatin1String("items"), items},
                               {QLatin1String("total"), items.size()},
                               {QLatin1String("page"), 1},
                               {QLatin1String("per_page"), 50},
                               {QLatin1String("total_pages"), 1}};
    return Reply::json(200, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::moveToBucket(qint64 projectID, qint64 viewID, qint64 bucketID, const QByteArray& body)
{
    // The view must belong to the project and the bucket to the view, so a path that mixes ids
    // from different projects is refused before the body is read.
    const auto view = std::find_if(views.cbegin(), views.cend(), [projectID, viewID](const ProjectView& v) {
        return v.id == viewID && v.projectID == projectID;
    });
    const auto bucket = std::find_if(buckets.cbegin(), buckets.cend(), [viewID, bucketID](const Bucket& b) {
        return b.id == bucketID && b.projectViewID == viewID;
    });
    if (view == views.cend() || bucket == buckets.cend())
        return refused(404, 1002, QStringLiteral("The bucket does not exist."));
    // Read leniently: an unreadable body or a missing key gives task id 0, which normally matches
    // no row, so the answer is "not found" and not "Invalid Data".
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    TaskRow* row = taskRow(sent.value(QLatin1String("task_id")).toInteger());
    if (!row)
        return notFound(QStringLiteral("task"));
    // A task sits in one bucket per view.
    QList<qint64>& held = taskBuckets[row->task.id];
    // Takes out the buckets of this view and leaves those of other views. If the task is held by 4
    // in this view and 9 in another, moving it to 5 turns [4, 9] into [9, 5]. Moving it to the
    // bucket it is already in gives the same membership.
    held.removeIf([this, viewID](qint64 heldID) {
        return std::any_of(buckets.cbegin(), buckets.cend(),
                           [heldID, viewID](const Bucket& b) { return b.id == heldID && b.projectViewID == viewID; });
    });
    held.append(bucketID);
    // The done bucket completes the task; leaving it reopens it.
    if (view->doneBucketID != 0) {
        // A view whose done bucket is 0 has none, and moves in it leave the task's state alone.
        // Elsewhere the target decides: the done bucket means done, any other means open.
        const bool done = bucketID == view->doneBucketID;
        if (done != row->task.done) {
            row->task.done = done;
            row->task.updated = serverNow();
        }
    }
    TaskBucketMove move;
    move.taskID = row->task.id;
    move.bucketID = bucketID;
    move.projectViewID = viewID;
    // Joined after the state has been settled, so the reply shows the task as the move left it.
    move.task = materialized(*row);
    if (!v2())
        return record(200, move);
    return Reply::json(200, QJsonDocument(withSchema(QStringLiteral("TaskBucket"),
                                                     QJsonDocument::fromJson(JSONCoding::encode(move)).object()))
                                .toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::updateTask(qint64 id, const QByteArray& body)
{
    TaskRow* row = taskRow(id);
    if (!row)
        return notFound(QStringLiteral("task"));
    const std::optional<TaskChanges> parsed = decoded<TaskChanges>(body);
    if (!parsed)
        return badRequest();
    // A body without a project keeps the current one, and the checks below then apply to that. An
    // edit to a task in an archived project is therefore refused, and so is a move into one.
    const qint64 target = parsed->projectID.value_or(row->task.projectID);
    if (!project(target))
        return notFound(QStringLiteral("project"));
    if (project(target)->isArchived)
        return refused(412, 3008, QStringLiteral("The project is archived."));
    // The snapshot has to be taken before the changes go in: whether the task was already done and
    // how it repeated can no longer be read from the row afterwards.
    const VikunjaTask stored = row->task;
    parsed->applyTo(row->task, serverNow());
    // `applyTo` leaves the project out, so it is set here, after the target has been checked.
    row->task.projectID = target;
    row->task.updated = serverNow();
    // The server decides from what it had stored, not from the settings this request sends.
    const QString sentDescription = row->task.description;
    // The next round starts only when the task goes from open to done and its stored settings
    // repeat. An interval above 0 is enough, and monthly mode needs none. Marking a completed task
    // done again does not move its dates.
    if (!stored.done && row->task.done && (stored.repeatAfter > 0 || stored.repeatMode == 1))
        startNextRound(row->task, stored, serverNow());
    // The reply carries the description as sent; only a read shows the unticked checklist.
    VikunjaTask answered = materialized(*row);
    answered.description = sentDescription;
    if (v2())
        return record(200, answered);
    // Generation 1 answers with the stored row merged with the request body: what the row does not hold comes
    // back null or empty.
    QJsonObject merged = QJsonDocument::fromJson(JSONCoding::encode(answered)).object();
    // A client of this generation cannot take these nulls as "removed"; the row still has its
    // labels, files and relations, and a read returns them.
    for (const char* key : {"labels", "attachments", "related_tasks", "created_by"})
        merged.insert(QLatin1String(key), QJsonValue::Null);
    merged.insert(QLatin1String("identifier"), QString());
    return Reply::json(200, QJsonDocument(merged).toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::replaceLabels(qint64 taskID, const QByteArray& body)
{
    TaskRow* row = taskRow(taskID);
    if (!row)
        return notFound(QStringLiteral("task"));
    const std::optional<TaskLabelsPayload> parsed = decoded<TaskLabelsPayload>(body);
    if (!parsed)
        return badRequest();
    // Collected aside and assigned once all are known, so one unknown label refuses the whole
    // request and the task keeps its labels.
    QList<qint64> ids;
    for (const VikunjaLabel& label : parsed->labels) {
        if (std::none_of(labels.cbegin(), labels.cend(), [&](const VikunjaLabel& l) { return l.id == label.id; }))
            return notFound(QStringLiteral("label"));
        // Repeats are stored once, in the place of their first mention: [7, 7, 3] becomes [7, 3].
        // An empty list is valid and takes all labels off.
        if (!ids.contains(label.id))
            ids.append(label.id);
    }
    row->labelIDs = ids;
    // The server echoes what it was sent.
    return record(v2() ? 200 : 201, *parsed);
}

Reply StatefulVikunja::deleteTask(qint64 id)
{
    if (!task(id))
        return notFound(QStringLiteral("task"));
    tasks.removeIf([id](const TaskRow& row) { return row.task.id == id; });
    // Rows are removed in both directions, so no other task goes on pointing at the deleted one.
    relations.removeIf([id](const TaskRelation& r) { return r.taskID == id || r.otherTaskID == id; });
    // The bytes are stored under the attachment's id, so they have to go while the attachments are
    // still there to supply those ids. The attachments themselves follow right after.
    for (const TaskAttachment& attachment : std::as_const(attachments)) {
        if (attachment.taskID == id)
            files.remove(attachment.id);
    }
    attachments.removeIf([id](const TaskAttachment& a) { return a.taskID == id; });
    comments.removeIf([id](const TaskComment& c) { return c.taskID == id; });
    return Reply::json(200, QByteArrayLiteral("{\"message\":\"Successfully deleted.\"}"));
}

Reply StatefulVikunja::addRelation(qint64 taskID, const QByteArray& body)
{
    // The order of the checks fixes the error when several apply: an unknown kind comes before a
    // missing task, then a task related to itself, then a repeat.
    const std::optional<RelationBody> parsed = decoded<RelationBody>(body);
    if (!parsed)
        return badRequest();
    const std::optional<TaskRelationKind> kind = TaskRelationKindWire::fromRawValue(parsed->kind);
    if (!kind)
        return refused(400, 4007, QStringLiteral("The task relation kind is invalid."));
    if (!task(taskID) || !task(parsed->otherTaskID))
        return notFound(QStringLiteral("task"));
    if (taskID == parsed->otherTaskID)
        return refused(409, 4010, QStringLiteral("A task cannot be related to itself."));
    // Because the inverse is stored too, this also catches the same link requested from the other
    // side: relating 1 to 2 creates the row from 2 to 1, and asking for that one afterwards is a
    // conflict. A second relation of another kind between the two is allowed.
    for (const TaskRelation& existing : std::as_const(relations)) {
        if (existing.taskID == taskID && existing.otherTaskID == parsed->otherTaskID && existing.relationKind == *kind)
            return refused(409, 4008, QStringLiteral("The task relation already exists."));
    }
    TaskRelation created;
    created.taskID = taskID;
    created.otherTaskID = parsed->otherTaskID;
    created.relationKind = *kind;
    created.createdBy = kOwner;
    created.created = serverNow();
    relations.append(created);
    // A row of its own for the other task, so `materialized` finds the link from either end by
    // looking at `taskID` alone. The reply names just the relation that was asked for.
    TaskRelation inverseRelation = created;
    inverseRelation.taskID = created.otherTaskID;
    inverseRelation.otherTaskID = created.taskID;
    inverseRelation.relationKind = inverse(*kind);
    relations.append(inverseRelation);
    return record(201, created);
}

Reply StatefulVikunja::upload(qint64 taskID, const RecordedRequest& request)
{
    if (!task(taskID))
        return notFound(QStringLiteral("task"));
    // Needs the whole request, not just the body, since the boundary stands in the Content-Type
    // header.
    const QList<FormFile> parts = formFiles(request);
    if (parts.isEmpty())
        return badRequest();
    QList<TaskAttachment> stored;
    for (const FormFile& part : parts) {
        TaskAttachment attachment;
        // Two ids go to each file, one for the attachment and one for the file record inside it:
        // if the counter stands at 20, the first file gets 20 and 21, the second 22 and 23.
        // Downloads and deletions go by the attachment's id, which is also the key in `files`.
        attachment.id = m_nextID++;
        attachment.taskID = taskID;
        attachment.created = serverNow();
        attachment.createdBy = kOwner;
        attachment.file = TaskAttachmentFile{m_nextID++, part.name, part.mimeType, part.data.size()};
        attachments.append(attachment);
        files.insert(attachment.id, part.data);
        stored.append(attachment);
    }
    // Version 1 answers 200 with the result; version 2 answers 201 with the same members.
    JsonWriter writer;
    writer.beginObject();
    // Both members are written even when there were no errors, so `errors` is null and `success`
    // lists just the files of this request, not all of the task's.
    writer.key("errors");
    writer.null();
    writer.field("success", stored);
    writer.endObject();
    return Reply::json(v2() ? 201 : 200, writer.take());
}

Reply StatefulVikunja::createComment(qint64 taskID, const QByteArray& body)
{
    if (!task(taskID))
        return notFound(QStringLiteral("task"));
    // The text must not be empty, here or when a comment is changed. The task is looked up first,
    // so a missing one is reported even with a bad body.
    const std::optional<CommentBody> parsed = decoded<CommentBody>(body);
    if (!parsed || parsed->comment.isEmpty())
        return badRequest();
    TaskComment created;
    created.id = m_nextID++;
    created.taskID = taskID;
    created.comment = parsed->comment;
    created.author = kOwner;
    created.created = serverNow();
    created.updated = created.created;
    comments.append(created);
    return record(201, created);
}

Reply StatefulVikunja::updateComment(qint64 taskID, qint64 commentID, const QByteArray& body)
{
    // The comment must belong to the task in the path; reached through another task it counts as
    // missing.
    const auto stored = std::find_if(comments.begin(), comments.end(),
                                     [&](const TaskComment& c) { return c.id == commentID && c.taskID == taskID; });
    if (stored == comments.end())
        return notFound(QStringLiteral("comment"));
    const std::optional<CommentBody> parsed = decoded<CommentBody>(body);
    if (!parsed || parsed->comment.isEmpty())
        return badRequest();
    // Author and creation stamp stay; only the text and the time of the last change are replaced.
    stored->comment = parsed->comment;
    stored->updated = serverNow();
    return record(200, *stored);
}

Reply StatefulVikunja::deleteComment(qint64 taskID, qint64 commentID)
{
    // One pass both removes and tells whether there was anything to remove, so deleting a second
    // time gives a 404.
    const qsizetype removed =
        comments.removeIf([&](const TaskComment& c) { return c.id == commentID && c.taskID == taskID; });
    if (removed == 0)
        return notFound(QStringLiteral("comment"));
    return deleted();
}

Reply StatefulVikunja::deleteRelation(qint64 taskID, const QString& kind, qint64 otherTaskID)
{
    const std::optional<TaskRelationKind> parsed = TaskRelationKindWire::fromRawValue(kind);
    if (!parsed)
        return refused(400, 4007, QStringLiteral("The task relation kind is invalid."));
    if (!task(taskID))
        return notFound(QStringLiteral("task"));
    // The server removes the inverse with it.
    const qsizetype removed = relations.removeIf([&](const TaskRelation& r) {
        // Matches the pair from either end, so the request may come from whichever task the client
        // has open and both rows go together. A relation of another kind between the same tasks
        // stays.
        return (r.taskID == taskID && r.otherTaskID == otherTaskID && r.relationKind == *parsed) ||
               (r.taskID == otherTaskID && r.otherTaskID == taskID && r.relationKind == inverse(*parsed));
    });
    if (removed == 0)
        return refused(404, 4009, QStringLiteral("The task relation does not exist."));
    return deleted();
}

Reply StatefulVikunja::replaceAssignees(qint64 taskID, const QByteArray& body)
{
    TaskRow* row = taskRow(taskID);
    if (!row)
        return notFound(QStringLiteral("task"));
    const std::optional<TaskAssigneesPayload> parsed = decoded<TaskAssigneesPayload>(body);
    if (!parsed)
        return badRequest();
    // `stored` is what the task will hold, `echoed` what the client gets back. Neither touches the
    // row until all users are known, so one unknown id changes nothing.
    QList<VikunjaUser> stored;
    QJsonArray echoed;
    for (const VikunjaUser& sent : parsed->assignees) {
        const auto known =
            std::find_if(users.cbegin(), users.cend(), [&](const VikunjaUser& u) { return u.id == sent.id; });
        if (known == users.cend())
            return refused(404, 1005, QStringLiteral("The user does not exist."));
        // A user named twice is taken once, in the row and in the echo alike.
        if (std::any_of(stored.cbegin(), stored.cend(), [&](const VikunjaUser& u) { return u.id == sent.id; }))
            continue;
        // The row gets the user from `users`, so a name that the client sent wrongly or left out
        // does not end up on the task.
        stored.append(*known);
        // The echo is what was sent, read into the server's record: stamps it was not sent are zero, and an empty
        // list sent stays an empty list.
        echoed.append(userJSON(sent, kZeroStamp));
    }
    row->task.assignees = stored;
    row->task.updated = serverNow();
    const QJsonObject reply =
        withSchema(QStringLiteral("BulkAssignees"), QJsonObject{{QStringLiteral("assignees"), echoed}});
    return Reply::json(v2() ? 200 : 201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::searchUsers(qint64 projectID, const RecordedRequest& request) const
{
    // The project has to exist but does not narrow the result: the search runs over all users.
    if (!project(projectID))
        return notFound(QStringLiteral("project"));
    const QUrlQuery items(QString::fromUtf8(request.query));
    // The generations name the parameter differently, "q" and "s". Without it the text is empty,
    // and as every name contains empty text, all users are returned.
    const QString query = items.queryItemValue(v2() ? QStringLiteral("q") : QStringLiteral("s"), QUrl::FullyDecoded);
    QJsonArray found;
    for (const VikunjaUser& user : users) {
        // Finds part of the user name or of the full name without regard to case, so "LOVE" finds
        // Ada Lovelace.
        if (user.username.contains(query, Qt::CaseInsensitive) || user.name.contains(query, Qt::CaseInsensitive))
            found.append(userJSON(user, kUserStamp));
    }
    // Version 1 answers a bare list, null when nobody matches, with no page header.
    if (!v2())
        return Reply::json(200, found.isEmpty() ? QByteArrayLiteral("null")
                                                : QJsonDocument(found).toJson(QJsonDocument::Compact));
    // Version 2's envelope: one page as large as the result, none when it is empty.
    const QJsonObject envelope = withSchema(QStringLiteral("PaginatedUser"),
                                            QJsonObject{{QStringLiteral("items"), found},
                                                        {QStringLiteral("total"), found.size()},
                                                        {QStringLiteral("page"), 1},
                                                        {QStringLiteral("per_page"), found.size()},
                                                        {QStringLiteral("total_pages"), found.isEmpty() ? 0 : 1}});
    return Reply::json(200, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::duplicateTask(qint64 id)
{
    // A pointer into `tasks`, so the row is copied before the append further down, which may move
    // the list's storage.
    const TaskRow* original = task(id);
    if (!original)
        return notFound(QStringLiteral("task"));
    // The copy keeps the fields, labels, assignees and files; it gets its own number and a link to the original.
    TaskRow copy = *original;
    copy.task.id = m_nextID++;
    // Numbered as in `createTask`, from the highest number in the same project, so the copy never
    // shares the original's.
    qint64 index = 0;
    for (const TaskRow& other : std::as_const(tasks)) {
        if (other.task.projectID == copy.task.projectID)
            index = std::max(index, other.task.index);
    }
    copy.task.index = index + 1;
    copy.task.createdBy = kOwner;
    copy.task.created = serverNow();
    copy.task.updated = copy.task.created;
    // The loop appends to `attachments`, so it runs over a copy of the list: iterators into the
    // growing one would not survive, and the new entries would be visited as well.
    const QList<TaskAttachment> originals = attachments;
    for (const TaskAttachment& attachment : originals) {
        if (attachment.taskID != id)
            continue;
        TaskAttachment copied = attachment;
        copied.id = m_nextID++;
        copied.taskID = copy.task.id;
        copied.file.id = m_nextID++;
        copied.created = copy.task.created;
        attachments.append(copied);
        // The bytes are stored again under the copy's id, so deleting an attachment from either
        // task leaves the other's file in place.
        files.insert(copied.id, files.value(attachment.id));
    }
    tasks.append(copy);
    // Two rows, one from each end, as `addRelation` makes them: the copy points to the original as
    // its source, and the original points to the copy.
    TaskRelation from;
    from.taskID = copy.task.id;
    from.otherTaskID = id;
    from.relationKind = TaskRelationKind::copiedFrom;
    from.createdBy = kOwner;
    from.created = copy.task.created;
    relations.append(from);
    TaskRelation to = from;
    to.taskID = id;
    to.otherTaskID = copy.task.id;
    to.relationKind = TaskRelationKind::copiedTo;
    relations.append(to);
    // Built last, so that `materialized` finds the copied files and the new relation and the reply
    // shows them.
    const QJsonObject reply =
        withSchema(QStringLiteral("TaskDuplicate"),
                   QJsonObject{{QStringLiteral("duplicated_task"), taskJSON(materialized(copy))}});
    return Reply::json(201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

Reply StatefulVikunja::deleteAttachment(qint64 taskID, qint64 attachmentID)
{
    if (!task(taskID))
        return notFound(QStringLiteral("task"));
    // Both ids must match, and the bytes are dropped only after that is certain. Otherwise a
    // request through the wrong task would take the file and leave the attachment.
    const qsizetype removed =
        attachments.removeIf([&](const TaskAttachment& a) { return a.id == attachmentID && a.taskID == taskID; });
    if (removed == 0)
        return notFound(QStringLiteral("attachment"));
    files.remove(attachmentID);
    return deleted();
}

// Sign-in

Reply StatefulVikunja::login(const QByteArray& body)
{
    // Recorded before any check, so refused attempts appear too, with the body exactly as it was
    // sent.
    logins.append(body);
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    if (o.value(QLatin1String("username")).toString() != accountUsername ||
        o.value(QLatin1String("password")).toString() != accountPassword)
        return refused(412, 1011, QStringLiteral("Wrong username or password."));
    // Asked for only after name and password are right, so a wrong password gets its own error
    // even when the passcode is missing. Without a passcode set on the account this step is
    // skipped.
    if (totpPasscode && o.value(QLatin1String("totp_passcode")).toString() != *totpPasscode)
        return Reply::fromFixture(412, v2() ? QStringLiteral("error-v2.json") : QStringLiteral("error-v1.json"));
    return issueToken();
}

Reply StatefulVikunja::refreshToken(const RecordedRequest& request)
{
    // Compares the whole "name=value" pair, after the header is split at semicolons and the spaces
    // are trimmed. Other cookies in the header do no harm, and a value that merely begins alike
    // does not pass.
    const QByteArray sent = QByteArray(refreshCookieName) + '=' + refreshCookie.toUtf8();
    const QList<QByteArray> cookies = request.header("Cookie").split(';');
    const bool presented =
        std::any_of(cookies.cbegin(), cookies.cend(), [&](const QByteArray& c) { return c.trimmed() == sent; });
    // Before the first sign-in there is no cookie value, and then nothing a client presents is
    // accepted.
    if (refreshCookie.isEmpty() || !presented)
        return Reply::fromFixture(401, QStringLiteral("error-token-401.json"));
    // A refresh also replaces the cookie, so each value works for one refresh and the client has
    // to store the one in the reply.
    return issueToken();
}

Reply StatefulVikunja::issueToken()
{
    // Numbered from the counter, so if it starts at 0 the first sign-in yields "session-token-1"
    // with "refresh-1" and the next refresh yields number 2.
    ++m_issued;
    const QString token = QStringLiteral("session-token-%1").arg(m_issued);
    // Added to the list, not put in place of the old one: earlier tokens stay valid until they are
    // cleared, while the refresh cookie on the next line has one current value.
    acceptedTokens.append(token);
    refreshCookie = QStringLiteral("refresh-%1").arg(m_issued);
    // The server's rule: the path of its public address plus the refresh route, Secure when that address is https.
    const QUrl address = publicAddress.isEmpty() ? m_server.baseUrl() : publicAddress;
    QString base = publicAddress.isEmpty() ? basePath : address.path();
    // Without this a public path of "/kovra/" would give a double slash in the cookie's path.
    // Trimmed, it becomes "/kovra/api/v1/user/token/refresh", and a bare "/" becomes empty.
    while (base.endsWith(u'/'))
        base.chop(1);
    QNetworkCookie cookie(refreshCookieName, refreshCookie.toUtf8());
    // A client sends the cookie back only for paths under this one. In the legacy setting the
    // prefix is left out, so behind a sub-path the cookie's path does not match the address at
    // which the client refreshes.
    cookie.setPath((legacyRefreshCookiePath ? QString() : base) + QStringLiteral("/api/v1/user/token/refresh"));
    cookie.setSecure(address.scheme() == QLatin1String("https"));
    cookie.setHttpOnly(true);
    JsonWriter writer;
    writer.beginObject();
    writer.field("token", token);
    writer.endObject();
    // The token is valid either way; without the cookie the client gets a session that it has no
    // means to refresh.
    if (!setsRefreshCookie)
        return Reply::json(200, writer.take());
    return Reply::json(200, writer.take()).withCookie(cookie);
}
