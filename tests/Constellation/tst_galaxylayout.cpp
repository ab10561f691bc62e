/*
 * Checks how GalaxyLayout turns a flat list of projects into stars with places, sizes, tints,
 * links and scene bounds. The cases make Project records with the helpers below, pass them to
 * GalaxyLayout::build and compare the resulting GalaxyModel, while cycle finding, ring packing and
 * the star radius are also called directly. Stars come out depth-first, with siblings sorted by
 * position and then id, and several cases rely on that order to address a star by its index. Star
 * sizes depend on a seed made from the project id, so exact numbers can be expected from one run
 * to the next. The cases share no state.
 */
#include "Constellation/ConstellationTint.h"
#include "Constellation/GalaxyLayout.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A parent of 0 means no parent, so a call with just an id and a title makes a root at position 0
// with no colour of its own.
Project project(qint64 id, const QString& title, qint64 parent = 0, double position = 0, const QString& hex = {})
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.position = position;
    p.hexColor = hex;
    return p;
}

QList<qint64> starIDs(const GalaxyModel& model)
{
    QList<qint64> ids;
    for (const GalaxyStar& star : model.stars)
        ids.append(star.id());
    return ids;
}

// An unknown id reads a default-constructed star, so the answer means something only for ids that
// starIDs has shown to be in the model.
std::optional<qint64> parentOf(const GalaxyModel& model, qint64 id)
{
    return model.starsByID().value(id).parentID;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()));
}

} // namespace

class TestGalaxyLayout : public QObject
{
    Q_OBJECT

private slots:
    // The doubles are compared with == inside QVERIFY because QCOMPARE accepts doubles that are
    // merely close. Even a reordered sum in the layout can change the last bit and fail this case.
    void laysOutTheWorkedExample()
    {
        const GalaxyModel model =
            GalaxyLayout::build({project(1, "Inbox", 0, 1), project(2, "Work", 0, 2), project(3, "Reports", 2, 1)});
        QCOMPARE(starIDs(model), (QList<qint64>{1, 2, 3}));
        QCOMPARE(model.links, (QList<GalaxyLink>{{2, 3}}));

        const GalaxyStar& inbox = model.stars[0];
        QVERIFY(inbox.position.x() == 0 && inbox.position.y() == 0);
        QVERIFY(inbox.radius == 23.303278000559658);
        // The box holds distances from the star's centre, not coordinates. With r = 23.303, left
        // and right are 1.7 * r = 39.616, which beats the label's 26; top is r + 26 = 49.303 and
        // bottom is r + 32 = 55.303.
        QVERIFY(inbox.box ==
                (ConstellationVisualBox{39.61557260095142, 49.30327800055966, 39.61557260095142, 55.30327800055966}));
        QCOMPARE(inbox.depth, 0);
        QCOMPARE(inbox.parentID, std::nullopt);
        QCOMPARE(inbox.seedKey, QStringLiteral("star-1"));
        QCOMPARE(inbox.tint, QStringLiteral("#073b4c"));
        QCOMPARE(inbox.inheritedFrom, std::nullopt);
        QVERIFY(inbox.labelHalfWidth == 26);

        const GalaxyStar& work = model.stars[1];
        // This place lies 256 from the origin: the second root starts at 160 * sqrt(1) = 160 and
        // is pushed out by four steps of 24.
        QVERIFY(work.position.x() == -176.96199266428914);
        QVERIFY(work.position.y() == 184.9877108142162);

        const GalaxyStar& reports = model.stars[2];
        QVERIFY(reports.radius == 18.4029693974182);
        QCOMPARE(reports.depth, 1);
        QCOMPARE(reports.parentID, 2);
        QVERIFY(reports.position.x() == -71.46073243490318);
        QVERIFY(reports.position.y() == 245.98325380814532);

        // Different stars set the edges, each with a margin of 48. Inbox gives the top (-49.303 -
        // 48) and the right (39.616 + 48), Work gives the left, and Reports gives the bottom
        // (245.983 + 50.403 + 48 = 344.386).
        QVERIFY(model.bounds ==
                (SceneBounds{-264.8467049966831, -97.30327800055966, 87.61557260095142, 344.3862232055635}));
        QVERIFY(GalaxyLayout::goldenAngle == 2.399963229728653);
    }

    // A lone root sits at the origin, so its left and top edges are the negated box distances and
    // the margin is taken off them.
    void oneProjectIsItsBoxGrownBy48()
    {
        const GalaxyModel model = GalaxyLayout::build({project(1, "Inbox", 0, 1)});
        QCOMPARE(model.stars.size(), 1);
        QVERIFY(model.links.isEmpty());
        const ConstellationVisualBox box = model.stars[0].box;
        QVERIFY(model.bounds == (SceneBounds{-box.left - 48, -box.top - 48, box.right + 48, box.bottom + 48}));
    }

    // Projects with an id below 1 get no star, so a list holding only such projects must equal the
    // result for an empty list, bounds included.
    void nothingVisibleGivesTheEmptyModel()
    {
        QVERIFY(GalaxyLayout::build({}) == GalaxyModel::empty());
        QVERIFY(GalaxyLayout::build({project(0, "Zero"), project(-3, "Local")}) == GalaxyModel::empty());
        QVERIFY(GalaxyModel::empty().bounds == SceneBounds{});
    }

    // Cycles, self-parents, missing parents, ids below 1 and duplicates, in one fixture.
    void buildsTheForest()
    {
        // 10 points at itself and 20 and 21 at each other, so all three become roots. 22 and 23
        // hang below the cycle without being part of it and keep their parents. 30 and 32 name
        // parents that have no star and become roots too.
        const QList<Project> projects = {
            project(10, "Self", 10, 1),
            project(20, "A", 21, 2),
            project(21, "B", 20, 3),
            project(22, "Below B", 21, 4),
            project(23, "Tail", 22, 5),
            project(30, "Orphan", 99, 6),
            project(31, "Of zero", 0, 7),
            project(32, "Under local", -4, 8),
            project(-4, "Local", 0, 0),
            project(40, "Old", 0, 9),
            project(41, "Child of old", 40, 1),
            project(40, "New", 0, 10),
        };
        const GalaxyModel model = GalaxyLayout::build(projects);
        // Roots by (position, id); children follow their parent depth-first.
        QCOMPARE(starIDs(model), (QList<qint64>{10, 20, 21, 22, 23, 30, 31, 32, 40, 41}));
        QCOMPARE(parentOf(model, 10), std::nullopt);
        QCOMPARE(parentOf(model, 20), std::nullopt);
        QCOMPARE(parentOf(model, 21), std::nullopt);
        QCOMPARE(parentOf(model, 22), 21);
        QCOMPARE(parentOf(model, 23), 22);
        QCOMPARE(parentOf(model, 30), std::nullopt);
        QCOMPARE(parentOf(model, 32), std::nullopt);
        // A link exists only where a parent was kept, so the cut cycle between 20 and 21 leaves
        // none in either direction.
        QCOMPARE(model.links, (QList<GalaxyLink>{{21, 22}, {22, 23}, {40, 41}}));
        // The later record of a repeated id.
        QCOMPARE(model.starsByID().value(40).project.title, QStringLiteral("New"));
        QCOMPARE(model.starsByID().value(23).depth, 2);
    }

    // The hash maps a child to its parent. 1 is its own cycle and 2, 3, 4 form another; 5 and 6
    // lead into that one but are not members. 7 ends at 8, which has no entry, so the walk from 7
    // or 9 must stop there.
    void findsCycleMembersOnly()
    {
        const QHash<qint64, qint64> parents = {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 2}, {6, 5}, {7, 8}, {9, 7}};
        QCOMPARE(GalaxyLayout::cycleMembers(parents), (QSet<qint64>{1, 2, 3, 4}));
        QVERIFY(GalaxyLayout::cycleMembers({}).isEmpty());
    }

    // Siblings are sorted at every level, not just the roots: 7 comes first under 3 through its
    // position -1, while 8 and 9 tie at 7 and fall back to the id. 5 ties with 3 but follows 3's
    // whole subtree.
    void ordersByPositionThenID()
    {
        const GalaxyModel model =
            GalaxyLayout::build({project(5, "E", 0, 2), project(3, "C", 0, 2), project(4, "D", 0, 1),
                                 project(9, "c2", 3, 7), project(8, "c1", 3, 7), project(7, "c0", 3, -1)});
        QCOMPARE(starIDs(model), (QList<qint64>{4, 3, 7, 8, 9, 5}));
        QCOMPARE(model.links, (QList<GalaxyLink>{{3, 7}, {3, 8}, {3, 9}}));
    }

    // Qt Test calls sizesStars once for each row added here. QFETCH finds a column by its name,
    // and its type must be the one given to addColumn.
    void sizesStars_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("labelHalf");
        QTest::newRow("three characters") << "abc" << 26.0;
        QTest::newRow("eight characters") << "abcdefgh" << 28.0;
        QTest::newRow("empty") << "" << 26.0;
        QTest::newRow("trimmed") << " \n abcdefgh\t " << 28.0;
        // Counted in UTF-16 units: the star is two.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9F\x8C\x9F\xF0\x9F\x8C\x9F\xF0\x9F\x8C\x9F"
                                                             "\xF0\x9F\x8C\x9F")
                                        << 28.0;
    }
    void sizesStars()
    {
        QFETCH(QString, title);
        QFETCH(double, labelHalf);
        const GalaxyModel model = GalaxyLayout::build({project(1, title)});
        QVERIFY(model.stars[0].labelHalfWidth == labelHalf);
        const double r = model.stars[0].radius;
        const double d = 1.7 * r;
        // Each side takes the larger of the disc's 1.7 * r and the room for the label: half the
        // label's width sideways, r + 26 above and r + 32 below.
        QVERIFY(model.stars[0].box == (ConstellationVisualBox{std::max(d, labelHalf), std::max(d, r + 26),
                                                              std::max(d, labelHalf), std::max(d, r + 32)}));
    }

    void radiusShrinksWithDepthUpToThree()
    {
        const Project p = project(77, "x");
        const double u = ConstellationSeed::seededUnit(u"star-77-size");
        for (int depth = 0; depth <= 5; ++depth) {
            // The base shrinks from 26 to 18.2, 12.74 and 8.918 and then stays, with a seeded
            // offset of u * 6 - 3 added. Keep the grouping of the sum, since the comparison is
            // exact and another order may round differently.
            const double expected = std::pow(0.7, std::min(depth, 3)) * 26 + (u * 6 + -3);
            QVERIFY(GalaxyLayout::radius(p, depth) == expected);
        }
        QVERIFY(GalaxyLayout::radius(p, 3) == GalaxyLayout::radius(p, 9));
    }

    void packsRings()
    {
        using Ring = GalaxyLayout::ChildRing;
        QVERIFY(GalaxyLayout::packChildRings(0, 50, 100).isEmpty());
        // c = 50: discs of 116 around R = 100 → asin(0.58); capacity floor(π / 0.6187) = 5.
        QCOMPARE(GalaxyLayout::packChildRings(5, 50, 100), (QList<Ring>{{100, 5}}));
        // The second ring lies 120 further out. Its capacity is floor(π / asin(58 / 220)) = 11, so
        // it takes the two children left over from the first ring's five.
        QCOMPARE(GalaxyLayout::packChildRings(7, 50, 100), (QList<Ring>{{100, 5}, {220, 2}}));
        // R ≤ c + 8 gives two per ring.
        QCOMPARE(GalaxyLayout::packChildRings(5, 50, 58), (QList<Ring>{{58, 2}, {178, 3}}));
        // A tiny clearance on a large ring: capacity far beyond the children.
        QCOMPARE(GalaxyLayout::packChildRings(3, 0, 1e9), (QList<Ring>{{1e9, 3}}));
    }

    void fillsInnerRingsFirst()
    {
        // The hub is the only root and the spokes' positions equal their ids, so stars[0] is the
        // hub and the other stars follow in the order in which the rings are filled.
        QList<Project> projects{project(1, "Hub", 0, 0)};
        for (qint64 id = 2; id <= 40; ++id)
            projects.append(project(id, "Spoke", 1, double(id)));
        const GalaxyModel model = GalaxyLayout::build(projects);
        const GalaxyStar hub = model.stars[0];
        QList<double> radii;
        for (qsizetype i = 1; i < model.stars.size(); ++i)
            radii.append(distance(model.stars[i].position, hub.position));
        // Non-decreasing outward, and the first ring is full (more than one star on it).
        for (qsizetype i = 1; i < radii.size(); ++i)
            QVERIFY(radii[i] >= radii[i - 1] - 1e-9);
        // Two stars on one ring differ by rounding alone, hence the tolerance; the next check
        // needs at least one further ring.
        QVERIFY(std::abs(radii[1] - radii[0]) < 1e-9);
        QVERIFY(radii.last() > radii.first() + 1);
    }

    // Later roots move out along their own angle in steps of 24; the first root stays at the origin.
    void pushesRootsOutInSteps()
    {
        QList<Project> projects;
        for (qint64 id = 1; id <= 30; ++id)
            projects.append(project(id, QStringLiteral("Project with a long name %1").arg(id), 0, double(id)));
        const GalaxyModel model = GalaxyLayout::build(projects);
        QVERIFY(model.stars[0].position.x() == 0 && model.stars[0].position.y() == 0);
        int pushed = 0;
        for (qsizetype i = 1; i < model.stars.size(); ++i) {
            const double d = distance(model.stars[i].position, QPointF(0, 0));
            // No project here has children, so the star index is also the root index i, and the
            // undisturbed distance is 160 * sqrt(i). What remains must be a whole, non-negative
            // number of steps.
            const double steps = (d - 160 * std::sqrt(double(i))) / 24;
            QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6 && steps > -1e-6, qPrintable(QString::number(i)));
            pushed += steps > 0.5;
        }
        // Without a single pushed root the loop above would pass on the starting distances alone,
        // so the long titles have to force some overlap.
        QVERIFY(pushed > 0);
    }

    void boundsCoverEveryBox()
    {
        QList<Project> projects;
        // Ids 1 to 10 are roots and the other 40 spread evenly below them: 11 goes under 2, and 20
        // under 1.
        for (qint64 id = 1; id <= 50; ++id)
            projects.append(project(id, QStringLiteral("P%1").arg(id), id > 10 ? (id % 10) + 1 : 0, double(id)));
        const GalaxyModel model = GalaxyLayout::build(projects);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const GalaxyStar& s : model.stars) {
            minX = std::min(minX, s.position.x() - s.box.left);
            minY = std::min(minY, s.position.y() - s.box.top);
            maxX = std::max(maxX, s.position.x() + s.box.right);
            maxY = std::max(maxY, s.position.y() + s.box.bottom);
        }
        QVERIFY(model.bounds == (SceneBounds{minX - 48, minY - 48, maxX + 48, maxY + 48}));
        // Building twice from the same input must give an equal model, so the layout may not
        // depend on hash order or random state.
        QVERIFY(GalaxyLayout::build(projects) == model);
    }

    void tintsFromTheVisibleProjects()
    {
        const GalaxyModel model = GalaxyLayout::build(
            {project(1, "Blue", 0, 0, "#3a86ff"), project(2, "Mid", 1, 0, "#"), project(3, "Leaf", 2, 0),
             project(0, "Hidden", 0, 0, "#ff0000"), project(4, "Under hidden", 0, 0)});
        const QHash<qint64, GalaxyStar> stars = model.starsByID();
        // Mid's "#" does not count as a colour, so Leaf looks past it to Blue. The tint is the
        // changed colour, while inheritedFrom keeps the ancestor's colour as it was given.
        QCOMPARE(stars.value(3).tint, QStringLiteral("#2353a2"));
        QCOMPARE(stars.value(3).inheritedFrom, QStringLiteral("#3a86ff"));
        QCOMPARE(stars.value(1).inheritedFrom, std::nullopt);
        QCOMPARE(stars.value(4).tint, ConstellationTint::seededStarTint(4));
    }

    // This is the opposite of build, where the later of two projects with one id wins.
    void starsByIDKeepsTheFirst()
    {
        GalaxyModel model = GalaxyLayout::build({project(1, "One")});
        GalaxyStar copy = model.stars[0];
        copy.radius = 1;
        model.stars.append(copy);
        QVERIFY(model.starsByID().value(1).radius != 1);
    }

    // A hostile nesting: each project the child of the one before it, coloured every few levels.
    void laysOutADeepChainWithoutRecursion()
    {
        constexpr qint64 depth = 100000;
        QList<Project> projects;
        projects.reserve(depth);
        for (qint64 id = 1; id <= depth; ++id)
            projects.append(project(id, "Level", id - 1, 0, id % 5 == 1 ? QStringLiteral("#3a86ff") : QString()));
        const GalaxyModel model = GalaxyLayout::build(projects);
        QCOMPARE(model.stars.size(), depth);
        QCOMPARE(model.links.size(), depth - 1);
        QCOMPARE(model.stars.last().depth, int(depth - 1));
        QCOMPARE(model.stars.last().parentID, depth - 1);
        // The last id, 100000, has no colour; the nearest coloured ancestor is 99996, four levels
        // up.
        QCOMPARE(model.stars.last().tint, ConstellationTint::dim(QStringLiteral("#3a86ff"), 4));
        // Each level at least doubles the extent of the one below, so a thousand levels overflow the sizes and
        // the places below the root are no longer finite; the layout still ends.
        QVERIFY(model.stars[0].position.x() == 0 && model.stars[0].position.y() == 0);
    }

    // Two roots whose subtrees overflow: no push-out distance clears them, and the layout still ends.
    void rootsOfOverflowingSubtreesStay()
    {
        QList<Project> projects;
        // Ids 1 and 2 are roots and each later id hangs below the one two before it, which gives
        // two chains of 1200 levels, odd and even.
        for (qint64 id = 1; id <= 2400; ++id)
            projects.append(project(id, "Level", id <= 2 ? 0 : id - 2, double(id)));
        const GalaxyModel model = GalaxyLayout::build(projects);
        QCOMPARE(model.stars.size(), 2400);
        QVERIFY(std::isinf(model.bounds.maxX) || std::isnan(model.bounds.maxX));
    }

    void ringsEndWhenSizesOverflow()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Comparisons with NaN are false and infinities give no usable angle, yet the packing must
        // place all three children and stop. Two rings fit the smallest capacity of two: two
        // children, then one.
        QCOMPARE(GalaxyLayout::packChildRings(3, inf, inf).size(), 2);
        QCOMPARE(GalaxyLayout::packChildRings(3, nan, nan).size(), 2);
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc output is included below, where the class is
// already known.
QTEST_GUILESS_MAIN(TestGalaxyLayout)
#include "tst_galaxylayout.moc"
