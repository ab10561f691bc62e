// Every fixture read as the record its route gives, written, and read again: the second reading equals the first,
// and writing it again gives the same bytes. A field the reader knows but the writer drops (or the reverse) fails
// here.
#include "Fixtures.h"

#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/KanbanModels.h"
#include "Model/ServerModels.h"
#include "Model/TaskComment.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QDir>
#include <QtTest>

#include <functional>

namespace {

// Passes, or says what differed.
using RoundTrip = std::function<QString(const QByteArray&)>;

// Makes the check for one record type, which needs an operator== and support in JSONCoding. The
// result hides the type, so checks for different records fit in one map.
template <class T> RoundTrip as()
{
    return [](const QByteArray& json) -> QString {
        // The comparison starts from this first reading, not from the fixture's own text. A field
        // that the reader ignores is therefore not noticed.
        const T first = JSONCoding::decode<T>(json);
        const QByteArray written = JSONCoding::encode(first);
        const T second = JSONCoding::decode<T>(written);
        if (!(second == first))
            return QStringLiteral("read back differently from ") + QString::fromUtf8(written);
        // Compares bytes as well, which catches a difference that the type's operator== does not
        // look at.
        if (JSONCoding::encode(second) != written)
            return QStringLiteral("written differently the second time");
        // An empty text means that the fixture passed.
        return {};
    };
}

// What each fixture is read as, by file name under tests/fixtures.
const QMap<QString, RoundTrip>& recordOfFixture()
{
    // Built once, on the first call. Keys are the folder and file name joined by a slash, exactly
    // as the data function forms them; a key spelled differently is not found. Several fixtures
    // may share a record type, and each still gets its own check.
    static const QMap<QString, RoundTrip> map = {
        {QStringLiteral("local/dangling-references.json"), as<WorkspaceSnapshot>()},
        {QStringLiteral("vikunja/assignees-bulk-v1.json"), as<TaskAssigneesPayload>()},
        {QStringLiteral("vikunja/assignees-bulk-v2.json"), as<TaskAssigneesPayload>()},
        {QStringLiteral("vikunja/attachments-upload-v1.json"), as<TaskAttachmentUploadResult>()},
        {QStringLiteral("vikunja/attachments-upload-v2-all-failed.json"), as<TaskAttachmentUploadResult>()},
        {QStringLiteral("vikunja/attachments-upload-v2.json"), as<TaskAttachmentUploadResult>()},
        {QStringLiteral("vikunja/attachments.json"), as<QList<TaskAttachment>>()},
        {QStringLiteral("vikunja/bucket-move-noop-v2.json"), as<TaskBucketMove>()},
        {QStringLiteral("vikunja/bucket-move-repeating-v1.json"), as<TaskBucketMove>()},
        {QStringLiteral("vikunja/bucket-move-v1.json"), as<TaskBucketMove>()},
        {QStringLiteral("vikunja/bucket-move-v2.json"), as<TaskBucketMove>()},
        {QStringLiteral("vikunja/buckets.json"), as<QList<Bucket>>()},
        {QStringLiteral("vikunja/comment-created-v1.json"), as<TaskComment>()},
        {QStringLiteral("vikunja/comments-page-v2.json"), as<Paginated<TaskComment>>()},
        {QStringLiteral("vikunja/comments.json"), as<QList<TaskComment>>()},
        {QStringLiteral("vikunja/error-route-404.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/error-token-401.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/error-v1.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/error-v2-401-problem.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/error-v2-validation.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/error-v2.json"), as<APIErrorPayload>()},
        {QStringLiteral("vikunja/info-ldap-only.json"), as<InstanceInfo>()},
        {QStringLiteral("vikunja/info-v2.5.json"), as<InstanceInfo>()},
        {QStringLiteral("vikunja/labels-bulk-empty-v2.json"), as<TaskLabelsPayload>()},
        {QStringLiteral("vikunja/labels-bulk-v1.json"), as<TaskLabelsPayload>()},
        {QStringLiteral("vikunja/labels-bulk-v2.json"), as<TaskLabelsPayload>()},
        {QStringLiteral("vikunja/labels.json"), as<QList<VikunjaLabel>>()},
        {QStringLiteral("vikunja/login-token.json"), as<AuthToken>()},
        {QStringLiteral("vikunja/project-views.json"), as<QList<ProjectView>>()},
        {QStringLiteral("vikunja/projects.json"), as<QList<Project>>()},
        {QStringLiteral("vikunja/relation-created-v1.json"), as<TaskRelation>()},
        {QStringLiteral("vikunja/relation-created-v2.json"), as<TaskRelation>()},
        {QStringLiteral("vikunja/task-duplicate-v1.json"), as<TaskDuplicateResponse>()},
        {QStringLiteral("vikunja/task-duplicate-v2.json"), as<TaskDuplicateResponse>()},
        {QStringLiteral("vikunja/task-single.json"), as<VikunjaTask>()},
        {QStringLiteral("vikunja/tasks-page-v2.json"), as<Paginated<VikunjaTask>>()},
        {QStringLiteral("vikunja/tasks-v1.json"), as<QList<VikunjaTask>>()},
        {QStringLiteral("vikunja/user-v1.json"), as<VikunjaUser>()},
        {QStringLiteral("vikunja/user-v2.json"), as<VikunjaUser>()},
        // The server sends null for an empty list here.
        {QStringLiteral("vikunja/users-projectusers-v1-empty.json"), as<std::optional<QList<VikunjaUser>>>()},
        {QStringLiteral("vikunja/users-projectusers-v1.json"), as<QList<VikunjaUser>>()},
        {QStringLiteral("vikunja/users-search-v2-empty.json"), as<Paginated<VikunjaUser>>()},
        {QStringLiteral("vikunja/users-search-v2.json"), as<Paginated<VikunjaUser>>()},
    };
    return map;
}

} // namespace

// The rows come from the fixture folders and the checks from the map, so a new JSON file is picked
// up by itself but fails until it has an entry. An entry whose file is gone goes unnoticed, since
// no row asks for it.
class TestFixtureRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void everyFixtureSurvivesARoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        const QDir root(QStringLiteral(KOVRA_FIXTURES_DIR));
        // Only these two folders are listed, and not their subfolders. Fixtures placed in another
        // folder need it added here.
        for (const QString& folder : {QStringLiteral("local"), QStringLiteral("vikunja")}) {
            // The row is labelled with the file name alone, while the value keeps the folder, for
            // example "vikunja/labels.json", because the map is searched with it.
            for (const QString& file : QDir(root.filePath(folder)).entryList({QStringLiteral("*.json")}, QDir::Files))
                QTest::newRow(qPrintable(file)) << folder + u'/' + file;
        }
    }
    void everyFixtureSurvivesARoundTrip()
    {
        QFETCH(QString, name);
        // For an unknown name value() returns an empty std::function. Calling that would throw, so
        // it is tested first and reported with the name of the fixture.
        const auto roundTrip = recordOfFixture().value(name);
        if (!roundTrip)
            QFAIL(qPrintable(QStringLiteral("no record named for the fixture ") + name));
        const QString failure = roundTrip(Fixtures::read(name));
        // The text returned by the check becomes the failure message, so the log shows which of
        // the two comparisons failed.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestFixtureRoundTrip)
#include "tst_fixtureroundtrip.moc"
