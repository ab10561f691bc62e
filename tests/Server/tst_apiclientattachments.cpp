/*
 * Runs the API client against a local test server and checks how task attachments are uploaded,
 * listed, downloaded and deleted in both API generations. Each test row gets a new server and a
 * recording error reporter; makeClient() then sets the server's generation, runs discovery and
 * clears the request log, so that the log holds just what the test causes. A test scripts its
 * reply before the call, runs the client's task to its end, and compares the outcome with what the
 * server recorded. Uploads are compared byte by byte with bodies written by hand, which needs a
 * pinned boundary.
 */
#include "Backend/TransportError.h"
#include "Core/FileSystemError.h"
#include "Diagnostics/ErrorReporting.h"
#include "Fixtures.h"
#include "Server/APIClient.h"
#include "Server/StreamedBody.h"

#include "ClientTesting.h"
#include "ServerTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

// Adds nothing but the inherited constructors, so makeClient() can build it from a base URL just
// like its base class.
class ProbeClient : public APIClient
{
public:
    using APIClient::APIClient;
};

inline QByteArray fixture(const QString& name)
{
    return Fixtures::vikunja(name);
}

// A whole list as one page, in the shape of the generation.
Reply listReply(int generation, const QByteArray& items)
{
    // Generation 2 puts the items and the page count into one object, while generation 1 sends a
    // bare array and the page count in a header. The total is a fixed 1 and not counted from the
    // items: one test passes two items and expects both to be read.
    if (generation == 2) {
        return Reply::json(200, "{\"items\":" + items + ",\"total\":1,\"page\":1,\"per_page\":50,\"total_pages\":1}");
    }
    return Reply::json(200, items).withHeader("X-Pagination-Total-Pages", "1");
}

// Leaves sourcePath unset, so the contents go out from memory. Tests that want a file read from
// disk set the path themselves.
TaskUploadFile file(const QString& name, const QString& mimeType, const QByteArray& data)
{
    TaskUploadFile f;
    f.name = name;
    f.mimeType = mimeType;
    f.data = data;
    return f;
}

// One expected part, without the closing delimiter. File name and type are taken as they should
// appear on the wire: nothing is escaped here, so each row has to spell out the escaped form and
// cannot inherit a mistake from the code under test.
QByteArray part(const QByteArray& boundary, const QByteArray& fileName, const QByteArray& type, const QByteArray& data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + fileName +
           "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n";
}

// Handed to the client through setUUIDSource(), which makes the boundary, and with it the whole
// body, predictable.
const QUuid pinnedUUID(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
// The pinned UUID in capitals and without braces, after the fixed prefix. Keep it in step with
// pinnedUUID and with the text in twoFilesBody().
const QByteArray pinnedBoundary = "KovraBoundary-0F8FAD5B-D9CB-469F-A165-70867728950E";

QList<TaskUploadFile> twoFiles()
{
    // The length is given because the data holds a zero byte, at which a plain C string would end:
    // four letters and signs, the zero, CR, LF and 0xFF make 8. The second file adds quotes in the
    // name and a parameter in the type.
    return {file(QStringLiteral("visa form.pdf"), QStringLiteral("application/pdf"), QByteArray("%PDF\0\r\n\xff", 8)),
            file(QStringLiteral("notes \"draft\".txt"), QStringLiteral("text/plain; charset=utf-8"),
                 QByteArray("twelve bytes"))};
}

// The bytes of twoFiles() under the pinned boundary, written out by hand.
QByteArray twoFilesBody()
{
    // Does not go through part(), so a mistake in that helper cannot hide here. The binary
    // contents are again built with an explicit length, since the surrounding literals would stop
    // at the zero byte.
    return "--KovraBoundary-0F8FAD5B-D9CB-469F-A165-70867728950E\r\n"
           "Content-Disposition: form-data; name=\"files\"; filename=\"visa form.pdf\"\r\n"
           "Content-Type: application/pdf\r\n"
           "\r\n" +
           QByteArray("%PDF\0\r\n\xff", 8) +
           "\r\n"
           "--KovraBoundary-0F8FAD5B-D9CB-469F-A165-70867728950E\r\n"
           "Content-Disposition: form-data; name=\"files\"; filename=\"notes \\\"draft\\\".txt\"\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n"
           "twelve bytes\r\n"
           "--KovraBoundary-0F8FAD5B-D9CB-469F-A165-70867728950E--\r\n";
}

// Keeps the order of the answer, so comparing two lists of ids also checks their order.
QList<qint64> idsOf(const QList<TaskAttachment>& attachments)
{
    QList<qint64> ids;
    for (const TaskAttachment& a : attachments)
        ids.append(a.id);
    return ids;
}

} // namespace

// Lets the list serve as a test data column. The macro has to stand at global scope, hence outside
// the unnamed namespace above.
Q_DECLARE_METATYPE(QList<TaskUploadFile>)

class TestAPIClientAttachments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not just once per function, so no row sees the
    // requests or errors of another.
    void init();
    void cleanup();

    void multipartBodyBytes_data();
    void multipartBodyBytes();
    void uploadSendsTheFormAndReadsTheAnswer_data();
    void uploadSendsTheFormAndReadsTheAnswer();
    void uploadStreamsFilesGivenByPath_data();
    void uploadStreamsFilesGivenByPath();
    void fileThatFailsAsItIsSentFailsTheUpload_data();
    void fileThatFailsAsItIsSentFailsTheUpload();
    void v1UploadAnswerIsReadWhenItCan_data();
    void v1UploadAnswerIsReadWhenItCan();
    void v2UploadAnswerThatDoesNotReadFails();
    void refusedUploadFailsAndIsReported();
    void emptyUploadContactsNobody();
    void boundaryIsFreshForEveryUpload();
    void listSendsTheSearchItemOfTheGeneration_data();
    void listSendsTheSearchItemOfTheGeneration();
    void attachmentWithoutStoredFileKeepsItsListReadable_data();
    void attachmentWithoutStoredFileKeepsItsListReadable();
    void deleteAndDownload_data();
    void deleteAndDownload();
    void slowRoutesWaitLonger_data();
    void slowRoutesWaitLonger();

private:
    // Needs the server that init() creates. The client returned has finished discovery and holds
    // the token "tok".
    std::unique_ptr<ProbeClient> makeClient(int generation, AuthMethod method = AuthMethod::password);

    std::unique_ptr<VikunjaTestServer> server;
    // Shared with ErrorReporting while a test runs; the tests read the collected errors from here.
    std::shared_ptr<RecordingReporter> reporter;
};

void TestAPIClientAttachments::init()
{
    server = std::make_unique<VikunjaTestServer>();
    reporter = std::make_shared<RecordingReporter>();
    // The reporter is global to the process, so cleanup() has to take it out again.
    ErrorReporting::setClient(reporter);
}

void TestAPIClientAttachments::cleanup()
{
    // Unset before the server goes, so nothing that happens while it shuts down is recorded.
    ErrorReporting::setClient(nullptr);
    server.reset();
}

std::unique_ptr<ProbeClient> TestAPIClientAttachments::makeClient(int generation, AuthMethod method)
{
    // Must come before discovery, which is how the client learns the generation it will talk to.
    server->setApiVersion(generation);
    auto client = std::make_unique<ProbeClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), method);
    // Ends the run with qFatal because QVERIFY leaves with a bare return, which a function that
    // returns a value does not allow.
    if (!runToEnd(client->discover()).value)
        qFatal("discovery failed");
    // Drops the requests made by discovery. Without this, the checks for exactly one request would
    // fail.
    server->clearRequests();
    return client;
}

void TestAPIClientAttachments::multipartBodyBytes_data()
{
    QTest::addColumn<QList<TaskUploadFile>>("files");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray b = "KovraBoundary-TEST";

    // The simplest body: one part, then the boundary between two pairs of hyphens as the closing
    // delimiter.
    QTest::newRow("one file") << QList<TaskUploadFile>{file("a.txt", "text/plain", "hello")}
                              << part(b, "a.txt", "text/plain", "hello") + "--" + b + "--\r\n";
    // The second file's contents include a zero byte and a line break, which must pass unchanged;
    // the length 4 is given for the sake of the zero byte.
    QTest::newRow("two parts, one closing delimiter")
        << QList<TaskUploadFile>{file("a.txt", "text/plain", "x"),
                                 file("b.bin", "application/octet-stream", QByteArray("\0\r\n\xff", 4))}
        << part(b, "a.txt", "text/plain", "x") +
               part(b, "b.bin", "application/octet-stream", QByteArray("\0\r\n\xff", 4)) + "--" + b + "--\r\n";
    // A file without contents still gets its headers, the blank line and the line break that ends
    // the part.
    QTest::newRow("empty file") << QList<TaskUploadFile>{file("empty", "text/plain", QByteArray())}
                                << part(b, "empty", "text/plain", QByteArray()) + "--" + b + "--\r\n";
    // Without the C++ escapes, the name my "best" c:\dir.txt goes out as my \"best\" c:\\dir.txt.
    QTest::newRow("quote and backslash escaped")
        << QList<TaskUploadFile>{file("my \"best\" c:\\dir.txt", "text/plain", "x")}
        << part(b, "my \\\"best\\\" c:\\\\dir.txt", "text/plain", "x") + "--" + b + "--\r\n";
    // The order of the two replacements matters. The name a\"b must become a\\\"b, with three
    // backslashes. If the quote were escaped first, the backslash added for it would be doubled as
    // well, giving four backslashes and a bare quote that ends the name early.
    QTest::newRow("backslash doubled before quote escaped")
        << QList<TaskUploadFile>{file("a\\\"b", "text/plain", "x")}
        << part(b, "a\\\\\\\"b", "text/plain", "x") + "--" + b + "--\r\n";
    // Each CR and each LF turns into one underscore, so a CR LF pair gives two. Left in, a break
    // would end the header line in the middle of the name.
    QTest::newRow("line breaks in name") << QList<TaskUploadFile>{file("one\r\ntwo\nthree\r", "text/plain", "x")}
                                         << part(b, "one__two_three_", "text/plain", "x") + "--" + b + "--\r\n";
    // The name is sent as raw UTF-8 bytes, neither percent-encoded nor replaced.
    QTest::newRow("non-ASCII name as UTF-8")
        << QList<TaskUploadFile>{file(QStringLiteral("Grüße 日本.pdf"), "application/pdf", "x")}
        << part(b, QStringLiteral("Grüße 日本.pdf").toUtf8(), "application/pdf", "x") + "--" + b + "--\r\n";
    QTest::newRow("empty type") << QList<TaskUploadFile>{file("a", "", "x")}
                                << part(b, "a", "application/octet-stream", "x") + "--" + b + "--\r\n";
    // The breaks have to be removed before the type is tested for being empty; the other way
    // round, this row would send an empty type.
    QTest::newRow("type of line breaks only") << QList<TaskUploadFile>{file("a", "\r\n\n", "x")}
                                              << part(b, "a", "application/octet-stream", "x") + "--" + b + "--\r\n";
    // Breaks in a type are dropped, not turned into underscores as in a name. The space that
    // followed the break stays.
    QTest::newRow("line break inside type removed")
        << QList<TaskUploadFile>{file("a", "text/plain;\r\n charset=utf-8", "x")}
        << part(b, "a", "text/plain; charset=utf-8", "x") + "--" + b + "--\r\n";
    // The type is not trimmed: its leading space follows the one after the header's colon, so the
    // line holds two.
    QTest::newRow("spaces and parameters kept") << QList<TaskUploadFile>{file("a", " text/plain ; q=1", "x")}
                                                << part(b, "a", " text/plain ; q=1", "x") + "--" + b + "--\r\n";
}

void TestAPIClientAttachments::multipartBodyBytes()
{
    QFETCH(QList<TaskUploadFile>, files);
    QFETCH(QByteArray, expected);
    QCOMPARE(ServerTesting::multipartBody(files, QStringLiteral("KovraBoundary-TEST")), expected);
}

void TestAPIClientAttachments::uploadSendsTheFormAndReadsTheAnswer_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<qint64>>("stored");
    // The messages of the files the server turned down, in the order of its answer.
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("v1 PUT, accepted file read")
        << 1 << "PUT" << 200 << "attachments-upload-v1.json" << QList<qint64>{78} << QStringList{};
    // A partly refused upload is still a success: the outcome has a value that holds the stored
    // files and the errors side by side.
    QTest::newRow("v2 POST, some stored, some refused")
        << 2 << "POST" << 201 << "attachments-upload-v2.json" << QList<qint64>{78, 79}
        << QStringList{"The task attachment exceeds the configured file size of 0 bytes, filesize was 22020096",
                       "failed to save file: write files/303: no space left on device"};
    // Even with nothing stored the call has a value, since the server answered 201. Callers learn
    // of the refusals from the errors list.
    QTest::newRow("v2 POST, all refused")
        << 2 << "POST" << 201 << "attachments-upload-v2-all-failed.json" << QList<qint64>{}
        << QStringList{"The task attachment exceeds the configured file size of 0 bytes, filesize was 22020096"};
}

void TestAPIClientAttachments::uploadSendsTheFormAndReadsTheAnswer()
{
    QFETCH(int, generation);
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QString, answer);
    QFETCH(QList<qint64>, stored);
    QFETCH(QStringList, refused);

    auto client = makeClient(generation);
    // Has to be set before the upload, which takes its boundary from this source.
    ServerTesting::setUUIDSource(*client, [] { return pinnedUUID; });
    server->script(method, prefix(generation) + "tasks/4211/attachments", Reply::fromFixture(status, answer));

    const auto outcome = runToEnd(client->uploadTaskAttachments(4211, twoFiles()));
    // Stops here on failure, because the lines below dereference the value.
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->success), stored);
    QStringList messages;
    for (const TaskAttachmentUploadError& error : outcome.value->errors)
        messages.append(error.message);
    QCOMPARE(messages, refused);

    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, method.toLatin1());
    // The raw target would include a query string, so this also shows that the upload sends none.
    QCOMPARE(sent.rawTarget, (prefix(generation) + "tasks/4211/attachments").toLatin1());
    QCOMPARE(sent.header("Content-Type"), "multipart/form-data; boundary=" + pinnedBoundary);
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
    // Two comparisons on purpose: with the bytes written by hand, and with what multipartBody()
    // builds. The second ties the rows of multipartBodyBytes() to what really goes over the wire.
    QCOMPARE(sent.body, twoFilesBody());
    QCOMPARE(sent.body, ServerTesting::multipartBody(twoFiles(), QString::fromLatin1(pinnedBoundary)));
}

void TestAPIClientAttachments::uploadStreamsFilesGivenByPath_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

// A file given by its path goes out read from the file, the bytes on the wire the same as from memory; a repeat
// after a token refresh reads it again.
void TestAPIClientAttachments::uploadStreamsFilesGivenByPath()
{
    QFETCH(int, generation);
    QTemporaryDir dir;
    QList<TaskUploadFile> files = twoFiles();
    // Just the first file is given by path. The second stays in memory, so a single body has to
    // join both kinds of source.
    files[0].sourcePath = dir.filePath(QStringLiteral("visa form.pdf"));
    QFile source(files[0].sourcePath);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(files[0].data);
    source.close();
    // With the data emptied, the expected bytes can come from nowhere but the file.
    files[0].data.clear();

    auto client = makeClient(generation);
    ServerTesting::setUUIDSource(*client, [] { return pinnedUUID; });
    const QByteArray route = (prefix(generation) + "tasks/4211/attachments").toLatin1();
    // Two replies are scripted for the same route and used in turn: the first try gets a 401, the
    // repeat after the refresh gets the answer below.
    server->script(generation == 2 ? "POST" : "PUT", prefix(generation) + "tasks/4211/attachments",
                   Reply::fromFixture(401, "error-token-401.json"));
    server->script(generation == 2 ? "POST" : "PUT", prefix(generation) + "tasks/4211/attachments",
                   Reply::fromFixture(generation == 2 ? 201 : 200,
                                      generation == 2 ? "attachments-upload-v2.json" : "attachments-upload-v1.json"));
    // The refresh route is under v1 for both generations.
    server->script("POST", "/api/v1/user/token/refresh", Reply::fromFixture(200, "login-token.json"));

    QVERIFY(runToEnd(client->uploadTaskAttachments(4211, files)).value);
    QList<RecordedRequest> uploads;
    for (const RecordedRequest& sent : server->requests()) {
        // The log also holds the token refresh, so the uploads are picked out before they are
        // counted.
        if (sent.rawTarget == route)
            uploads.append(sent);
    }
    QCOMPARE(uploads.size(), 2);
    for (const RecordedRequest& sent : std::as_const(uploads)) {
        // Checked for both tries. A repeat that went on from where the first had stopped reading
        // would send a shorter body.
        QCOMPARE(sent.body, twoFilesBody());
        // The length is announced in full although the file is streamed, so it must be worked out
        // before the contents are read.
        QCOMPARE(sent.header("Content-Length"), QByteArray::number(twoFilesBody().size()));
        QCOMPARE(sent.header("Content-Type"), "multipart/form-data; boundary=" + pinnedBoundary);
    }
}

void TestAPIClientAttachments::fileThatFailsAsItIsSentFailsTheUpload_data()
{
    QTest::addColumn<QString>("change");
    // The expected end of the error message, after the sentence that names the file.
    QTest::addColumn<QString>("reason");
    QTest::newRow("gone before the upload") << "gone"
                                            << "(No such file or directory)";
    QTest::newRow("cut short while it is sent") << "cut short"
                                                << "(The file became shorter.)";
    // A download or a recording still being written.
    QTest::newRow("grown while it is sent") << "grown"
                                            << "(The file changed while it was being sent.)";
    // The size gives nothing away here; what differs is the file's modification time.
    QTest::newRow("rewritten as long while it is sent") << "rewritten"
                                                        << "(The file changed while it was being sent.)";
}

// The failure names the file, and the server takes none of it: nothing is sent for a file that is gone, a file that
// changes after the request was made is not sent to its end, and the reply to a body cut short is not taken for the
// server's answer.
void TestAPIClientAttachments::fileThatFailsAsItIsSentFailsTheUpload()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pdf"));
    QFile source(path);
    QVERIFY(source.open(QIODevice::WriteOnly));
    // 256 KiB, or 262144 bytes, so cutting the file to 1000 bytes later really shortens it.
    source.write(QByteArray(256 * 1024, 'x'));
    source.close();
    auto client = makeClient(2);
    // A good answer stands ready, so if the upload got through after all, it would succeed and the
    // test would notice.
    server->script("POST", "/api/v2/tasks/4211/attachments", Reply::fromFixture(201, "attachments-upload-v2.json"));
    TaskUploadFile file{QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"), {}, path};

    std::optional<FileSystemError> error;
    // This row can use the public call, because the file is gone before it starts. The others have
    // to change the file between the making of the body and its sending, so they build the request
    // by hand and use the streamedBody callback for that.
    if (change == "gone") {
        QVERIFY(QFile::remove(path));
        const auto outcome = runToEnd(client->uploadTaskAttachments(4211, {file}));
        QVERIFY(outcome.errorAs<FileSystemError>());
        error = *outcome.errorAs<FileSystemError>();
    } else {
        APIRequest upload;
        upload.method = QStringLiteral("POST");
        upload.path = QStringLiteral("tasks/4211/attachments");
        upload.contentType = QStringLiteral("multipart/form-data; boundary=B");
        // Changed once the request is made, before its body goes out.
        upload.streamedBody = [file, path, change] {
            // Made before the file is touched, so the body starts from the file as it was: 262144
            // bytes long with its first modification time.
            std::unique_ptr<StreamedBody> body = ServerTesting::streamedMultipartBody({file}, QStringLiteral("B"));
            QFile changed(path);
            if (change == "cut short") {
                QFile::resize(path, 1000);
            } else if (change == "grown" && changed.open(QIODevice::Append)) {
                // Grows the file from 262144 to 263144 bytes, past the length the body was made
                // for.
                changed.write(QByteArray(1000, 'y'));
            } else if (change == "rewritten" && changed.open(QIODevice::ReadWrite)) {
                // ReadWrite does not truncate, so the new bytes replace the old ones in place and
                // the file keeps its length.
                changed.write(QByteArray(256 * 1024, 'z'));
                // Moved an hour ahead, since a rewrite this soon after the first could otherwise
                // leave the same time on a file system with coarse time stamps.
                changed.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
            }
            // The local QFile is closed as the callback returns, so the change is complete before
            // the body is read.
            return body;
        };
        // Goes straight to the client's connection, because uploadTaskAttachments() would build a
        // body of its own and leave no room for the change.
        const auto outcome = runToEnd(ServerTesting::connection(*client).request(std::move(upload)));
        QVERIFY(outcome.errorAs<FileSystemError>());
        error = *outcome.errorAs<FileSystemError>();
    }
    QCOMPARE(error->operation(), FileSystemError::Operation::read);
    QCOMPARE(error->path(), path);
    QVERIFY2(error->message().startsWith(QStringLiteral("The file “scan.pdf” couldn’t be opened.")),
             qPrintable(error->message()));
    QVERIFY2(error->message().endsWith(reason), qPrintable(error->message()));
    // Holds for all four rows: a body that was broken off does not show up as a request either.
    QVERIFY(server->requests().isEmpty());
    // A fault of a local file is handed to the caller but not reported, unlike the server's 413 in
    // refusedUploadFailsAndIsReported().
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientAttachments::v1UploadAnswerIsReadWhenItCan_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<qint64>>("stored");
    QTest::addColumn<QList<qint64>>("refusedCodes"); // -1: an error without code

    QTest::newRow("accepted file") << fixture("attachments-upload-v1.json") << QList<qint64>{78} << QList<qint64>{};
    // The empty object stands for an error without a code and must still be listed, hence the -1.
    // A null success list reads as an empty one.
    QTest::newRow("refused file") << QByteArray("{\"errors\":[{\"code\":4012,\"message\":\"too big\"},{}],"
                                                "\"success\":null}")
                                  << QList<qint64>{} << QList<qint64>{4012, -1};
    QTest::newRow("both lists null") << QByteArray("{\"errors\":null,\"success\":null}") << QList<qint64>{}
                                     << QList<qint64>{};
    // From here on the answers cannot be read as an upload result, yet the status is 200. In
    // generation 1 that counts as a success with two empty lists.
    QTest::newRow("empty body") << QByteArray() << QList<qint64>{} << QList<qint64>{};
    QTest::newRow("not JSON") << QByteArray("OK") << QList<qint64>{} << QList<qint64>{};
    QTest::newRow("a list") << QByteArray("[]") << QList<qint64>{} << QList<qint64>{};
    // A stored file that went missing leaves the attachment readable, with an empty file record.
    QTest::newRow("attachment without file")
        << QByteArray("{\"success\":[{\"id\":78}]}") << QList<qint64>{78} << QList<qint64>{};
    QTest::newRow("attachment with a null file")
        << QByteArray("{\"success\":[{\"id\":78,\"file\":null}]}") << QList<qint64>{78} << QList<qint64>{};
    // The id is a string where a number is expected. Generation 1 passes over it;
    // v2UploadAnswerThatDoesNotReadFails() sends the same answer and expects an error.
    QTest::newRow("attachment that does not read")
        << QByteArray("{\"success\":[{\"id\":\"78\"}]}") << QList<qint64>{} << QList<qint64>{};
}

void TestAPIClientAttachments::v1UploadAnswerIsReadWhenItCan()
{
    QFETCH(QByteArray, answer);
    QFETCH(QList<qint64>, stored);
    QFETCH(QList<qint64>, refusedCodes);

    auto client = makeClient(1);
    server->script("PUT", "/api/v1/tasks/4211/attachments", Reply::json(200, answer));
    const auto outcome = runToEnd(client->uploadTaskAttachments(4211, twoFiles()));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->success), stored);
    QList<qint64> codes;
    // Maps a missing code to the -1 used in the rows.
    for (const TaskAttachmentUploadError& error : outcome.value->errors)
        codes.append(error.code.value_or(-1));
    QCOMPARE(codes, refusedCodes);
}

void TestAPIClientAttachments::v2UploadAnswerThatDoesNotReadFails()
{
    auto client = makeClient(2);
    server->script("POST", "/api/v2/tasks/4211/attachments", Reply::json(201, "{\"success\":[{\"id\":\"78\"}]}"));
    const auto outcome = runToEnd(client->uploadTaskAttachments(4211, twoFiles()));
    // Generation 2 is strict: status 201 does not help when the body fails to decode.
    QVERIFY(outcome.errorAs<DecodingError>());
    // The decoding error goes to the caller and is not passed to the reporter.
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientAttachments::refusedUploadFailsAndIsReported()
{
    auto client = makeClient(2);
    server->script("POST", "/api/v2/tasks/4211/attachments",
                   Reply::json(413, "{\"title\":\"Request Entity Too Large\",\"status\":413,"
                                    "\"detail\":\"The file is too large.\"}"));
    const auto outcome = runToEnd(client->uploadTaskAttachments(4211, twoFiles()));
    // The text comes from the answer's "detail", not from its "title". The answer has no code of
    // its own, so that field stays empty.
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::http(413, std::nullopt, "The file is too large."));
    QCOMPARE(reporter->errors.size(), 1);
    // The task's number is replaced by a placeholder, so the same failure gets the same domain
    // whichever task it concerns.
    QCOMPARE(reporter->errors.first().domain, QStringLiteral("kovra.request.POST tasks/{id}/attachments"));
    QCOMPARE(reporter->errors.first().code, 413);
}

void TestAPIClientAttachments::emptyUploadContactsNobody()
{
    // Not even discovery runs.
    APIClient client(server->baseUrl());
    // Uses a plain client, since makeClient() would already have run discovery and the check of
    // apiVersion() below would prove nothing.
    const auto outcome = runToEnd(client.uploadTaskAttachments(4211, {}));
    QVERIFY(outcome.value);
    QVERIFY(outcome.value->success.isEmpty());
    QVERIFY(outcome.value->errors.isEmpty());
    QVERIFY(server->requests().isEmpty());
    // Still unset, which shows that the call returned before asking the server for its version.
    QVERIFY(!client.apiVersion());
}

void TestAPIClientAttachments::boundaryIsFreshForEveryUpload()
{
    auto client = makeClient(2);
    server->script("POST", "/api/v2/tasks/4211/attachments",
                   Reply::fromFixture(201, "attachments-upload-v2.json").repeating());
    QVERIFY(runToEnd(client->uploadTaskAttachments(4211, twoFiles())).value);
    QVERIFY(runToEnd(client->uploadTaskAttachments(4211, twoFiles())).value);
    QCOMPARE(server->requests().size(), 2);

    // The fixed 4 and the class [89AB] are the version and variant marks of a random UUID.
    // Capitals are required, as in pinnedBoundary.
    const QRegularExpression form(QStringLiteral(
        "^multipart/form-data; "
        "boundary=(KovraBoundary-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})$"));
    QStringList boundaries;
    for (const RecordedRequest& sent : server->requests()) {
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(sent.header("Content-Type")));
        QVERIFY2(match.hasMatch(), sent.header("Content-Type").constData());
        const QByteArray boundary = match.captured(1).toLatin1();
        // 14 characters of prefix and 36 of UUID.
        QCOMPARE(boundary.size(), 50);
        QVERIFY(sent.body.startsWith("--" + boundary + "\r\n"));
        QVERIFY(sent.body.endsWith("\r\n--" + boundary + "--\r\n"));
        // Two files give two opening delimiters, and the closing one starts with the same bytes: 3
        // in all.
        QCOMPARE(sent.body.count("--" + boundary), 3);
        boundaries.append(match.captured(1));
    }
    // Compares the two uploads of one client, so the UUID has to be drawn per upload and not per
    // client.
    QVERIFY(boundaries[0] != boundaries[1]);
}

void TestAPIClientAttachments::listSendsTheSearchItemOfTheGeneration_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("query");
    // The search item is sent although it is empty, and its name is all that differs between the
    // generations. The string also pins the order of the items.
    QTest::newRow("v1") << 1 << QByteArray("s=&page=1&per_page=50");
    QTest::newRow("v2") << 2 << QByteArray("q=&page=1&per_page=50");
}

void TestAPIClientAttachments::listSendsTheSearchItemOfTheGeneration()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, query);
    auto client = makeClient(generation);
    // A single page, so the client has no reason to ask again; the request count below relies on
    // that.
    server->script("GET", prefix(generation) + "tasks/4211/attachments",
                   listReply(generation, fixture("attachments.json")));

    const auto outcome = runToEnd(client->listTaskAttachments(4211));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->size(), 1);
    const TaskAttachment& attachment = outcome.value->first();
    QCOMPARE(attachment.id, 77);
    QCOMPARE(attachment.taskID, 4211);
    QCOMPARE(attachment.file.name, QStringLiteral("old passport.pdf"));
    QCOMPARE(attachment.file.size, 482113);

    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().method, QByteArray("GET"));
    // Path and query are compared apart, so a failure shows which of the two is wrong.
    QCOMPARE(server->requests().first().path, prefix(generation) + "tasks/4211/attachments");
    QCOMPARE(server->requests().first().query, query);
}

void TestAPIClientAttachments::attachmentWithoutStoredFileKeepsItsListReadable_data()
{
    QTest::addColumn<int>("generation");
    // Whether the attachments are read on their own or as part of a task, which decides the route
    // and the shape of the answer.
    QTest::addColumn<bool>("insideTasks");
    QTest::newRow("v1 attachment list") << 1 << false;
    QTest::newRow("v2 attachment list") << 2 << false;
    QTest::newRow("v1 task list") << 1 << true;
    QTest::newRow("v2 task list") << 2 << true;
}

// An attachment whose stored file went missing comes with "file": null.
void TestAPIClientAttachments::attachmentWithoutStoredFileKeepsItsListReadable()
{
    QFETCH(int, generation);
    QFETCH(bool, insideTasks);
    auto client = makeClient(generation);
    // Puts a second attachment in front of the fixture's. trimmed() makes sure that the opening
    // bracket is the first character, and mid(1) drops it, so the two pieces join into one array.
    const QByteArray attachments =
        "[{\"id\":77,\"task_id\":4211,\"file\":null,\"created\":\"2026-12-01T10:05:44+01:00\"}," +
        fixture("attachments.json").trimmed().mid(1);
    QList<TaskAttachment> read;
    // Nested in a task the stakes are higher: if the null file did not read, the whole task list
    // would be lost with it.
    if (insideTasks) {
        const QByteArray task =
            "{\"id\":4211,\"title\":\"Renew\",\"project_id\":12,\"attachments\":" + attachments + "}";
        server->script("GET", prefix(generation) + "projects/12/tasks", listReply(generation, "[" + task + "]"));
        const auto outcome = runToEnd(client->listTasks(12));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->size(), 1);
        read = outcome.value->first().attachments;
    } else {
        server->script("GET", prefix(generation) + "tasks/4211/attachments", listReply(generation, attachments));
        const auto outcome = runToEnd(client->listTaskAttachments(4211));
        QVERIFY(outcome.value);
        read = *outcome.value;
    }
    // Neither dropped nor fatal: the attachment without a file is kept, and the one after it is
    // still read.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0).id, 77);
    // As an empty file object reads.
    QCOMPARE(read.at(0).file, JSONCoding::decode<TaskAttachmentFile>("{}"));
    QCOMPARE(read.at(1).file.name, QStringLiteral("old passport.pdf"));
}

void TestAPIClientAttachments::deleteAndDownload_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QByteArray>("contents");

    const QByteArray binary("%PDF-1.7\0\r\n\xff\xfe{\"message\":1}", 24);
    QTest::newRow("v1 delete") << 1 << false << QByteArray();
    QTest::newRow("v2 delete") << 2 << false << QByteArray();
    QTest::newRow("v1 download") << 1 << true << binary;
    QTest::newRow("v2 download") << 2 << true << binary;
    // An empty file is a valid download: the outcome has a value that happens to be empty, and
    // must not be taken for a failure.
    QTest::newRow("v2 download of zero bytes") << 2 << true << QByteArray();
}

void TestAPIClientAttachments::deleteAndDownload()
{
    QFETCH(int, generation);
    QFETCH(bool, download);
    QFETCH(QByteArray, contents);
    auto client = makeClient(generation);
    const QString path = prefix(generation) + "tasks/4211/attachments/77";

    if (download) {
        Reply reply = Reply::empty(200).withHeader("Content-Type", "application/pdf");
        // Set directly, so the bytes reach the client without passing through a JSON helper.
        reply.body = contents;
        server->script("GET", path, reply);
        const auto outcome = runToEnd(client->downloadTaskAttachment(4211, 77));
        QVERIFY(outcome.value);
        QCOMPARE(*outcome.value, contents);
    } else {
        server->script("DELETE", path,
                       Reply::json(200, "{\"message\":\"The task attachment was deleted successfully.\"}"));
        // The message in the answer is not looked at; it is enough that the call ends with a
        // value.
        QVERIFY(runToEnd(client->deleteTaskAttachment(4211, 77)).value);
    }
    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, download ? QByteArray("GET") : QByteArray("DELETE"));
    QCOMPARE(sent.rawTarget, path.toLatin1());
    // Neither route has a body, and so neither may announce a content type.
    QVERIFY(sent.body.isEmpty());
    QVERIFY(!sent.hasHeader("Content-Type"));
}

void TestAPIClientAttachments::slowRoutesWaitLonger_data()
{
    QTest::addColumn<QString>("route");
    // The time before scaling, as the client sets it for the route.
    QTest::addColumn<double>("seconds");
    QTest::newRow("delete") << "delete" << 30.0;
    QTest::newRow("download waits longer") << "download" << 60.0;
    QTest::newRow("upload waits longest") << "upload" << 120.0;
}

// Each route times out after its own idle time. The reply never comes, and that request's time is scaled down a
// thousand times, so the test needs no margin.
void TestAPIClientAttachments::slowRoutesWaitLonger()
{
    QFETCH(QString, route);
    QFETCH(double, seconds);
    auto client = makeClient(2);
    // Its contents do not matter, since it never arrives; that is why an upload answer can serve
    // the delete and the download too.
    const Reply silent = Reply::fromFixture(201, "attachments-upload-v2.json").stalled();

    // The three calls yield different value types, so just their error is copied into this common
    // holder.
    TaskOutcome<bool> outcome;
    if (route == "delete") {
        // Limited to one method and route, given without the API prefix. The 30 seconds shrink to
        // 30 milliseconds, and other requests keep their full time.
        ServerTesting::setTimeoutScale(*client, 0.001, "DELETE", QRegularExpression("^tasks/4211/attachments/77$"));
        server->script("DELETE", "/api/v2/tasks/4211/attachments/77", silent);
        const auto done = runToEnd(client->deleteTaskAttachment(4211, 77), 60000);
        outcome.error = done.error;
    } else if (route == "download") {
        // Here 60 seconds become 60 milliseconds.
        ServerTesting::setTimeoutScale(*client, 0.001, "GET", QRegularExpression("^tasks/4211/attachments/77$"));
        server->script("GET", "/api/v2/tasks/4211/attachments/77", silent);
        const auto done = runToEnd(client->downloadTaskAttachment(4211, 77), 60000);
        outcome.error = done.error;
    } else {
        // The pattern ends after "attachments", so it fits the upload route but not that of a
        // single attachment. 120 seconds become 120 milliseconds.
        ServerTesting::setTimeoutScale(*client, 0.001, "POST", QRegularExpression("^tasks/4211/attachments$"));
        server->script("POST", "/api/v2/tasks/4211/attachments", silent);
        const auto done = runToEnd(client->uploadTaskAttachments(4211, twoFiles()), 60000);
        outcome.error = done.error;
    }
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY(error);
    // Rules out a failure of another kind, such as a refused connection, that would also end the
    // call early.
    QCOMPARE(error->condition(), TransportError::Condition::timedOut);
    // lastTimeout() is compared with the unscaled time, so the row states the real limit in
    // seconds and how long the test itself took plays no part.
    QCOMPARE(ServerTesting::lastTimeout(*client), seconds);
}

// No widgets or windows are involved, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAPIClientAttachments)
#include "tst_apiclientattachments.moc"
