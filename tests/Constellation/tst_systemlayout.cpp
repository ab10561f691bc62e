/*
 * Checks how SystemLayout turns tasks, buckets and bucket memberships into a SystemModel: rings
 * called bands, root bodies placed on them, and moons that circle their parent body. The helpers
 * before the test class make small inputs; tests of a whole layout send them through build(),
 * which fixes the project and view 1, and then read bands, bodies and bounds from the model. Other
 * tests call bodyBox, moonOrbit and radius directly, since the band radii follow from those sizes.
 * The last two tests use chains 100000 levels deep, which rules out one stack frame per level.
 */
#include "Constellation/SystemLayout.h"

#include <QtTest>

#include <cmath>

namespace {

// Bucket 0 matches no bucket made in these tests, so a task left at the default lands in the
// unsorted band.
VikunjaTask task(qint64 id, qint64 bucket = 0, const QString& title = QStringLiteral("Task"))
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.bucketID = bucket;
    return t;
}

// The appended entries count for their ids; a moon's own data comes from the listed task with that
// id. The worked example shows it: the entry for task 2 is titled Task, yet the moon is measured
// by the 20-letter title of the listed task 2.
VikunjaTask withSubtasks(VikunjaTask t, const QList<qint64>& ids)
{
    for (const qint64 id : ids)
        t.relatedTasks[QStringLiteral("subtask")].append(task(id));
    return t;
}

// The limit is derived from the id, so a band can be traced back to its bucket: bandsWithoutTasks
// finds limit 10 on the band of bucket 1.
Bucket bucket(qint64 id, double position, const QString& title, qint64 view = 1, bool done = false)
{
    Bucket b;
    b.id = id;
    b.title = title;
    b.position = position;
    b.projectViewID = view;
    b.isDoneBucket = done;
    b.limit = id * 10;
    return b;
}

using Memberships = QHash<qint64, QList<ConstellationBucketMembership>>;

Project theProject()
{
    Project p;
    p.id = 3;
    p.title = QStringLiteral("Home");
    return p;
}

// Lays out view 1 with the truncated flag off. Tests give view 2 to the buckets and memberships
// that must not count.
SystemModel build(const QList<VikunjaTask>& tasks, const QList<Bucket>& buckets = {},
                  const Memberships& memberships = {})
{
    return SystemLayout::build(theProject(), tasks, buckets, 1, memberships, false);
}

// Holds moons as well as roots, because allBodies() flattens the tree. A second body with the same
// id would replace the first unnoticed, so duplicates have to be caught by comparing the id list,
// as buildsTheForest does.
QHash<qint64, SystemBody> byID(const SystemModel& model)
{
    QHash<qint64, SystemBody> result;
    for (const SystemBody& body : model.allBodies())
        result.insert(body.task.id, body);
    return result;
}

QList<qint64> ids(const QList<SystemBody>& bodies)
{
    QList<qint64> result;
    for (const SystemBody& body : bodies)
        result.append(body.task.id);
    return result;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

class TestSystemLayout : public QObject
{
    Q_OBJECT

private slots:
    void computesTheWorkedExample()
    {
        // A planet of radius 20 with a title of at most 18 units, one moon of radius 7 with at most 14.
        const double planet = SystemLayout::bodyBox(20, QStringLiteral("Eighteen units abc")).largestSide();
        // Fourteen characters at 3.5 each would give 49, so here a side other than the title's
        // width is the largest.
        const double moon = SystemLayout::bodyBox(7, QStringLiteral("Fourteen units")).largestSide();
        QVERIFY(planet == 63);
        QVERIFY(moon == 50);
        // Both extents plus a gap of 14: 63 + 50 + 14 = 127. Planet and moon together then reach
        // 127 + 50 = 177.
        QVERIFY(SystemLayout::moonOrbit(planet, 1, moon) == 127);
        QVERIFY(std::max(planet, moon + SystemLayout::moonOrbit(planet, 1, moon)) == 177);

        // The same rule through a whole build, with titles long enough that the labels decide the sizes:
        // own extents 84 and 70, orbit 84 + 70 + 14 = 168, extent 238, band 0 at 52 + 238 + 28.
        const SystemModel model =
            build({withSubtasks(task(1, 0, QString(24, u'p')), {2}), task(2, 0, QString(20, u'm'))});
        QCOMPARE(model.bands.size(), 1);
        QVERIFY(model.bands[0].isUnsorted());
        QVERIFY(model.bands[0].radius == 318);
        const SystemBody& p = model.bodies[0];
        QVERIFY(distance(p.moons[0].position, p.position) - 168 < 1e-9);
    }

    void bandsWithoutTasks()
    {
        // Bucket 4 has the lowest position but belongs to view 2, so three bands remain.
        const SystemModel model =
            build({}, {bucket(1, 1, "To do"), bucket(2, 2, "Doing"), bucket(3, 3, "Done"), bucket(4, 0, "Other", 2)});
        QCOMPARE(model.bands.size(), 3);
        QVERIFY(model.bands[0].radius == 130 && model.bands[1].radius == 220 && model.bands[2].radius == 310);
        // Without a done bucket the last column is innermost.
        QCOMPARE(model.bands[0].title, QStringLiteral("Done"));
        QCOMPARE(model.bands[2].title, QStringLiteral("To do"));
        QCOMPARE(model.bands[2].limit, 10);
        QVERIFY(model.bodies.isEmpty());
        // The outermost ring sets the bounds: 310, plus 18 beyond the ring, plus a margin of 32,
        // makes 360 on each side.
        QVERIFY(model.bounds == (SceneBounds{-360, -360, 360, 360}));
        QVERIFY(!model.truncated);
        QVERIFY(SystemLayout::build(theProject(), {}, {}, 1, {}, true).truncated);
    }

    void noBucketsPutsEveryTaskInTheUnsortedBand()
    {
        // Bucket 1 is of view 2 and no bucket 77 is given, so no column is left and the unsorted
        // band takes index 0.
        const SystemModel model = build({task(5, 77), task(6)}, {bucket(1, 1, "Elsewhere", 2)});
        QCOMPARE(model.bands.size(), 1);
        QCOMPARE(model.bands[0].index, 0);
        QVERIFY(model.bands[0].isUnsorted());
        QCOMPARE(model.bands[0].title, QString());
        QCOMPARE(model.bands[0].count, 2);
        QVERIFY(model.bands[0].radius >= 130);
        QCOMPARE(model.bodies[0].bandIndex, 0);
    }

    // Which band a task orbits in, by bucket and membership.
    void placesTasksInBands_data()
    {
        QTest::addColumn<VikunjaTask>("task");
        QTest::addColumn<Memberships>("memberships");
        QTest::addColumn<int>("band");
        // Board: To do (11, position 1), Done (12, position 2, done), Doing (13, position 3); unsorted 3.
        QTest::newRow("done bucket innermost") << task(1, 12) << Memberships{} << 0;
        QTest::newRow("last column next") << task(1, 13) << Memberships{} << 1;
        QTest::newRow("first column outermost") << task(1, 11) << Memberships{} << 2;
        QTest::newRow("unknown bucket") << task(1, 99) << Memberships{} << 3;
        QTest::newRow("bucket of another view") << task(1, 21) << Memberships{} << 3;
        // An entry under the task's id overrides its own bucket 11. Each pair holds a bucket id
        // and a view id, so {13, 1} puts the task in Doing.
        QTest::newRow("membership decides") << task(1, 11) << Memberships{{1, {{13, 1}}}} << 1;
        // The pair of view 2 is passed over, and of the two for view 1 the earlier wins: bucket
        // 12, hence band 0.
        QTest::newRow("first membership of the view")
            << task(1, 11) << Memberships{{1, {{21, 2}, {12, 1}, {13, 1}}}} << 0;
        QTest::newRow("membership of another view only") << task(1, 11) << Memberships{{1, {{21, 2}}}} << 3;
        QTest::newRow("membership naming a bucket outside the view") << task(1, 11) << Memberships{{1, {{21, 1}}}} << 3;
        // An empty list still counts as an entry, so the task goes to the unsorted band instead of
        // falling back to bucket 11.
        QTest::newRow("empty entry") << task(1, 11) << Memberships{{1, {}}} << 3;
        QTest::newRow("no entry for this task: its bucket") << task(1, 11) << Memberships{{2, {{12, 1}}}} << 2;
    }
    void placesTasksInBands()
    {
        QFETCH(VikunjaTask, task);
        QFETCH(Memberships, memberships);
        QFETCH(int, band);
        // Listed out of position order, so the layout has to sort. The done bucket goes innermost
        // and the others follow from the highest position down: 13 at position 3, then 11 at
        // position 1.
        const QList<Bucket> board{bucket(13, 3, "Doing"), bucket(11, 1, "To do"), bucket(12, 2, "Done", 1, true),
                                  bucket(21, 0, "Other view", 2)};
        const SystemModel model = build({task}, board, memberships);
        QCOMPARE(model.bodies.size(), 1);
        QCOMPARE(model.bodies[0].bandIndex, band);
        // The unsorted band is made only when a root needs it, so a fourth band appears in those
        // rows alone.
        QCOMPARE(model.bands.size(), band == 3 ? 4 : 3);
        QCOMPARE(model.bands[band].count, 1);
    }

    // The structure fixture: a moon of a moon, a subtask of two parents, cycles, self-relations, relations to
    // tasks not loaded, a repeated id, a moon alone in the unsorted band.
    void buildsTheForest()
    {
        // Id 8 returns at the end of the list, and the later entry wins: the body is titled "later
        // copy" and sits in band 3 for bucket 0, not in band 2 for bucket 11.
        VikunjaTask selfish = task(8, 11, "first copy");
        selfish.relatedTasks[QStringLiteral("subtask")] = {task(8), task(999)};
        VikunjaTask child = task(7, 11);
        // Tasks 9 and 10 name each other as subtask. If both became moons, neither could be
        // reached from a root and both would vanish from the model, so each stays a root.
        VikunjaTask nine = withSubtasks(task(9, 11), {10});
        VikunjaTask ten = withSubtasks(task(10, 11), {9});
        // Named a parent from the child's side.
        VikunjaTask twelve = task(12, 13);
        twelve.relatedTasks[QStringLiteral("parenttask")] = {task(6)};
        const QList<VikunjaTask> tasks{
            withSubtasks(task(6, 13), {7}),
            task(3, 12),
            withSubtasks(task(2, 13), {4}),
            task(4, 99),
            withSubtasks(task(1, 11), {3, 2, 7}),
            child,
            selfish,
            nine,
            ten,
            twelve,
            task(8, 0, "later copy"),
        };
        const SystemModel model =
            build(tasks, {bucket(13, 3, "Doing"), bucket(11, 1, "To do"), bucket(12, 2, "Done", 1, true)});
        // Roots by band, then id: band 1 has 6; band 2 has 1, 9, 10; band 3 (unsorted) has 8.
        QCOMPARE(ids(model.bodies), (QList<qint64>{6, 1, 9, 10, 8}));
        // Depth first: a body is followed by its moons and their moons before its next sibling, so
        // 4, the moon of 2, comes before 3.
        QCOMPARE(ids(model.allBodies()), (QList<qint64>{6, 12, 1, 2, 4, 3, 7, 9, 10, 8}));
        const QHash<qint64, SystemBody> bodies = byID(model);
        QCOMPARE(bodies[1].kind, SystemBodyKind::planet);
        // Moons are in id order, not in the order 3, 2, 7 of the relation. Task 7 is also a
        // subtask of 6, which comes first in the input, yet the parent with the lower id gets it.
        QCOMPARE(ids(bodies[1].moons), (QList<qint64>{2, 3, 7}));
        QCOMPARE(ids(bodies[2].moons), (QList<qint64>{4}));
        QCOMPARE(bodies[2].kind, SystemBodyKind::moon);
        QCOMPARE(bodies[4].kind, SystemBodyKind::moon);
        // A root without moons is a station; with at least one it is a planet.
        QCOMPARE(bodies[9].kind, SystemBodyKind::station);
        QCOMPARE(bodies[10].kind, SystemBodyKind::station);
        QCOMPARE(bodies[8].kind, SystemBodyKind::station);
        QCOMPARE(bodies[8].task.title, QStringLiteral("later copy"));
        QCOMPARE(bodies[6].kind, SystemBodyKind::planet);
        QCOMPARE(ids(bodies[6].moons), (QList<qint64>{12}));
        // A moon keeps its own band.
        QCOMPARE(bodies[2].bandIndex, 1);
        QCOMPARE(bodies[3].bandIndex, 0);
        QCOMPARE(bodies[4].bandIndex, 3);
        QCOMPARE(bodies[4].seedKey, QStringLiteral("body-4"));
        // Counts take moons in their own bands; task 8 counts once.
        QCOMPARE(model.bands.size(), 4);
        QList<qint64> counts;
        for (const OrbitBand& band : model.bands)
            counts.append(band.count);
        // Band 0 holds 3; band 1 holds 2, 6 and 12; band 2 holds 1, 7, 9 and 10; band 3 holds 4
        // and 8. The sum is 10, one for each distinct id.
        QCOMPARE(counts, (QList<qint64>{1, 3, 4, 2}));
        // The flattened planet holds its moons.
        QCOMPARE(model.allBodies()[2].moons.size(), 3);
        // The same input must give an equal model again, so the layout may not depend on hash
        // order or on unseeded random values.
        QVERIFY(build(tasks, {bucket(13, 3, "Doing"), bucket(11, 1, "To do"), bucket(12, 2, "Done", 1, true)}) ==
                model);
    }

    void moonAloneDoesNotMakeTheUnsortedBand()
    {
        const SystemModel model = build({withSubtasks(task(1, 11), {2}), task(2, 99)}, {bucket(11, 1, "To do")});
        QCOMPARE(model.bands.size(), 1);
        // This index is one past the last band, because the unsorted band was not made. Code that
        // looks up a band by a moon's bandIndex has to check the range first.
        QCOMPARE(byID(model)[2].bandIndex, 1);
        QCOMPARE(model.bands[0].count, 1);
    }

    void placesRootsAndMoonsOnTheirOrbits()
    {
        QList<VikunjaTask> tasks{withSubtasks(task(1), {2, 3, 4})};
        for (qint64 id = 2; id <= 6; ++id)
            tasks.append(task(id));
        const SystemModel model = build(tasks);
        // Roots 1, 5, 6 evenly around band 0, starting at the band's seeded angle.
        const double r = model.bands[0].radius;
        const double a0 = ConstellationSeed::floatValue(u"band-0", 0, 2 * M_PI);
        QVERIFY(exactlyEqual(model.bodies[0].position, QPointF(r * std::cos(a0), r * std::sin(a0))));
        // Root i of n sits at a0 + 2π · i / n, so index 2 of 3 lies 240 degrees past the start.
        const double a2 = a0 + 2 * M_PI * 2 / 3;
        QVERIFY(exactlyEqual(model.bodies[2].position, QPointF(r * std::cos(a2), r * std::sin(a2))));
        // Three moons on one orbit around the planet.
        const SystemBody& planet = model.bodies[0];
        const double orbit = distance(planet.moons[0].position, planet.position);
        for (const SystemBody& moon : planet.moons)
            QVERIFY(std::abs(distance(moon.position, planet.position) - orbit) < 1e-9);
        // The moons share one orbit although their boxes can differ, so the largest box has to
        // size it.
        const double largest = std::max(
            {planet.moons[0].box.largestSide(), planet.moons[1].box.largestSide(), planet.moons[2].box.largestSide()});
        QVERIFY(std::abs(orbit - SystemLayout::moonOrbit(planet.box.largestSide(), 3, largest)) < 1e-9);
    }

    void moonOrbitSpreadsManyMoons()
    {
        // 34 is the smallest orbit; the sum in the next call would be only 10 + 5 + 14 = 29.
        QVERIFY(SystemLayout::moonOrbit(0, 0, 0) == 34);
        QVERIFY(SystemLayout::moonOrbit(10, 1, 5) == 34);
        // Twelve moons of extent 50: (100 + 14) / (2 sin(π/12)) beats 50 + 50 + 14.
        QVERIFY(SystemLayout::moonOrbit(50, 12, 50) == 114 / (2 * std::sin(M_PI / 12)));
        // For two moons the spacing term is only 114 / (2 sin(π/2)) = 57, so the sum 50 + 50 + 14
        // decides.
        QVERIFY(SystemLayout::moonOrbit(50, 2, 50) == 114);
    }

    void sizesBodies_data()
    {
        QTest::addColumn<QString>("title");
        // Reach to the left and to the right that the title asks for: 3.5 per character, at least
        // 24, with at most 24 characters counted. Ten give 35, twenty-four give 84, and sixty
        // still give 84.
        QTest::addColumn<double>("side");
        QTest::newRow("empty") << "" << 24.0;
        QTest::newRow("spaces only") << "   \n " << 24.0;
        QTest::newRow("ten") << "0123456789" << 35.0;
        QTest::newRow("twenty-four") << QString(24, u'x') << 84.0;
        QTest::newRow("longer counts as 24") << QString(60, u'x') << 84.0;
    }
    void sizesBodies()
    {
        QFETCH(QString, title);
        QFETCH(double, side);
        const ConstellationVisualBox box = SystemLayout::bodyBox(6, title);
        // 2.2 times the radius 6 is 13.2, less than the smallest side of 24, so the title decides
        // the width in each row. Top and bottom differ, 13.2 against 49, so the box is not centred
        // on the body.
        QVERIFY(box.left == std::max(13.2, side) && box.right == box.left);
        QVERIFY(box.top == 2.2 * 6 && box.bottom == 49);
    }

    void radiiByKind()
    {
        for (qint64 id = -50; id <= 200; ++id) {
            const double planet = SystemLayout::radius(task(id), SystemBodyKind::planet);
            const double station = SystemLayout::radius(task(id), SystemBodyKind::station);
            const double moon = SystemLayout::radius(task(id), SystemBodyKind::moon);
            QVERIFY(planet >= 18 && planet < 22);
            QVERIFY(station >= 11 && station < 15);
            QVERIFY(moon >= 6 && moon < 8);
        }
        // The seed key joins "body-", the id and "-size"; the second hyphen is the minus sign of
        // -5.
        QVERIFY(SystemLayout::radius(task(-5), SystemBodyKind::moon) ==
                7 + ConstellationSeed::floatValue(u"body--5-size", -1, 1));
        QCOMPARE(SystemBodyKindWire::rawValue(SystemBodyKind::station), QStringLiteral("station"));
        QCOMPARE(SystemBodyKindWire::allCases().size(), 3);
    }

    void boundsCoverRingsAndBodies()
    {
        QList<VikunjaTask> tasks;
        for (qint64 id = 1; id <= 40; ++id)
            tasks.append(id % 4 ? task(id, id % 3 + 1) : withSubtasks(task(id, 1), {id - 1}));
        const SystemModel model = build(tasks, {bucket(1, 1, "A"), bucket(2, 2, "B"), bucket(3, 3, "C", 1, true)});
        // Works out the expected bounds separately, starting from 52 around the centre and growing
        // by each ring plus 18 and by each box, moons included. The margin of 32 is added once, at
        // the end.
        double minX = -52, minY = -52, maxX = 52, maxY = 52;
        for (const OrbitBand& band : model.bands) {
            minX = std::min(minX, -(band.radius + 18));
            maxX = std::max(maxX, band.radius + 18);
            minY = std::min(minY, -(band.radius + 18));
            maxY = std::max(maxY, band.radius + 18);
        }
        for (const SystemBody& b : model.allBodies()) {
            minX = std::min(minX, b.position.x() - b.box.left);
            minY = std::min(minY, b.position.y() - b.box.top);
            maxX = std::max(maxX, b.position.x() + b.box.right);
            maxY = std::max(maxY, b.position.y() + b.box.bottom);
        }
        QVERIFY(model.bounds == (SceneBounds{minX - 32, minY - 32, maxX + 32, maxY + 32}));
        // Neighbouring rings lie at least their largest root extents plus 28 apart.
        for (qsizetype k = 1; k < model.bands.size(); ++k)
            QVERIFY(model.bands[k].radius >= model.bands[k - 1].radius + 28);
    }

    // A chain of subtasks, each the moon of the one before: laid out, flattened, compared and destroyed without
    // one stack frame per level.
    void laysOutADeepChainOfSubtasks()
    {
        constexpr qint64 depth = 100000;
        QList<VikunjaTask> tasks;
        tasks.reserve(depth);
        for (qint64 id = 1; id <= depth; ++id)
            tasks.append(id < depth ? withSubtasks(task(id), {id + 1}) : task(id));
        const SystemModel model = build(tasks);
        QCOMPARE(model.bodies.size(), 1);
        const QList<SystemBody> all = model.allBodies();
        QCOMPARE(all.size(), depth);
        QCOMPARE(all.last().task.id, depth);
        QCOMPARE(all.last().kind, SystemBodyKind::moon);
        // Each level at least doubles the extent of the one below, so the sizes overflow long before the top:
        // the places are no longer finite, and the layout still ends.
        QCOMPARE(model.bands.size(), 1);
    }

    void comparesDeepBodiesWithoutRecursion()
    {
        // Builds from the deepest body upwards in a loop. body is moved from in append and
        // assigned anew before it is read again, and lastRadius ends up in the deepest body alone.
        const auto chain = [](qint64 depth, double lastRadius) {
            SystemBody body;
            body.task = task(depth);
            body.radius = lastRadius;
            for (qint64 id = depth - 1; id >= 1; --id) {
                SystemBody parent;
                parent.task = task(id);
                parent.moons.append(std::move(body));
                body = std::move(parent);
            }
            return body;
        };
        const SystemBody a = chain(100000, 1);
        const SystemBody b = chain(100000, 1);
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // The one difference lies at the deepest level, so a comparison that stopped early would
        // miss it.
        QVERIFY(a != chain(100000, 2));
        QCOMPARE(a.flattened().size(), 100000);
    }
};

QTEST_GUILESS_MAIN(TestSystemLayout)
#include "tst_systemlayout.moc"
