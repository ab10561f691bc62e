/*
 * Checks how project views, buckets, expanded tasks, bucket moves and project summaries are read
 * from JSON, and how views and buckets are then ordered and marked. Decoding tests use either
 * recorded fixtures or short inline JSON, and they separate tolerated input, which falls back to
 * defaults, from input that must raise DecodingError. The ordering and marking tests build their
 * values with the small helpers at the top, which set only the fields that matter there. The
 * remaining slots cover equality, hashing and the empty start state of result records.
 */
#include "Fixtures.h"

#include "Constellation/ConstellationSummary.h"
#include "Model/KanbanModels.h"
#include "Model/ServerModels.h"
#include "Backend/BackendResults.h"

#include <QtTest>

namespace {

// The title stays empty, so a test that has to tell two otherwise equal views apart sets it
// afterwards.
ProjectView view(qint64 id, ProjectViewKind kind, double position)
{
    ProjectView v;
    v.id = id;
    v.viewKind = kind;
    v.position = position;
    return v;
}

// The title is derived from the id, 7 giving "B7", so a test can see that a bucket kept its other
// fields. The view id is fixed at 44.
Bucket bucket(qint64 id, bool done = false)
{
    Bucket b;
    b.id = id;
    b.title = QStringLiteral("B%1").arg(id);
    b.projectViewID = 44;
    b.isDoneBucket = done;
    return b;
}

QList<qint64> ids(const QList<ProjectView>& views)
{
    QList<qint64> out;
    for (const ProjectView& v : views)
        out << v.id;
    return out;
}

// Collects the ids of the flagged buckets in input order. Comparing with a one-element list thus
// checks both that the right bucket is marked and that no other one is.
QList<qint64> marked(const QList<Bucket>& buckets)
{
    QList<qint64> out;
    for (const Bucket& b : buckets) {
        if (b.isDoneBucket)
            out << b.id;
    }
    return out;
}

} // namespace

// Needed so that the summary can be stored in a test table column. It has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(ConstellationSummary)

class TestKanbanModels : public QObject
{
    Q_OBJECT

private slots:
    void readsViewsAndBuckets()
    {
        const auto views = JSONCoding::decode<QList<ProjectView>>(Fixtures::vikunja("project-views.json"));
        QCOMPARE(views.size(), 3);
        QCOMPARE(views[0].viewKind, ProjectViewKind::list);
        // Comparing the whole aggregate covers all eight fields at once. The last one, 31, is the
        // done bucket that the marking check at the end of this slot relies on.
        QCOMPARE(views[1], (ProjectView{44, 12, QStringLiteral("Kanban"), ProjectViewKind::kanban,
                                        BucketConfigurationMode::manual, 400.0, 29, 31}));
        // A kind this client does not know.
        QCOMPARE(views[2].viewKind, ProjectViewKind::unknown);
        // An unknown kind does not spoil the rest of the view: its bucket mode is still read.
        QCOMPARE(views[2].bucketConfigurationMode, BucketConfigurationMode::filter);

        const auto buckets = JSONCoding::decode<QList<Bucket>>(Fixtures::vikunja("buckets.json"));
        QCOMPARE(buckets.size(), 3);
        QCOMPARE(buckets[1], (Bucket{30, QStringLiteral("Doing"), 3, 2.5, 44, false}));
        // The bucket JSON does not supply the mark; it comes from combining the buckets with the
        // view that names 31.
        QCOMPARE(marked(views[1].resolvingDoneBucket(buckets)), QList<qint64>{31});
    }

    void viewDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        // A missing key and an explicit null give the same result: kind unknown, mode none.
        QTest::newRow("no keys") << QByteArray("{\"id\":1}") << int(ProjectViewKind::unknown)
                                 << int(BucketConfigurationMode::none);
        QTest::newRow("nulls") << QByteArray("{\"id\":1,\"view_kind\":null,\"bucket_configuration_mode\":null}")
                               << int(ProjectViewKind::unknown) << int(BucketConfigurationMode::none);
        // Names are matched with their case, so "Kanban" counts as an unknown kind and is not an
        // error.
        QTest::newRow("capitalised kind") << QByteArray("{\"id\":1,\"view_kind\":\"Kanban\"}")
                                          << int(ProjectViewKind::unknown) << int(BucketConfigurationMode::none);
        // A mode that is present but not recognized becomes unknown, which is kept apart from
        // none, the value for an absent mode.
        QTest::newRow("custom mode") << QByteArray("{\"id\":1,\"view_kind\":\"gantt\",\"bucket_configuration_mode\":"
                                                   "\"custom\"}")
                                     << int(ProjectViewKind::gantt) << int(BucketConfigurationMode::unknown);
        QTest::newRow("table") << QByteArray("{\"id\":1,\"view_kind\":\"table\",\"bucket_configuration_mode\":"
                                             "\"manual\"}")
                               << int(ProjectViewKind::table) << int(BucketConfigurationMode::manual);
    }
    void viewDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(int, mode);
        const auto v = JSONCoding::decode<ProjectView>(json);
        QCOMPARE(int(v.viewKind), kind);
        QCOMPARE(int(v.bucketConfigurationMode), mode);
        // The keys left out of the JSON must give 0 or an empty text. For doneBucketID, 0 also
        // means that no done bucket is set, see resolvesDoneBucket.
        QCOMPARE(v.projectID, qint64(0));
        QCOMPARE(v.title, QString());
        QCOMPARE(v.doneBucketID, qint64(0));
    }

    void refusesBadViewsAndBuckets_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isBucket");
        // The first element is valid, the second is not: one bad element makes the whole list fail
        // instead of being skipped.
        QTest::newRow("view without id") << QByteArray("[{\"id\":1},{\"title\":\"x\"}]") << false;
        QTest::newRow("view with null id") << QByteArray("[{\"id\":null}]") << false;
        QTest::newRow("kind as number") << QByteArray("[{\"id\":1,\"view_kind\":3}]") << false;
        QTest::newRow("mode as bool") << QByteArray("[{\"id\":1,\"bucket_configuration_mode\":true}]") << false;
        QTest::newRow("position as text") << QByteArray("[{\"id\":1,\"position\":\"1\"}]") << false;
        QTest::newRow("bucket without id") << QByteArray("[{\"title\":\"To do\"}]") << true;
        // A limit has to be a whole number; 2.5 is refused and not rounded.
        QTest::newRow("limit as double") << QByteArray("[{\"id\":1,\"limit\":2.5}]") << true;
    }
    void refusesBadViewsAndBuckets()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isBucket);
        // The type to decode is a template argument fixed at compile time, so the row can only
        // choose between two written-out calls.
        if (isBucket)
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<QList<Bucket>>(json));
        else
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<QList<ProjectView>>(json));
    }

    void bucketsNeverReadTheDoneFlag()
    {
        // Three possible spellings of the flag are offered and none may be picked up, because the
        // mark is derived from the view by resolvingDoneBucket.
        const auto b = JSONCoding::decode<Bucket>("{\"id\":3,\"isDoneBucket\":true,\"is_done_bucket\":true,"
                                                  "\"done\":true}");
        QVERIFY(!b.isDoneBucket);
        QCOMPARE(b, (Bucket{3, QString(), 0, 0.0, 0, false}));
    }

    void ordersKanbanViews()
    {
        const QList<ProjectView> views{view(1, ProjectViewKind::list, 0),    view(9, ProjectViewKind::kanban, 2),
                                       view(12, ProjectViewKind::kanban, 1), view(3, ProjectViewKind::table, 0),
                                       view(5, ProjectViewKind::kanban, 1),  view(7, ProjectViewKind::unknown, 0)};
        // Three of the six views are kanban. 5 and 12 share position 1 and are ordered by id, then
        // 9 follows with position 2.
        QCOMPARE(ids(ProjectView::kanbanViews(views)), (QList<qint64>{5, 12, 9}));
        QVERIFY(ProjectView::kanbanViews({}).isEmpty());

        // Equal position and id: input order stays, which the titles show.
        ProjectView first = view(4, ProjectViewKind::kanban, 1);
        first.title = QStringLiteral("first");
        ProjectView second = first;
        second.title = QStringLiteral("second");
        // The view with id 2 has the smallest id but position 3, so it comes last: position
        // decides first, and id only breaks ties.
        const auto tied = ProjectView::kanbanViews({first, view(2, ProjectViewKind::kanban, 3), second});
        QCOMPARE(tied[0].title, QStringLiteral("first"));
        QCOMPARE(tied[1].title, QStringLiteral("second"));
        QCOMPARE(tied[2].id, qint64(2));
    }

    void resolvesDoneBucket()
    {
        // Bucket 3 starts out marked so that the test can see the old mark being removed: with
        // doneBucketID 7 the only marked bucket is 7.
        const QList<Bucket> buckets{bucket(3, true), bucket(7), bucket(9)};
        ProjectView v = view(44, ProjectViewKind::kanban, 0);
        v.doneBucketID = 7;
        const auto resolved = v.resolvingDoneBucket(buckets);
        QCOMPARE(marked(resolved), QList<qint64>{7});
        QCOMPARE(resolved[1].title, QStringLiteral("B7"));
        QCOMPARE(marked(buckets), QList<qint64>{3}); // input untouched

        // 0 means that the view names no done bucket. The list then comes back unchanged,
        // including the mark on bucket 3.
        v.doneBucketID = 0;
        QCOMPARE(v.resolvingDoneBucket(buckets), buckets);

        // No bucket with that id: none marked, also not the previously marked one.
        v.doneBucketID = 99;
        QVERIFY(marked(v.resolvingDoneBucket(buckets)).isEmpty());
    }

    void readsExpandedTasks()
    {
        // The same page is decoded twice, as expanded and as plain tasks, so the task inside an
        // ExpandedTask is checked against the ordinary decoder.
        const QByteArray page = Fixtures::vikunja("tasks-page-v2.json");
        const auto expanded = JSONCoding::decode<Paginated<ExpandedTask>>(page);
        const auto plain = JSONCoding::decode<Paginated<VikunjaTask>>(page);
        QCOMPARE(expanded.items.size(), 3);
        for (qsizetype i = 0; i < 3; ++i)
            QCOMPARE(expanded.items[i].task, plain.items[i]);
        // A task without buckets gives an empty list and remains valid.
        QVERIFY(expanded.items[0].buckets.isEmpty());
        QCOMPARE(expanded.items[2].buckets.size(), 1);
        QCOMPARE(expanded.items[2].buckets[0].id, qint64(31));
        QCOMPARE(expanded.items[2].buckets[0].projectViewID, qint64(44));

        // Errors inside the nested buckets are not swallowed: one bucket without an id makes the
        // entire task fail, and so does an object where an array belongs.
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 JSONCoding::decode<ExpandedTask>("{\"id\":1,\"buckets\":[{\"title\":\"x\"}]}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<ExpandedTask>("{\"id\":1,\"buckets\":{}}"));
    }

    void readsBucketMoves()
    {
        // Both API versions have to end up in the same record, so callers need not know which one
        // answered.
        for (const char* name : {"bucket-move-v1.json", "bucket-move-v2.json"}) {
            const auto move = JSONCoding::decode<TaskBucketMove>(Fixtures::vikunja(name));
            QCOMPARE(move.taskID, qint64(4303));
            QCOMPARE(move.bucketID, qint64(31));
            QCOMPARE(move.projectViewID, qint64(44));
            // Checked before the dereference in the next line, since the task is optional in a
            // move.
            QVERIFY(move.task);
            QVERIFY(move.task->done);
        }
        // A move that changes nothing comes back without a task, yet the bucket id is still filled
        // in.
        const auto noop = JSONCoding::decode<TaskBucketMove>(Fixtures::vikunja("bucket-move-noop-v2.json"));
        QVERIFY(!noop.task);
        QCOMPARE(noop.bucketID, qint64(31));
        // The answer for a repeating task names bucket 29 and a task that is not done, unlike the
        // moves above with 31 and a done task. The resulting place has to be read from the
        // response.
        const auto repeating = JSONCoding::decode<TaskBucketMove>(Fixtures::vikunja("bucket-move-repeating-v1.json"));
        QCOMPARE(repeating.bucketID, qint64(29));
        QVERIFY(!repeating.task->done);

        // No key is required here, in contrast to a view or bucket, which is refused without its
        // id.
        QCOMPARE(JSONCoding::decode<TaskBucketMove>("{}"), TaskBucketMove{});
        // The comparison is byte for byte, so it also fixes the key names, their order and the
        // compact form without blanks.
        QCOMPARE(JSONCoding::encode(TaskBucketMoveRequest{42, 7, 3}),
                 QByteArray("{\"task_id\":42,\"bucket_id\":7,\"project_view_id\":3}"));
    }

    void comparesPositionsAsNumbers()
    {
        Bucket a = bucket(1);
        Bucket b = a;
        // 0.0 and -0.0 compare equal but have different bits. The hashes must agree too, because
        // QHash requires equal keys to have equal hashes.
        a.position = 0.0;
        b.position = -0.0;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        ProjectView v = view(1, ProjectViewKind::kanban, 0.0);
        ProjectView w = view(1, ProjectViewKind::kanban, -0.0);
        QCOMPARE(v, w);
        QCOMPARE(qHash(v), qHash(w));
    }

    void readsProjectSummaries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ConstellationSummary>("expected");
        QTest::newRow("empty") << QByteArray("{}") << ConstellationSummary{0, 0, 0, 0.0, 0, 0, true};
        // Values are taken as sent and not calculated: with total 4 and done 1, active stays 0
        // instead of 3, and the ratio stays 0.0 instead of 0.25.
        QTest::newRow("not reconciled") << QByteArray("{\"total\":4,\"done\":1}")
                                        << ConstellationSummary{4, 0, 1, 0.0, 0, 0, true};
        // The unknown key "extra" is ignored, so additional fields do not break reading.
        QTest::newRow("full") << QByteArray("{\"total\":3,\"active\":2,\"done\":1,\"done_ratio\":0.3333333333333333,"
                                            "\"overdue\":1,\"due_soon\":1,\"extra\":\"x\"}")
                              << ConstellationSummary{3, 2, 1, 0.3333333333333333, 1, 1, true};
        // A null count becomes 0, and a ratio written as the whole number 1 is accepted as 1.0.
        QTest::newRow("nulls and whole ratio")
            << QByteArray("{\"total\":null,\"done_ratio\":1}") << ConstellationSummary{0, 0, 0, 1.0, 0, 0, true};
    }
    void readsProjectSummaries()
    {
        QFETCH(QByteArray, json);
        QFETCH(ConstellationSummary, expected);
        QCOMPARE(JSONCoding::decode<ConstellationSummary>(json), expected);
    }

    void refusesMistypedSummaries()
    {
        // No conversion between types is attempted: numbers sent as text are refused, and a count
        // of 1.5 is not cut to 1.
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<ConstellationSummary>("{\"total\":\"4\"}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<ConstellationSummary>("{\"done_ratio\":\"0.5\"}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<ConstellationSummary>("{\"due_soon\":1.5}"));
    }

    void resultRecordsStartEmpty()
    {
        // Default-initialized on purpose: the flags must have defined start values without braces
        // at the place of use.
        const ConstellationSystemLoad load;
        QVERIFY(load.tasks.isEmpty() && load.memberships.isEmpty() && !load.truncated);
        QVERIFY(!CompletedTaskPage{}.hasMore);
        ConstellationSystemLoad other;
        // A single entry in the map is enough to make two loads unequal, even with both task lists
        // empty.
        other.memberships.insert(5, {ConstellationBucketMembership{31, 44}});
        QVERIFY(!(other == load));
        QCOMPARE(qHash(ConstellationBucketMembership{31, 44}), qHash(ConstellationBucketMembership{31, 44}));
        // The same two numbers in swapped places must not be equal, since the bucket id and the
        // view id are separate fields.
        QVERIFY(!(ConstellationBucketMembership{31, 44} == ConstellationBucketMembership{44, 31}));
    }
};

// Decoding and sorting need no display, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestKanbanModels)
#include "tst_kanbanmodels.moc"
