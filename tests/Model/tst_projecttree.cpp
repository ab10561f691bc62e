/*
 * Checks how ProjectTree turns a flat list of projects into nested nodes and what it derives from
 * them. Most tests build small projects with project(), pass them through ProjectTree::build and
 * compare the result as a short string of ids from describe(). The nodes then feed the tests of
 * paths and filtering, while descendants and parent choices are worked out from the flat list.
 * Much of the data is malformed on purpose, with loops, shared ids and unknown parents, since no
 * project may get lost or be placed twice. Chains of thousands of levels check that depth does no
 * harm.
 */
#include "Model/ProjectTree.h"

#include <QtTest>

#include <algorithm>

namespace {

// Sibling order depends on the locale, so a fixed one keeps the expected trees the same on every
// machine.
const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

// The defaults give an open project at the top level: a parent of 0 means none, and equal
// positions leave the order to the titles.
Project project(qint64 id, const QString& title, qint64 parent = 0, double position = 0, bool archived = false)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.position = position;
    p.isArchived = archived;
    return p;
}

// "1(2 3(4)) 5": ids in tree order, children in parentheses.
QString describe(const QList<ProjectNode>& nodes)
{
    // This recursion uses stack for each level, so it suits the small trees only; the deep chains
    // are measured with depth() instead.
    QStringList parts;
    for (const ProjectNode& node : nodes) {
        QString part = QString::number(node.project.id);
        if (!node.children.isEmpty())
            part += QLatin1Char('(') + describe(node.children) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Counts every node at every level, which shows a project that was dropped or built twice.
int countNodes(const QList<ProjectNode>& nodes)
{
    int count = 0;
    for (const ProjectNode& node : nodes)
        count += 1 + countNodes(node.children);
    return count;
}

// Project 1 at the top, each further project below the one before.
QList<Project> chain(int length, const QString& titlePattern = QStringLiteral("P%1"))
{
    QList<Project> projects;
    // Ids run downwards, so each child is listed before its parent and build cannot rely on having
    // seen the parent. A length of 3 gives ids 3, 2, 1 with parents 2, 1, 0.
    for (int id = length; id >= 1; --id)
        projects.append(project(id, titlePattern.arg(id), id - 1));
    return projects;
}

// Follows first children only, which is the full depth just for a chain. It loops rather than
// recurses, so thousands of levels cost no stack.
int depth(const ProjectNode& node)
{
    int levels = 1;
    for (const ProjectNode* walk = &node; !walk->children.isEmpty(); walk = &walk->children.first())
        ++levels;
    return levels;
}

} // namespace

// The test tables hold QList<Project> columns, which pass through QVariant and need a metatype.
// The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Project)

class TestProjectTree : public QObject
{
    Q_OBJECT

private slots:
    void builds_data()
    {
        QTest::addColumn<QList<Project>>("projects");
        QTest::addColumn<QString>("tree");

        QTest::newRow("empty") << QList<Project>{} << "";
        // Position 1 beats position 2, although Zulu comes after Alpha by title.
        QTest::newRow("position before title")
            << QList<Project>{project(1, "Alpha", 0, 2), project(2, "Zulu", 0, 1)} << "2 1";
        // 2 is less than 10 as a number, while a plain text comparison would put "10" first and a
        // case-sensitive one would split the two spellings.
        QTest::newRow("equal positions: digits by value, case ignored")
            << QList<Project>{project(1, "Plan 10"), project(2, "plan 2")} << "2 1";
        // Id 2 stays ahead of id 1, so a tie is not settled by id; the sort has to be stable among
        // roots and children alike.
        QTest::newRow("identical titles keep the input order")
            << QList<Project>{project(2, "Same"), project(1, "Same"), project(3, "Kid", 1), project(4, "Kid", 1),
                              project(5, "Kid", 2)}
            << "2(5) 1(3 4)";
        QTest::newRow("identical titles keep the input order, reversed")
            << QList<Project>{project(1, "Same"), project(2, "Same"), project(4, "Kid", 1), project(3, "Kid", 1)}
            << "1(4 3) 2";
        // Attic goes before Garden below Home, and Tools finds its parent although it is listed
        // first.
        QTest::newRow("nested, siblings sorted") << QList<Project>{project(3, "Tools", 2), project(1, "Home"),
                                                                   project(2, "Garden", 1), project(4, "Attic", 1)}
                                                 << "1(4 2(3))";
        // No project has id 99, so the orphan counts as a root and its position 0 puts it ahead of
        // 4.
        QTest::newRow("missing parent is top-level, sorted with the roots")
            << QList<Project>{project(4, "Root", 0, 1), project(3, "Orphan", 99, 0)} << "3 4";
        // A project that names itself still appears, as a node without children.
        QTest::newRow("own parent") << QList<Project>{project(1, "Self", 1), project(2, "Root")} << "2 1";
        // No root leads into this loop. Alpha sorts first, so it becomes the top and takes Beta as
        // its child; the link from Alpha back to Beta is dropped.
        QTest::newRow("two naming each other")
            << QList<Project>{project(2, "Beta", 1), project(1, "Alpha", 2)} << "1(2)";
        // None of the three can be reached from a root, so they are taken in sort order. Child has
        // position 0 and goes to the top level before its parent 1 is placed; 1 then takes only 2.
        QTest::newRow("below a loop, sorted first")
            << QList<Project>{project(1, "Alpha", 2, 1), project(2, "Beta", 1, 2), project(3, "Child", 1, 0)}
            << "3 1(2)";
        // With position 5 the same child comes after Alpha, which by then has been built with both
        // of its children.
        QTest::newRow("below a loop, sorted last")
            << QList<Project>{project(1, "Alpha", 2, 1), project(2, "Beta", 1, 2), project(3, "Child", 1, 5)}
            << "1(2 3)";
        // The root is built first, then the loop is opened at B, which sorts before C.
        QTest::newRow("loop below a root stays unreached")
            << QList<Project>{project(1, "Root"), project(2, "B", 3), project(3, "C", 2)} << "1 2(3)";
        // Kid names id 5, which two projects carry. It is placed once, under the one with the
        // lower position, so the count still matches the input.
        QTest::newRow("shared id: children under the first built")
            << QList<Project>{project(5, "First", 0, 0), project(5, "Second", 0, 1), project(6, "Kid", 5)} << "5(6) 5";
    }
    void builds()
    {
        QFETCH(QList<Project>, projects);
        QFETCH(QString, tree);
        const QList<ProjectNode> nodes = ProjectTree::build(projects, englishUS);
        QCOMPARE(describe(nodes), tree);
        // The string alone would not tell whether the expected text itself left a project out.
        QCOMPARE(countNodes(nodes), projects.size());
    }

    void sharedIDsArePlacedByTheirOwnParents()
    {
        // The second 5 sits below 7 and the first is a root, so each follows its own parent field.
        // Kid goes to the first, which is built earlier.
        const QList<Project> projects{project(5, "First", 0, 0), project(7, "Holder", 0, 1), project(5, "Second", 7, 0),
                                      project(6, "Kid", 5)};
        const QList<ProjectNode> nodes = ProjectTree::build(projects, englishUS);
        QCOMPARE(describe(nodes), QStringLiteral("5(6) 7(5)"));
        // describe() prints ids only, so the titles have to tell the two projects with id 5 apart.
        QCOMPARE(nodes[0].project.title, QStringLiteral("First"));
        QCOMPARE(nodes[1].children[0].project.title, QStringLiteral("Second"));
    }

    void listsPaths()
    {
        const QList<ProjectNode> nodes =
            ProjectTree::build({project(3, "Tools", 2), project(1, "Home", 0, 1), project(2, "Garden", 1),
                                project(4, "Work", 0, 2), project(5, "A / B", 4)},
                               englishUS);
        QStringList paths;
        QList<qint64> ids;
        for (const ProjectPath& path : ProjectTree::paths(nodes)) {
            paths.append(path.path);
            ids.append(path.project.id);
        }
        // Each parent comes right before its subtree. The title "A / B" holds the separator and is
        // not escaped, so a path cannot be split back into titles.
        QCOMPARE(paths, QStringList({"Home", "Home / Garden", "Home / Garden / Tools", "Work", "Work / A / B"}));
        QCOMPARE(ids, QList<qint64>({1, 2, 3, 4, 5}));
        QVERIFY(ProjectTree::paths({}).isEmpty());
    }

    void pathsStartFromAPrefix()
    {
        // The prefix is joined with the same separator as a parent's path would be.
        const QList<ProjectPath> paths = ProjectTree::paths({ProjectNode{project(1, "Q1"), {}}}, "Work");
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].path, QStringLiteral("Work / Q1"));
    }

    void filtersArchived()
    {
        const QList<ProjectNode> nodes = ProjectTree::build(
            {project(1, "Archived", 0, 0, true), project(2, "Open child", 1), project(3, "Open", 0, 1),
             project(4, "Kept", 3, 0), project(5, "Archived child", 4, 0, true), project(6, "Below archived", 5),
             project(7, "Kept sibling", 4, 1)},
            englishUS);
        // build keeps archived projects; leaving them out is up to filtered().
        QCOMPARE(describe(nodes), QStringLiteral("1(2) 3(4(5(6) 7))"));
        // An archived project takes its whole subtree with it: the open project 2 goes with 1, and
        // 6 goes with 5, while 7 stays.
        QCOMPARE(describe(ProjectTree::filtered(nodes, false)), QStringLiteral("3(4(7))"));
        QCOMPARE(ProjectTree::filtered(nodes, true), nodes);
    }

    // A hostile reply may nest projects thousands deep; nothing may take stack space per level.
    void handlesDeepChains()
    {
        const int length = 12000;
        const QList<ProjectNode> nodes = ProjectTree::build(chain(length), englishUS);
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(depth(nodes[0]), length);

        const QList<ProjectPath> paths = ProjectTree::paths(nodes);
        QCOMPARE(paths.size(), length);
        QCOMPARE(paths[1].path, QStringLiteral("P1 / P2"));
        QCOMPARE(paths.last().project.id, length);

        // A second build shares no data with the first, so the comparison and the hash have to go
        // through all the levels instead of stopping at a shared list.
        QList<ProjectNode> again = ProjectTree::build(chain(length), englishUS);
        QCOMPARE(again, nodes);
        QCOMPARE(qHash(again[0]), qHash(nodes[0]));
        ProjectNode* walk = &again[0];
        // Stops at the last but one level, so that the node changed below is the deepest. With a
        // length of 4 it takes two steps, from project 1 to project 3.
        for (int level = 1; level < length - 1; ++level)
            walk = &walk->children[0];
        walk->children[0].project.isArchived = true;
        // The trees differ only at the very bottom, so a comparison that gave up early would miss
        // it.
        QVERIFY(again != nodes);

        const QList<ProjectNode> kept = ProjectTree::filtered(again, false);
        QCOMPARE(depth(kept[0]), length - 1);
        QCOMPARE(ProjectTree::filtered(again, true), again);
    }

    void capsLongPathsAtTheFront()
    {
        // Each title is 93 letters and its own id, so its length grows with the digits: 94
        // characters up to id 9, then 95.
        const QString tail = QStringLiteral("x").repeated(93) + QStringLiteral("%1");
        const QList<ProjectPath> paths = ProjectTree::paths(ProjectTree::build(chain(3000, tail), englishUS));
        QCOMPARE(paths.size(), 3000);
        for (const ProjectPath& path : paths)
            QVERIFY(path.path.size() <= ProjectTree::maxPathLength);
        // Ten levels of about a hundred characters still fit; the eleventh does not.
        QCOMPARE(paths[9].path.size(), 10 * 94 + 9 * 3 + 1);
        // The tenth path has 940 + 27 + 1 = 968 characters and is whole. The next title would add
        // 3 + 95 and make 1066, so that path is cut and opens with the ellipsis.
        QVERIFY(!paths[9].path.startsWith(u'…'));
        QVERIFY(paths[10].path.startsWith(u'…'));
        const QString last = paths.last().path;
        // The ellipsis counts towards the limit, and the path fills it exactly.
        QCOMPARE(last.size(), ProjectTree::maxPathLength);
        QVERIFY(last.startsWith(u'…'));
        QVERIFY(last.endsWith(QStringLiteral(" / ") + tail.arg(3000)));
        QVERIFY(last.endsWith(tail.arg(2999) + QStringLiteral(" / ") + tail.arg(3000)));

        // The cut never splits a character.
        const QString emoji = QStringLiteral("\U0001F600");
        // Each emoji takes two UTF-16 units, so this title is 1200 units long and must be cut.
        const ProjectNode wide{project(1, emoji.repeated(600)), {}};
        const QString cut = ProjectTree::paths({wide}).first().path;
        QVERIFY(cut.startsWith(u'…'));
        QVERIFY(cut.size() <= ProjectTree::maxPathLength);
        // After the one-unit ellipsis only whole pairs may remain. A cut through a pair would
        // leave half a character in front and fail here.
        QVERIFY(cut.mid(1) == emoji.repeated((cut.size() - 1) / 2));
    }

    void walksDescendants_data()
    {
        QTest::addColumn<QList<Project>>("projects");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QList<qint64>>("expected");
        // 1 ─ 2 ─ 4, 1 ─ 3; 5 alone. A child listed before its parent is still found.
        const QList<Project> tree{project(4, "D", 2), project(1, "A"), project(2, "B", 1), project(3, "C", 1),
                                  project(5, "E")};
        // The start itself is not among its descendants here.
        QTest::newRow("whole subtree") << tree << qint64(1) << QList<qint64>{2, 3, 4};
        QTest::newRow("middle") << tree << qint64(2) << QList<qint64>{4};
        QTest::newRow("leaf") << tree << qint64(4) << QList<qint64>{};
        QTest::newRow("unknown id") << tree << qint64(99) << QList<qint64>{};
        // Once a loop leads back to the start, the start does count as its own descendant.
        QTest::newRow("cycle leads back to the start")
            << QList<Project>{project(1, "A", 3), project(2, "B", 1), project(3, "C", 2)} << qint64(1)
            << QList<qint64>{1, 2, 3};
        QTest::newRow("self-parent") << QList<Project>{project(1, "A", 1), project(2, "B", 1)} << qint64(1)
                                     << QList<qint64>{1, 2};
        // 2 and 3 name only each other, so no link joins them to 1 and they are not found.
        QTest::newRow("cycle below the start")
            << QList<Project>{project(1, "A"), project(2, "B", 3), project(3, "C", 2), project(4, "D", 1)}
            << qint64(1) << QList<qint64>{4};
        QTest::newRow("duplicate ids") << QList<Project>{project(2, "B", 1), project(2, "B'", 1)} << qint64(1)
                                       << QList<qint64>{2};
    }
    void walksDescendants()
    {
        QFETCH(QList<Project>, projects);
        QFETCH(qint64, start);
        QFETCH(QList<qint64>, expected);
        // The ids come in no fixed order, so they are sorted before the comparison.
        QList<qint64> found = ProjectTree::descendants(projects, start).values();
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);
    }

    void walksADeepChainAndAWideFan()
    {
        QCOMPARE(ProjectTree::descendants(chain(20000), 1).size(), 19999);
        QList<Project> fan{project(1, "Root")};
        for (int id = 2; id <= 5001; ++id)
            fan.append(project(id, "Leaf", 1));
        QCOMPARE(ProjectTree::descendants(fan, 1).size(), 5000);
    }

    void offersParentChoices()
    {
        // 1 ─ 2 ─ 3; 4 ─ 5; 6 not writable.
        const QList<Project> projects{project(1, "A"), project(2, "B", 1), project(3, "C", 2), project(4, "D"),
                                      project(5, "E", 4), project(6, "F")};
        // Writable paths in their own order, which the choices keep.
        const QList<ProjectPath> writable{{project(4, "D"), "D"}, {project(5, "E", 4), "D / E"},
                                          {project(1, "A"), "A"}, {project(2, "B", 1), "A / B"},
                                          {project(3, "C", 2), "A / B / C"}};
        const auto ids = [](const QList<ProjectPath>& paths) {
            QList<qint64> out;
            for (const ProjectPath& path : paths)
                out.append(path.id());
            return out;
        };
        // Without a project to move, nothing is left out.
        QCOMPARE(ProjectTree::parentChoices(writable, projects, std::nullopt), writable);
        // Moving 2 rules out 2 itself and 3 below it, as either would close a loop. Its present
        // parent 1 is still offered.
        QCOMPARE(ids(ProjectTree::parentChoices(writable, projects, 2)), (QList<qint64>{4, 5, 1}));
        QCOMPARE(ids(ProjectTree::parentChoices(writable, projects, 1)), (QList<qint64>{4, 5}));
        // Project 6 is not among the writable paths and has nothing below it, so all five remain.
        QCOMPARE(ids(ProjectTree::parentChoices(writable, projects, 6)), (QList<qint64>{4, 5, 1, 2, 3}));
        QCOMPARE(ids(ProjectTree::parentChoices(writable, projects, 3)), (QList<qint64>{4, 5, 1, 2}));
    }

    void comparesWholeSubtrees()
    {
        const ProjectNode leaf{project(1, "A"), {}};
        const ProjectNode withChild{project(1, "A"), {ProjectNode{project(2, "B", 1), {}}}};
        QVERIFY(leaf != withChild);
        QCOMPARE(withChild, (ProjectNode{project(1, "A"), {ProjectNode{project(2, "B", 1), {}}}}));
        QCOMPARE(qHash(withChild), qHash(ProjectNode{project(1, "A"), {ProjectNode{project(2, "B", 1), {}}}}));
        // Unequal values may share a hash in general, but this pair must not, which shows that the
        // children go into it.
        QVERIFY(qHash(leaf) != qHash(withChild));
        ProjectNode renamed = withChild;
        // Writing through the copy detaches its list of children, so withChild keeps its old
        // title.
        renamed.children[0].project.title = "C";
        QVERIFY(renamed != withChild);

        const ProjectPath path{project(1, "A"), "A"};
        QCOMPARE(path, (ProjectPath{project(1, "A"), "A"}));
        QVERIFY(path != (ProjectPath{project(1, "A"), "B"}));
        QCOMPARE(path.id(), 1);
    }
};

// The tests need an event loop at most, so a QCoreApplication is enough. The moc output is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProjectTree)
#include "tst_projecttree.moc"
