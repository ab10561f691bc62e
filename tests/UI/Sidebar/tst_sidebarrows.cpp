// The sidebar's rules without widgets: the rows of each section, the favourites order, the stored collapsed set,
// badges, and the context-menu entries with what each one does to the session.
#include "FakeBackend.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "SessionFakes.h"

#include "SidebarTesting.h"

#include "UI/Sidebar/SidebarRows.h"

#include <QtTest>

namespace {

using SidebarTesting::project;

Project favourite(qint64 id, const QString& title)
{
    Project p = project(id, title);
    p.isFavorite = true;
    return p;
}

// Takes its argument by value, so the caller's project keeps its own flag and calls can be nested,
// as in archived(favourite(...)).
Project archived(Project p)
{
    p.isArchived = true;
    return p;
}

QStringList titles(const QList<SidebarRow>& rows)
{
    QStringList out;
    for (const SidebarRow& row : rows)
        out.append(row.title);
    return out;
}

// Keeps one section's rows without its header, in their original order. Only the top level is
// walked: child projects stay inside their parent's children, so the size of the result counts
// root rows, not the whole tree.
QList<SidebarRow> section(const QList<SidebarRow>& rows, SidebarRow::Section wanted)
{
    QList<SidebarRow> out;
    for (const SidebarRow& row : rows) {
        if (row.section == wanted && row.kind != SidebarRow::Kind::header)
            out.append(row);
    }
    return out;
}

bool hasHeader(const QList<SidebarRow>& rows, SidebarRow::Section wanted)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&](const SidebarRow& row) {
        return row.kind == SidebarRow::Kind::header && row.section == wanted;
    });
}

// The project list and the tree must come from the same projects. A test that changes the projects
// afterwards has to build the tree again, or the Projects section would still be made from the old
// tree.
SidebarInput inputWith(const QList<Project>& projects)
{
    SidebarInput in;
    in.projects = projects;
    in.projectTree = ProjectTree::build(projects);
    return in;
}

// Passed explicitly wherever the expected order or digit grouping depends on the locale, so that
// the result doesn't vary with the machine running the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

// Lets a Project be a column type in the data-driven menu test. The macro has to stand at global
// scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Project)

class TestSidebarRows : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the first test function, so code that falls back on the default
    // QLocale works in US English too.
    void initTestCase() { QLocale::setDefault(english); }

    void collapsedTextReadsOnlyPlainIntegers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty") << QString() << QList<qint64>{};
        // Three pieces survive: 5, 12 and +7, which reads as 7. The word, the empty piece and " 9"
        // with its leading space are dropped one by one, without spoiling the rest of the text.
        QTest::newRow("pieces") << QStringLiteral("5,abc,,12,+7, 9") << QList<qint64>{5, 7, 12};
        // 03 is read as the number 3, so all three pieces fall together into one id.
        QTest::newRow("repeated") << QStringLiteral("3,3,03") << QList<qint64>{3};
        // The first number is one more than the largest qint64 and is dropped instead of wrapping
        // round or being clamped. The second is exactly the smallest qint64 and is kept, and
        // negative ids are valid in general.
        QTest::newRow("range") << QStringLiteral("9223372036854775808,-9223372036854775808,-2")
                               << QList<qint64>{std::numeric_limits<qint64>::min(), -2};
        // A sign without digits is no number, a trailing space spoils a piece just as a leading
        // one does, and a fraction is refused whole instead of being cut down to 1.
        QTest::newRow("signs alone") << QStringLiteral("+,-,1 ,1.5") << QList<qint64>{};
    }
    void collapsedTextReadsOnlyPlainIntegers()
    {
        QFETCH(QString, stored);
        QFETCH(QList<qint64>, ids);
        // Compared as sets, so the order of the ids in a data row has no meaning.
        QCOMPARE(SidebarRows::decodeCollapsed(stored), QSet<qint64>(ids.cbegin(), ids.cend()));
    }

    void collapsedTextWritesAscendingDecimal()
    {
        QCOMPARE(SidebarRows::encodeCollapsed({}), QString());
        // The order is numeric: sorted as text, 30 would come before 4. A fixed order also means
        // that equal sets give equal text, whatever order the hash set iterates in.
        QCOMPARE(SidebarRows::encodeCollapsed({30, 4, -2}), QStringLiteral("-2,4,30"));
        // Expanding 12 out of the messy text leaves only what was read.
        QSet<qint64> set = SidebarRows::decodeCollapsed(u"5,abc,,12,+7, 9");
        // Decoding gave 5, 7 and 12, so 5 and 7 remain. The pieces that could not be read are not
        // carried along: writing the set back drops "abc" and " 9" from the text for good.
        set.remove(12);
        QCOMPARE(SidebarRows::encodeCollapsed(set), QStringLiteral("5,7"));
    }

    void tasksSectionFollowsTheCountsAndTheStarChartSetting()
    {
        // Upcoming and Forecast are left out on purpose, to show what a missing entry gives.
        // Completed and the star chart get a 9 that must not turn up in any row.
        const QHash<SidebarSelection, qint64> counts{{SidebarSelection::all(), 4},
                                                     {SidebarSelection::today(), 1},
                                                     {SidebarSelection::favorites(), 2},
                                                     {SidebarSelection::completed(), 9},
                                                     {SidebarSelection::constellation(), 9}};
        const QList<SidebarRow> off = SidebarRows::taskItems(counts, false);
        QCOMPARE(titles(off), (QStringList{"All Tasks", "Today", "Upcoming", "Forecast", "Favorites", "Completed"}));
        // The setting adds one row at the very end, so the six rows before it keep their places
        // whether it is on or off.
        const QList<SidebarRow> on = SidebarRows::taskItems(counts, true);
        QCOMPARE(on.size(), 7);
        QCOMPARE(on.last().title, QStringLiteral("Constellation"));
        QCOMPARE(on.last().systemImage, QStringLiteral("sparkles"));
        QCOMPARE(on.last().selection, SidebarSelection::constellation());

        QStringList symbols;
        QList<qint64> shown;
        for (const SidebarRow& row : on) {
            symbols.append(row.systemImage);
            shown.append(row.count);
        }
        QCOMPARE(symbols,
                 (QStringList{"tray.full", "sun.max", "calendar", "calendar", "star", "checkmark.circle", "sparkles"}));
        // Missing lists count 0; the completed list and the star chart never count.
        QCOMPARE(shown, (QList<qint64>{4, 1, 0, 0, 2, 0, 0}));
    }

    void favouritesAreSortedByTitleStablyAndNeverArchived()
    {
        // The titles are compared with digits read as numbers, so "Project 9" comes before
        // "Project 10", which a plain text comparison would reverse. The two projects called
        // "Same" keep their input order, 4 before 6. Project 2 is left out as no favourite, and
        // project 5 because it is archived although it is one.
        const QList<Project> projects{
            favourite(1, QStringLiteral("Project 10")),      project(2, QStringLiteral("Alpha")),
            favourite(3, QStringLiteral("Project 9")),       favourite(4, QStringLiteral("Same")),
            archived(favourite(5, QStringLiteral("Attic"))), favourite(6, QStringLiteral("Same"))};
        QList<qint64> ids;
        for (const Project& p : SidebarRows::favoriteProjects(projects, english))
            ids.append(p.id);
        QCOMPARE(ids, (QList<qint64>{3, 1, 4, 6}));
    }

    void projectsSectionShowsLoadingNothingOrTheFilteredTree()
    {
        // The loading row appears only while there is no tree to show. It takes the place of the
        // "No Projects" row, so an unfinished load is not mistaken for an empty account.
        SidebarInput loading;
        loading.isLoadingProjects = true;
        QList<SidebarRow> rows = section(SidebarRows::build(loading), SidebarRow::Section::projects);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().kind, SidebarRow::Kind::loading);
        QCOMPARE(rows.first().title, QStringLiteral("Loading Projects…"));
        QVERIFY(!rows.first().isSelectable());

        rows = section(SidebarRows::build(SidebarInput()), SidebarRow::Section::projects);
        QCOMPARE(titles(rows), QStringList{"No Projects"});
        QCOMPARE(rows.first().kind, SidebarRow::Kind::placeholder);

        // A tree already there stays while projects load again.
        SidebarInput cached = inputWith({project(1, QStringLiteral("Home"))});
        cached.isLoadingProjects = true;
        QCOMPARE(titles(section(SidebarRows::build(cached), SidebarRow::Section::projects)), QStringList{"Home"});

        // Every project archived and hidden: the header stays, with no rows and without "No Projects".
        const QList<SidebarRow> all = SidebarRows::build(inputWith({archived(project(1, QStringLiteral("Old")))}));
        QVERIFY(hasHeader(all, SidebarRow::Section::projects));
        QVERIFY(section(all, SidebarRow::Section::projects).isEmpty());
    }

    void parentsAreJudgedOnTheTreeAsShown()
    {
        // A favourite parent whose only child is archived.
        Project parent = favourite(1, QStringLiteral("Home"));
        // The last argument is the parent's id, which puts Attic below Home in the tree.
        const QList<Project> projects{parent, archived(project(2, QStringLiteral("Attic"), 1))};
        SidebarInput in = inputWith(projects);

        // The archived child is filtered out before the parent flag is worked out. Home therefore
        // counts as a leaf with the small dot of 8, although the unfiltered tree gives it a child.
        QList<SidebarRow> tree = section(SidebarRows::build(in), SidebarRow::Section::projects);
        QCOMPARE(tree.size(), 1);
        QVERIFY(!tree.first().isParent);
        QCOMPARE(tree.first().dotSize, 8.0);

        // Only the flag changes and the input's tree stays the same, so the filtering happens on
        // each build. With Attic visible, Home becomes a parent and its dot grows from 8 to 10.
        in.showArchivedProjects = true;
        tree = section(SidebarRows::build(in), SidebarRow::Section::projects);
        QVERIFY(tree.first().isParent);
        QCOMPARE(tree.first().dotSize, 10.0);
        QCOMPARE(tree.first().children.size(), 1);
        QVERIFY(tree.first().children.first().isArchived);

        // The same project among the favourites is a plain row leading to the same place.
        const QList<SidebarRow> favourites = section(SidebarRows::build(in), SidebarRow::Section::favorites);
        QCOMPARE(favourites.size(), 1);
        QVERIFY(!favourites.first().isParent);
        QVERIFY(favourites.first().children.isEmpty());
        QCOMPARE(favourites.first().dotSize, 8.0);
        QCOMPARE(favourites.first().selection, tree.first().selection);
    }

    void filtersOnlyOnAServerAndTagsOrNoTags()
    {
        // A saved filter is carried as a Project with a negative id. The row's selection is made
        // with savedFilter and keeps that id, -2, unchanged.
        Project filter = project(-2, QStringLiteral("Due this week"));
        SidebarInput in;
        in.mode = WorkspaceMode::server;
        // The Filters header needs both server mode and at least one saved filter. This is the
        // opposite of the Projects and Tags sections, which show a placeholder row when they have
        // nothing to list.
        QVERIFY(!hasHeader(SidebarRows::build(in), SidebarRow::Section::filters));
        in.savedFilters = {filter};
        QList<SidebarRow> rows = SidebarRows::build(in);
        QVERIFY(hasHeader(rows, SidebarRow::Section::filters));
        const QList<SidebarRow> filters = section(rows, SidebarRow::Section::filters);
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first().selection, SidebarSelection::savedFilter(-2));
        QCOMPARE(filters.first().systemImage, QStringLiteral("line.3.horizontal.decrease.circle"));
        QCOMPARE(filters.first().count, 0);
        // The saved filter is still in the input, so it is the mode alone that removes the section
        // now.
        in.mode = WorkspaceMode::local;
        QVERIFY(!hasHeader(SidebarRows::build(in), SidebarRow::Section::filters));

        QCOMPARE(titles(section(SidebarRows::build(in), SidebarRow::Section::tags)), QStringList{"No Tags"});
        in.labelSummaries = {
            TaskLabelSummary{7, VikunjaLabel{7, QStringLiteral("<b>Home</b>"), QStringLiteral("ff0000")}, 3}};
        const QList<SidebarRow> tags = section(SidebarRows::build(in), SidebarRow::Section::tags);
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags.first().title, QStringLiteral("<b>Home</b>"));
        QCOMPARE(tags.first().selection, SidebarSelection::label(7));
        QCOMPARE(tags.first().count, 3);
        QCOMPARE(tags.first().dotSize, 8.0);

        // Section order, headers included.
        in.mode = WorkspaceMode::server;
        // A favourite is needed here for the Favorite Projects header to be among the five. The
        // saved filter and the tag set earlier supply the other optional content.
        in.projects = {favourite(1, QStringLiteral("Home"))};
        in.projectTree = ProjectTree::build(in.projects);
        QStringList headers;
        for (const SidebarRow& row : SidebarRows::build(in)) {
            if (row.kind == SidebarRow::Kind::header)
                headers.append(row.title);
        }
        QCOMPARE(headers, (QStringList{"Tasks", "Favorite Projects", "Projects", "Filters", "Tags"}));
    }

    void countsComeFromTheSessionsTables()
    {
        SidebarInput in = inputWith({project(1, QStringLiteral("Home")), project(2, QStringLiteral("Child"), 1)});
        // Counts are looked up by project id. Project 1 has no entry and shows 0: the 1200 tasks
        // of its child are not added to the parent.
        in.projectTaskCounts = {{2, 1200}};
        const QList<SidebarRow> tree = section(SidebarRows::build(in), SidebarRow::Section::projects);
        QCOMPARE(tree.first().count, 0);
        QCOMPARE(tree.first().children.first().count, 1200);
        // A change of counts alone keeps the shape; a new title does not.
        SidebarInput recounted = in;
        // The new table replaces the old one, so Home goes from 0 to 3 and its child from 1200 to
        // 0. Comparing shapes must overlook both, children included, while the equality operator
        // must notice them.
        recounted.projectTaskCounts = {{1, 3}};
        const auto home = [](const SidebarInput& input) {
            return section(SidebarRows::build(input), SidebarRow::Section::projects).first();
        };
        QVERIFY(home(in).sameShape(home(recounted)));
        QVERIFY(!(home(in) == home(recounted)));
        SidebarInput renamed = inputWith({project(1, QStringLiteral("House")), project(2, QStringLiteral("Child"), 1)});
        QVERIFY(!home(in).sameShape(home(renamed)));
    }

    // Counting the rows again after a change of counts alone gives what a build gives; any other change is a new
    // shape, which counting refuses.
    void recountingGivesWhatABuildGives_data()
    {
        // The number selects a case of the switch in the test below, so the two lists have to be
        // changed together.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sameShape");
        QTest::newRow("a smart list's count") << 0 << true;
        QTest::newRow("a child project's count") << 1 << true;
        QTest::newRow("a favourite's count") << 2 << true;
        QTest::newRow("a tag's count") << 3 << true;
        QTest::newRow("every count to zero") << 4 << true;
        QTest::newRow("a project renamed") << 5 << false;
        QTest::newRow("a tag renamed") << 6 << false;
        QTest::newRow("a tag added") << 7 << false;
        // The input never sets this option before switching it off, so the expected difference in
        // shape also relies on the star chart being on by default.
        QTest::newRow("the star chart switched off") << 8 << false;
    }

    void recountingGivesWhatABuildGives()
    {
        QFETCH(int, change);
        QFETCH(bool, sameShape);
        SidebarInput before = inputWith({favourite(1, QStringLiteral("Home")), project(2, QStringLiteral("Child"), 1),
                                         project(3, QStringLiteral("Garden"))});
        before.mode = WorkspaceMode::server;
        before.savedFilters = {project(-2, QStringLiteral("Urgent"))};
        before.smartListCounts = {{SidebarSelection::all(), 7}, {SidebarSelection::today(), 2}};
        before.projectTaskCounts = {{1, 3}, {2, 4}};
        VikunjaLabel red;
        red.id = 5;
        red.title = QStringLiteral("Red");
        VikunjaLabel blue = red;
        blue.id = 6;
        blue.title = QStringLiteral("Blue");
        // Blue stands first and red second, and the cases below reach them by position: index 0 is
        // blue, index 1 is red.
        before.labelSummaries = {TaskLabelSummary{6, blue, 1}, TaskLabelSummary{5, red, 2}};

        SidebarInput after = before;
        switch (change) {
        case 0:
            after.smartListCounts[SidebarSelection::today()] = 3;
            break;
        case 1:
            after.projectTaskCounts[2] = 9;
            break;
        case 2:
            // Project 1 has a row among the favourites and another in the tree, so recounting must
            // bring both from 3 down to 0.
            after.projectTaskCounts[1] = 0;
            break;
        case 3:
            after.labelSummaries[1].openTaskCount = 8;
            break;
        case 4:
            // The tables are emptied, not filled with zeros. Recounting must therefore write 0
            // into rows whose key is gone; skipping them would leave the old 7, 2, 3 and 4
            // standing.
            after.smartListCounts.clear();
            after.projectTaskCounts.clear();
            for (TaskLabelSummary& summary : after.labelSummaries)
                summary.openTaskCount = 0;
            break;
        case 5:
            // Index 2 is Garden. The tree is built again so that the new title is in both the list
            // and the tree, as it would be in real input.
            after.projects[2].title = QStringLiteral("Yard");
            after.projectTree = ProjectTree::build(after.projects);
            break;
        case 6:
            after.labelSummaries[0].label.title = QStringLiteral("Navy");
            break;
        case 7:
            after.labelSummaries.append(TaskLabelSummary{9, red, 1});
            break;
        case 8:
            after.constellationEnabled = false;
            break;
        }
        QCOMPARE(SidebarRows::sameShape(before, after), sameShape);
        if (!sameShape)
            return;
        const QList<SidebarRow> handedOut = SidebarRows::build(before, english);
        // The copy shares its data with the original, since QList is implicitly shared. Recounting
        // has to detach before it writes, at the nested children too, or rows already given to
        // someone else would change under them.
        QList<SidebarRow> rows = handedOut;
        // The rows are updated in place and the result tells whether that was possible. Comparing
        // with a full build then covers titles, selections and children as well as the counts.
        QVERIFY(SidebarRows::recount(rows, after));
        QVERIFY(rows == SidebarRows::build(after, english));
        // The rows handed out before stay as they were.
        QVERIFY(handedOut == SidebarRows::build(before, english));
    }

    void badgesUseTheLocalesDigitGrouping_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("badge");
        // A count of zero gives empty text, so such a row shows no badge instead of a "0".
        QTest::newRow("zero") << qint64(0) << english << QString();
        QTest::newRow("one") << qint64(1) << english << QStringLiteral("1");
        QTest::newRow("grouped") << qint64(1200) << english << QStringLiteral("1,200");
        QTest::newRow("german") << qint64(1200) << QLocale(QLocale::German, QLocale::Germany)
                                << QStringLiteral("1.200");
        // Qt's C locale leaves out group separators by default, so formatting with it directly
        // would give 1200. The badge must be grouped with commas all the same.
        QTest::newRow("C locale") << qint64(1200) << QLocale::c() << QStringLiteral("1,200");
    }
    void badgesUseTheLocalesDigitGrouping()
    {
        QFETCH(qint64, count);
        QFETCH(QLocale, locale);
        QFETCH(QString, badge);
        QCOMPARE(SidebarRows::badgeText(count, locale), badge);
    }

    void accessibleTextCombinesTheRowsParts()
    {
        SidebarInput in = inputWith({archived(favourite(1, QStringLiteral("Home")))});
        // Without this the archived project would be filtered out, and taking the first row of an
        // empty section would fail.
        in.showArchivedProjects = true;
        in.projectTaskCounts = {{1, 2500}};
        const SidebarRow row = section(SidebarRows::build(in), SidebarRow::Section::projects).first();
        // The parts are joined by a comma and a space in a fixed order: title, favourite,
        // archived, count. The count is grouped like a badge, and a part that doesn't apply is
        // left out, as the zero count below shows.
        QCOMPARE(SidebarRows::accessibleText(row, english), QStringLiteral("Home, Favorite, Archived, 2,500"));
        QCOMPARE(SidebarRows::accessibleText(SidebarRows::taskItems({}, false).first(), english),
                 QStringLiteral("All Tasks"));
    }

    void archiveSwitchNamesWhatItWillDo()
    {
        // The text names the action a click would perform, while the symbol follows the present
        // state: filled when archived projects are being shown.
        QCOMPARE(SidebarRows::archiveToggleText(false), QStringLiteral("Show Archived Projects"));
        QCOMPARE(SidebarRows::archiveToggleSymbol(false), QStringLiteral("archivebox"));
        QCOMPARE(SidebarRows::archiveToggleText(true), QStringLiteral("Hide Archived Projects"));
        QCOMPARE(SidebarRows::archiveToggleSymbol(true), QStringLiteral("archivebox.fill"));
    }

    void projectMenuByPermissionAndArchiveFlag_data()
    {
        // The enabled column lists only the titles that can be chosen, separators excluded. The
        // symbols column has one item for every entry, with an empty string for a separator, so it
        // lines up with the entries.
        QTest::addColumn<Project>("shown");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("symbols");

        Project readOnly = project(1, QStringLiteral("Shared"));
        // Without write permission, only the favourite switch and the info entry stay available.
        // The other entries are disabled, not removed, so the menu has the same layout for every
        // project.
        readOnly.maxPermission = 0;
        QTest::newRow("read-only") << readOnly
                                   << QStringList{"New Sub-project…", "Edit Project…", "-", "Add to Favorites",
                                                  "Archive Project…", "Project Info…", "-", "Delete Project…"}
                                   << QStringList{"Add to Favorites", "Project Info…"}
                                   << QStringList{"", "", "", "star", "archivebox", "info.circle", "", ""};

        // For this archived favourite, adding a sub-project and changing the favourite are
        // disabled, while editing, unarchiving and deleting remain possible.
        Project writableArchived = archived(favourite(2, QStringLiteral("Old")));
        QTest::newRow("archived") << writableArchived
                                  << QStringList{"New Sub-project…",  "Edit Project…", "-", "Remove from Favorites",
                                                 "Unarchive Project", "Project Info…", "-", "Delete Project…"}
                                  << QStringList{"Edit Project…", "Unarchive Project", "Project Info…",
                                                 "Delete Project…"}
                                  << QStringList{"", "", "", "star.slash", "tray.and.arrow.up", "info.circle", "", ""};

        // Only 0 is read-only: a reply without a permission (-1 here) allows everything.
        Project unknown = project(3, QStringLiteral("Home"));
        unknown.maxPermission = -1;
        QTest::newRow("negative permission")
            << unknown << QStringList{"New Sub-project…", "Edit Project…", "-", "Add to Favorites",
                                      "Archive Project…", "Project Info…", "-", "Delete Project…"}
            << QStringList{"New Sub-project…", "Edit Project…", "Add to Favorites",
                           "Archive Project…", "Project Info…", "Delete Project…"}
            << QStringList{"", "", "", "star", "archivebox", "info.circle", "", ""};
    }
    void projectMenuByPermissionAndArchiveFlag()
    {
        QFETCH(Project, shown);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, symbols);
        QStringList gotEntries, gotEnabled, gotSymbols;
        for (const SidebarMenuEntry& entry : SidebarMenus::projectMenu(shown)) {
            const bool separator = entry.action == SidebarMenuEntry::Action::separator;
            gotEntries.append(separator ? QStringLiteral("-") : entry.title);
            gotSymbols.append(entry.systemImage);
            // Separators are enabled entries themselves, as the tag menu test shows, so they must
            // be left out here or their titles would end up in the list.
            if (!separator && entry.enabled)
                gotEnabled.append(entry.title);
        }
        QCOMPARE(gotEntries, entries);
        QCOMPARE(gotEnabled, enabled);
        QCOMPARE(gotSymbols, symbols);
    }

    void tagMenuIsNeverDisabled()
    {
        const QList<SidebarMenuEntry> entries = SidebarMenus::tagMenu();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).title, QStringLiteral("Edit Tag…"));
        QCOMPARE(entries.at(1).action, SidebarMenuEntry::Action::separator);
        QCOMPARE(entries.at(2).title, QStringLiteral("Delete Tag…"));
        for (const SidebarMenuEntry& entry : entries)
            QVERIFY(entry.enabled);
    }

    void menuActionsReachTheSession()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        auto backend = std::make_shared<FakeBackend>();
        // From here on there are two versions of the project: the row is drawn from this one,
        // called Home, while the session is given the renamed one. The titles checked below show
        // which version each action uses.
        Project home = project(1, QStringLiteral("Home"));
        backend->projects = {home};
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // The session's copy has been renamed since the row was drawn.
        Project renamed = home;
        renamed.title = QStringLiteral("House");
        session.applyProjectSnapshot({renamed});
        SessionTesting::of(session).setLabelCatalog({VikunjaLabel{7, QStringLiteral("Errands (new)"), QString()}});

        SidebarInput in = inputWith({home});
        in.labelSummaries = {TaskLabelSummary{7, VikunjaLabel{7, QStringLiteral("Errands"), QString()}, 0}};
        const QList<SidebarRow> rows = SidebarRows::build(in);
        const SidebarRow projectRow = section(rows, SidebarRow::Section::projects).first();
        const SidebarRow tagRow = section(rows, SidebarRow::Section::tags).first();
        using Action = SidebarMenuEntry::Action;

        SidebarMenus::perform(session, Action::newSubproject, projectRow);
        // The argument is the id of the row's project, which becomes the parent of the new one.
        QCOMPARE(session.presentation(), AppPresentation::newProject(1));
        SidebarMenus::perform(session, Action::editProject, projectRow);
        // Editing and info hand on the project held by the row, so the old title Home is expected
        // here, not House.
        QCOMPARE(session.presentation(), AppPresentation::editProject(home));
        SidebarMenus::perform(session, Action::projectInfo, projectRow);
        QCOMPARE(session.presentation(), AppPresentation::projectInfo(home));
        SidebarMenus::perform(session, Action::editTag, tagRow);
        QCOMPARE(session.presentation(), AppPresentation::editLabel(*tagRow.label));

        SidebarMenus::perform(session, Action::archiveProject, projectRow);
        // Archiving and deleting look the record up in the session by its id, so the confirmation
        // names the current title, House, instead of the one on the row. The tag below works the
        // same way.
        QCOMPARE(session.pendingProjectArchive(), (PendingProjectArchive{1, QStringLiteral("House")}));
        SidebarMenus::perform(session, Action::deleteTag, tagRow);
        QCOMPARE(session.pendingLabelDeletion(), (PendingLabelDeletion{7, QStringLiteral("Errands (new)")}));
        SidebarMenus::perform(session, Action::deleteProject, projectRow);
        // Checked first because the next line dereferences the result. A failed QVERIFY returns
        // from the test function, so that line is never reached with nothing pending.
        QVERIFY(session.pendingProjectDeletion());
        QCOMPARE(session.pendingProjectDeletion()->title, QStringLiteral("House"));

        // The favourite starts an update that nothing waits for.
        SidebarMenus::perform(session, Action::toggleFavorite, projectRow);
        // The action returns before the backend has been called, so the check runs the event loop
        // until the call is recorded or the time limit passes.
        QTRY_VERIFY(!backend->callsOf(QStringLiteral("updateProject")).isEmpty());
        QVERIFY(backend->callsOf(QStringLiteral("updateProject")).first().projectDraft->isFavorite);
        // Lets the save come to an end before the fixture and its session are destroyed on leaving
        // the function.
        QTRY_VERIFY(!session.isSavingStructure());
    }

    void menuActionsOnRecordsThatWentAwayDoNothing()
    {
        // No snapshot and no label catalogue is applied to this session, so the rows below carry
        // ids 1 and 7 that it cannot find. Each action must then leave nothing pending, since a
        // confirmation would have no record to act on.
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        SidebarInput in = inputWith({project(1, QStringLiteral("Home"))});
        in.labelSummaries = {TaskLabelSummary{7, VikunjaLabel{7, QStringLiteral("Errands"), QString()}, 0}};
        const QList<SidebarRow> rows = SidebarRows::build(in);
        using Action = SidebarMenuEntry::Action;
        SidebarMenus::perform(session, Action::archiveProject, section(rows, SidebarRow::Section::projects).first());
        SidebarMenus::perform(session, Action::deleteProject, section(rows, SidebarRow::Section::projects).first());
        SidebarMenus::perform(session, Action::deleteTag, section(rows, SidebarRow::Section::tags).first());
        QVERIFY(!session.pendingProjectArchive());
        QVERIFY(!session.pendingProjectDeletion());
        QVERIFY(!session.pendingLabelDeletion());
    }
};

// The test class is declared in a .cpp file, so the output of moc has to be included after it, as
// the next line does; otherwise its meta-object would be missing at link time.
QTEST_MAIN(TestSidebarRows)
#include "tst_sidebarrows.moc"
