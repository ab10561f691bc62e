// A task's attachments: list, upload as a multipart form, download and delete.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"
#include "Server/StreamedBody.h"

using namespace APIRoutes;

namespace {

QString attachmentsPath(qint64 taskID)
{
    return QStringLiteral("tasks/") + idText(taskID) + QStringLiteral("/attachments");
}

QString attachmentPath(qint64 taskID, qint64 attachmentID)
{
    return attachmentsPath(taskID) + QLatin1Char('/') + idText(attachmentID);
}

// Backslashes and quotes escaped, line breaks replaced: a file name can neither end the quoted text nor start a
// header line of its own.
QByteArray escapedFileName(QString name)
{
    // Backslashes must come first. The name a"b becomes a\"b; in the other order the backslash
    // added before the quote would be doubled and the quote would end the text after all.
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    name.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    name.replace(QLatin1Char('\r'), QLatin1Char('_'));
    name.replace(QLatin1Char('\n'), QLatin1Char('_'));
    return name.toUtf8();
}

// Without its line breaks a type cannot add header lines to its part. The check for empty comes
// after the removal, so a type made only of line breaks also gets the default.
QByteArray cleanedContentType(QString type)
{
    type.remove(QLatin1Char('\r'));
    type.remove(QLatin1Char('\n'));
    if (type.isEmpty())
        return QByteArrayLiteral("application/octet-stream");
    return type.toUtf8();
}

} // namespace

QCoro::Task<QList<TaskAttachment>> APIClient::listTaskAttachments(qint64 taskID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const ServerConnection::QueryBuilder search = [](APIVersion version) {
        return QueryItems{{version == APIVersion::v2 ? QStringLiteral("q") : QStringLiteral("s"), QString()}};
    };
    co_return co_await m_connection->fetchAll<TaskAttachment>(attachmentsPath(taskID), search, std::move(token));
}

QCoro::Task<TaskAttachmentUploadResult> APIClient::uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                         CancellationToken token)
{
    // Answered before discovery, so an empty upload succeeds without any request and no form
    // without parts is sent.
    if (files.isEmpty())
        co_return TaskAttachmentUploadResult{};

    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const QUuid uuid = m_makeUUID ? m_makeUUID() : QUuid::createUuid();
    // 14 characters of prefix and 36 of UUID make 50, within the 70 that multipart allows. The
    // same string goes into the header and the body, as boundaries are compared with letter case.
    const QString boundary = QStringLiteral("KovraBoundary-") + uuid.toString(QUuid::WithoutBraces).toUpper();

    APIRequest upload = creation(call(createMethod(v2), attachmentsPath(taskID)));
    // The form is built when this function is called, not here, so a file that can't be opened
    // fails at that point. The lambda owns the file list and its own copy of the boundary; each
    // call makes a new body that starts at the first part, and files given by path are opened
    // anew.
    upload.streamedBody = [files = std::move(files), boundary] { return multipartBody(files, boundary); };
    upload.contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
    upload.timeout = 120;
    const HTTPResult result = co_await m_connection->request(std::move(upload), std::move(token));

    // On v2 a body that does not decode fails the call with DecodingError.
    if (v2)
        co_return JSONCoding::decode<TaskAttachmentUploadResult>(result.body);
    // A v1 server answers with the same shape. Reading it matters: a workspace moved to such a server would
    // otherwise count every stored file as refused.
    try {
        co_return JSONCoding::decode<TaskAttachmentUploadResult>(result.body);
    } catch (const DecodingError&) {
    }
    // Reached only when a v1 body does not decode: the caller gets an empty result instead of an
    // error, as the request itself went through. Other exceptions still pass.
    co_return TaskAttachmentUploadResult{};
}

QCoro::Task<void> APIClient::deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(call(QStringLiteral("DELETE"), attachmentPath(taskID, attachmentID)),
                                   std::move(token));
}

QCoro::Task<QByteArray> APIClient::downloadTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    APIRequest download = call(QStringLiteral("GET"), attachmentPath(taskID, attachmentID));
    download.timeout = 60;
    // Set for this request alone, as is the timeout, since an attachment can be far larger than a
    // JSON answer.
    download.bodyLimit = APIRequest::attachmentBodyLimit;
    HTTPResult result = co_await m_connection->request(std::move(download), std::move(token));
    co_return std::move(result.body);
}

// Each part is the delimiter, two header lines, a blank line, the content and a line break. Two
// files thus give three delimiters, the last one closed by two more hyphens. The order of the
// parts follows the list.
std::unique_ptr<StreamedBody> APIClient::multipartBody(const QList<TaskUploadFile>& files, const QString& boundary)
{
    const QByteArray delimiter = QByteArrayLiteral("--") + boundary.toUtf8();
    auto body = std::make_unique<StreamedBody>();
    for (const TaskUploadFile& file : files) {
        QByteArray head = delimiter;
        head += "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"";
        head += escapedFileName(file.name);
        head += "\"\r\nContent-Type: ";
        head += cleanedContentType(file.mimeType);
        head += "\r\n\r\n";
        body->appendBytes(head);
        // A path wins over data: when both are set, the bytes in memory are ignored.
        if (file.sourcePath.isEmpty())
            body->appendBytes(file.data);
        else
            body->appendFile(file.sourcePath);
        // This line break belongs to the delimiter that follows, not to the file, so the receiver
        // gets the content unchanged. Without it the delimiter would not start a line and the
        // parts would run together.
        body->appendBytes(QByteArrayLiteral("\r\n"));
    }
    body->appendBytes(delimiter + "--\r\n");
    return body;
}
