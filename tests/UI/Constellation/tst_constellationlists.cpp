// The chart's readable lists: rows, second lines, counts and marks, the selected row, the placeholders; driven by
// pointer and keyboard, read through accessibility, and repainted in place when the selection or the scanner moves.

#include "ChartTesting.h"
#include "PanelTesting.h"

#include "UI/Common/ContentUnavailableView.h"
#include "UI/Constellation/ConstellationListDelegate.h"
#include "UI/Constellation/ConstellationListItemModel.h"
#include "UI/Constellation/GalaxyListAlternative.h"
#include "UI/Constellation/SystemListAlternative.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

// The middle dot joins parts inside one second line, as in "Sub-project · Archived". The
// accessible name puts commas between title, second line and mark instead, so the expected texts
// below mix both separators on purpose.
const QString dot = QStringLiteral(" \u00B7 ");

// Hands back a copy, so a test can change the star it gets, as is done with archivedChild, and
// leave the galaxy the list was built from as it was.
GalaxyStar starOf(const GalaxyModel& galaxy, qint64 id)
{
    return galaxy.starsByID().value(id);
}

} // namespace

// Each case builds a real list inside a PanelSession, mostly through showGalaxy or showSystem, and
// then checks it from several sides: the row data in the list model, the accessible cells, the row
// geometry and the calls the list made. Clicks and keys show up only as text in the call log,
// because the list reports what the user asked for and leaves the selection to its owner. A case
// that changes a list goes through its setters and watches the model's signals.
class TestConstellationLists : public QObject
{
    Q_OBJECT

    struct Shown
    {
        // Both callbacks of the list write here, as the word and the id: "select 5", "open 5".
        // Comparing the whole list of calls also catches a call too many or in the wrong order.
        CallLog log;
        // Null until a case or one of the two helpers below builds the list; cell and rowRect use
        // it without a check.
        ConstellationListView* list = nullptr;

        // The row number serves directly as the child index, so callers pass what
        // listModel()->indexOf returns. The cell is asked for anew on each call, which lets one
        // row be checked before and after a selection change.
        QAccessibleInterface* cell(int row) const
        {
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
            return table->child(row);
        }
        // The rectangle is in the coordinates of the list's viewport. Mouse events built from it
        // must therefore go to viewport(), not to the list itself.
        QRect rowRect(int row) const { return list->visualRect(list->model()->index(row, 0)); }
    };

    // The counts are keyed by project id. The list gets a fixed size smaller than the window
    // around it, so row widths and pictures do not depend on how a layout would stretch it.
    static void showGalaxy(PanelSession& s, Shown& shown, const QList<GalaxyStar>& stars,
                           QHash<qint64, int> counts = {}, std::optional<qint64> selected = std::nullopt)
    {
        shown.list = new GalaxyListAlternative(stars, std::move(counts), selected,
                                               shown.log.noteWith<qint64>(QStringLiteral("select")),
                                               shown.log.noteWith<qint64>(QStringLiteral("open")));
        shown.list->setFixedSize(360, 420);
        s.show(shown.list, QSize(400, 460), Qt::AlignLeft | Qt::AlignTop, false);
    }

    static void showSystem(PanelSession& s, Shown& shown, const ChartTesting::System& system, QSet<qint64> matches = {},
                           std::optional<qint64> selected = std::nullopt)
    {
        // The list gets its orbit titles as a table from band index to text. The unsorted band is
        // given its word here, which is where the "Unsorted" expected for task 8 comes from.
        QHash<int, QString> bands;
        for (const OrbitBand& band : system.model.bands)
            bands.insert(band.index, band.isUnsorted() ? QStringLiteral("Unsorted") : band.title);
        shown.list = new SystemListAlternative(system.bodies, system.states, bands, std::move(matches), selected,
                                               shown.log.noteWith<qint64>(QStringLiteral("select")),
                                               shown.log.noteWith<qint64>(QStringLiteral("open")));
        shown.list->setFixedSize(360, 420);
        s.show(shown.list, QSize(400, 460), Qt::AlignLeft | Qt::AlignTop, false);
    }

private slots:
    void galaxyRowsShowTheirSecondLineAndCount()
    {
        PanelSession s;
        const GalaxyModel galaxy = ChartTesting::galaxy();
        Shown shown;
        // The counts cover the cases one by one: 3 is shown as it is, 0 is counted but hidden,
        // 1234 needs a group separator, and a project such as 1 is missing from the table
        // altogether. Project 3 is the selected one.
        showGalaxy(s, shown, galaxy.stars, {{2, 3}, {5, 0}, {9, 1234}}, 3);
        ConstellationListItemModel* model = shown.list->listModel();
        QCOMPARE(model->rowCount(), galaxy.stars.size());
        QCOMPARE(model->row(0).title, galaxy.stars.at(0).project.title);

        const ConstellationListRow work = model->row(model->indexOf(2));
        // No second line at all, which is different from an empty one. It makes this row a
        // one-line row, and the height comparison with row 3 further down rests on that.
        QCOMPARE(work.subtitle, std::nullopt);
        QCOMPARE(work.trailingText, QStringLiteral("3"));
        // The project's own colour, even where the star's tint is inherited.
        QCOMPARE(model->row(model->indexOf(3)).dotColor, std::optional(QString()));
        QCOMPARE(model->row(model->indexOf(3)).subtitle, std::optional(QStringLiteral("Sub-project")));
        QCOMPARE(model->row(model->indexOf(7)).subtitle, std::optional(QStringLiteral("Archived")));
        // Counted 0, or not counted: no count.
        QVERIFY(model->row(model->indexOf(5)).trailingText.isEmpty());
        QVERIFY(model->row(model->indexOf(1)).trailingText.isEmpty());
        // The comma is the grouping of US English, the default locale that main sets before the
        // tests run. Under another default the same count could read differently.
        QCOMPARE(model->row(model->indexOf(9)).trailingText, QStringLiteral("1,234"));

        // The star already counts as a sub-project, so setting the archived flag is enough to get
        // both words and check their order. The subtitle function is static and needs no list for
        // this.
        GalaxyStar archivedChild = starOf(galaxy, 6);
        archivedChild.project.isArchived = true;
        QCOMPARE(GalaxyListAlternative::subtitle(archivedChild),
                 QStringLiteral("Sub-project") + dot + QStringLiteral("Archived"));
        // A one-line row is lower than a two-line one.
        QVERIFY(shown.rowRect(model->indexOf(2)).height() < shown.rowRect(model->indexOf(3)).height());

        // Read through accessibility: the list's name, each row's title and second line, the selected row.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(shown.list);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Projects in the Constellation"));
        QAccessibleInterface* reports = shown.cell(model->indexOf(3));
        QCOMPARE(reports->text(QAccessible::Name), QStringLiteral("Reports, Sub-project"));
        QCOMPARE(reports->text(QAccessible::Description), QStringLiteral("Enter Star System"));
        QVERIFY(reports->state().selected);
        QVERIFY(!shown.cell(model->indexOf(2))->state().selected);
        // The row shows a bare "3", which means little when read aloud, so the accessible name
        // spells out what is counted. Having no second line, the name goes straight from the title
        // to the count.
        QCOMPARE(shown.cell(model->indexOf(2))->text(QAccessible::Name), QStringLiteral("Work, 3 matching tasks"));
        s.picture(QStringLiteral("galaxylist"));
    }

    void systemRowsSayWhereAndHowEachTaskIs()
    {
        PanelSession s;
        const ChartTesting::System system = ChartTesting::system();
        Shown shown;
        // Matches and selection are kept apart on purpose: 4 and 5 are scanner matches and 6 is
        // only selected. Row 6 can then show that being selected does not bring the scanner's
        // symbol with it.
        showSystem(s, shown, system, {4, 5}, 6);
        ConstellationListItemModel* model = shown.list->listModel();
        // Moons listed because they were handed in as bodies of their own.
        QCOMPARE(model->rowCount(), system.bodies.size());
        QCOMPARE(model->row(model->indexOf(1)).symbol, QStringLiteral("circle.circle"));
        QCOMPARE(model->row(model->indexOf(2)).symbol, QStringLiteral("circle.fill"));
        QCOMPARE(model->row(model->indexOf(4)).symbol, QStringLiteral("diamond"));

        // Identifier, orbit, and the state words in their order.
        QCOMPARE(model->row(model->indexOf(1)).subtitle,
                 std::optional(QStringLiteral("#1") + dot + QStringLiteral("To Do") + dot +
                               QStringLiteral("High priority")));
        // Without an identifier the line starts at the orbit, with no leading dot. The remaining
        // rows follow the same rule: a part that has nothing to say takes its separator with it.
        QCOMPARE(model->row(model->indexOf(3)).subtitle,
                 std::optional(QStringLiteral("To Do") + dot + QStringLiteral("Done")));
        QCOMPARE(model->row(model->indexOf(4)).subtitle,
                 std::optional(QStringLiteral("Doing") + dot + QStringLiteral("Overdue")));
        QCOMPARE(model->row(model->indexOf(5)).subtitle,
                 std::optional(QStringLiteral("Doing") + dot + QStringLiteral("Due soon")));
        QCOMPARE(model->row(model->indexOf(6)).subtitle,
                 std::optional(QStringLiteral("Doing") + dot + QStringLiteral("Blocked")));
        QCOMPARE(model->row(model->indexOf(8)).subtitle, std::optional(QStringLiteral("Unsorted")));
        QCOMPARE(model->row(model->indexOf(5)).trailingSymbol, QStringLiteral("dot.radiowaves.left.and.right"));
        QVERIFY(model->row(model->indexOf(6)).trailingSymbol.isEmpty());

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(shown.list);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Tasks in This Star System"));
        // Three parts are joined by commas: the title "Pay the invoice", the whole second line
        // "Doing · Overdue", and the words for the scanner mark, which on screen is just a symbol.
        QCOMPARE(shown.cell(model->indexOf(4))->text(QAccessible::Name),
                 QStringLiteral("Pay the invoice, Doing") + dot + QStringLiteral("Overdue, Scanner match"));
        QCOMPARE(shown.cell(model->indexOf(4))->text(QAccessible::Description), QStringLiteral("Open Task"));
        QVERIFY(shown.cell(model->indexOf(6))->state().selected);
        s.picture(QStringLiteral("systemlist"));
    }

    void systemSubtitleRules_data()
    {
        // Band 9 is missing from the title table the test passes, which knows only 0 as "Orbit". A
        // row with withState false leaves the table of states empty, so its settled and priority
        // columns have no effect.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("band");
        QTest::addColumn<bool>("withState");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<qint64>("priority");
        QTest::addColumn<QString>("subtitle");
        // Nothing to say: an empty second line (still laid out).
        QTest::newRow("bare") << QString() << 9 << false << false << qint64(0) << QString();
        // The state exists but adds no word: it is not settled, and priority 1 is not worth a
        // mention. With band 9 lacking a title as well, "#4" is left alone, without a trailing
        // dot.
        QTest::newRow("band without a title")
            << QStringLiteral("#4") << 9 << true << false << qint64(1) << QStringLiteral("#4");
        // All four parts at once, which fixes their order: identifier, orbit, "Done", "High
        // priority". Being done does not suppress the priority.
        QTest::newRow("done and urgent") << QStringLiteral("#4") << 0 << true << true << qint64(4)
                                         << QStringLiteral("#4") + dot + QStringLiteral("Orbit") + dot +
                                                QStringLiteral("Done") + dot + QStringLiteral("High priority");
    }
    void systemSubtitleRules()
    {
        QFETCH(QString, identifier);
        QFETCH(int, band);
        QFETCH(bool, withState);
        QFETCH(bool, settled);
        QFETCH(qint64, priority);
        QFETCH(QString, subtitle);
        SystemBody body;
        body.task = VikunjaTask(40, QStringLiteral("Task"));
        body.task.identifier = identifier;
        body.bandIndex = band;
        QHash<qint64, BodyState> states;
        // The state is found through the task's id, so the key 40 has to equal the id given to the
        // task above.
        if (withState) {
            BodyState state;
            state.settled = settled;
            state.priority = priority;
            states.insert(40, state);
        }
        QCOMPARE(SystemListAlternative::subtitle(body, states, {{0, QStringLiteral("Orbit")}}), subtitle);
    }

    void drivenByPointerAndKeyboard()
    {
        PanelSession s;
        const GalaxyModel galaxy = ChartTesting::galaxy();
        Shown shown;
        // The list is built by hand here instead of through showGalaxy, because it needs a
        // neighbour in the same window: the field comes first in the layout and gives Tab a place
        // to start from.
        auto* field = new QLineEdit;
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(field);
        shown.list = new GalaxyListAlternative(galaxy.stars, {}, std::nullopt,
                                               shown.log.noteWith<qint64>(QStringLiteral("select")),
                                               shown.log.noteWith<qint64>(QStringLiteral("open")));
        layout->addWidget(shown.list);
        s.show(box, QSize(400, 500), Qt::Alignment(), false);
        const qint64 first = galaxy.stars.at(0).project.id;
        const qint64 second = galaxy.stars.at(1).project.id;

        // A click on the row selects it; a click on its chevron opens it.
        const QRect row = shown.rowRect(1);
        // The point lies 40 pixels in from the row's left edge, clear of the chevron. The
        // chevron's own rectangle comes from the delegate, so the second click follows the drawing
        // if its place changes.
        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
        const QRect chevron = ConstellationListDelegate::chevronRect(row, shown.list);
        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, chevron.center());
        QCOMPARE(shown.log.calls,
                 (QStringList{QStringLiteral("select %1").arg(second), QStringLiteral("open %1").arg(second)}));
        // Pressing reports; it does not select by itself.
        QCOMPARE(shown.list->selectedID(), std::nullopt);

        // Tab reaches the list; the arrows move the current row; Space selects, Return opens.
        shown.log.calls.clear();
        // The clicks may have left a current row behind. It is cleared before the focus moves and
        // set to row 0 afterwards, so the keys start from a known row: Space reports the first
        // project, Down goes to the second, Return opens that one.
        shown.list->setCurrentIndex({});
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(shown.list->hasFocus());
        shown.list->setCurrentIndex(shown.list->model()->index(0, 0));
        QTest::keyClick(shown.list, Qt::Key_Space);
        QTest::keyClick(shown.list, Qt::Key_Down);
        QTest::keyClick(shown.list, Qt::Key_Return);
        QCOMPARE(shown.log.calls,
                 (QStringList{QStringLiteral("select %1").arg(first), QStringLiteral("open %1").arg(second)}));
    }

    void aNewSelectionOrScanRepaintsRowsInPlace()
    {
        PanelSession s;
        const GalaxyModel galaxy = ChartTesting::galaxy();
        Shown shown;
        showGalaxy(s, shown, galaxy.stars, {{2, 1}}, 2);
        auto* galaxyList = static_cast<GalaxyListAlternative*>(shown.list);
        // A model reset makes a view drop its current index and selection, so these updates must
        // come as dataChanged alone. The spies are attached after the list is filled and count
        // only what the setters cause.
        QSignalSpy resets(shown.list->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(shown.list->model(), &QAbstractItemModel::dataChanged);

        // Two signals, one for each row whose look changes: 2 loses the selection and 5 gains it.
        // The other rows are not touched.
        galaxyList->setSelectedID(5);
        QCOMPARE(changes.size(), 2);
        QVERIFY(shown.cell(shown.list->listModel()->indexOf(5))->state().selected);
        QVERIFY(!shown.cell(shown.list->listModel()->indexOf(2))->state().selected);
        galaxyList->setSelectedID(std::nullopt);
        QVERIFY(!shown.cell(shown.list->listModel()->indexOf(5))->state().selected);

        // The selection changes above are already counted, so the spy starts over. In the new
        // counts project 2 keeps its 1 and causes no signal; only 9, which had no count before, is
        // repainted.
        changes.clear();
        galaxyList->setSignalCounts({{2, 1}, {9, 4}});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(shown.list->listModel()->row(shown.list->listModel()->indexOf(9)).trailingText, QStringLiteral("4"));
        QCOMPARE(resets.size(), 0);

        const ChartTesting::System system = ChartTesting::system();
        Shown systemShown;
        PanelSession s2;
        showSystem(s2, systemShown, system, {4});
        QSignalSpy systemResets(systemShown.list->model(), &QAbstractItemModel::modelReset);
        QSignalSpy systemChanges(systemShown.list->model(), &QAbstractItemModel::dataChanged);
        // The match moves from 4 to 5, so one row loses its mark and one gains it: two changes
        // and, again, no reset.
        static_cast<SystemListAlternative*>(systemShown.list)->setSignalIDs({5});
        QCOMPARE(systemChanges.size(), 2);
        QCOMPARE(systemResets.size(), 0);
    }

    void emptyListsShowTheirPlaceholder()
    {
        PanelSession s;
        Shown galaxyShown;
        showGalaxy(s, galaxyShown, {});
        QVERIFY(galaxyShown.list->placeholder()->isVisible());
        QCOMPARE(galaxyShown.list->placeholder()->title(), QStringLiteral("No Projects to Chart"));
        QCOMPARE(galaxyShown.list->placeholder()->symbol(), AppIcon::constellation);
        QVERIFY(galaxyShown.list->placeholder()->description().isEmpty());
        s.picture(QStringLiteral("galaxylist-empty"));
        // Stars arrive: the placeholder goes.
        static_cast<GalaxyListAlternative*>(galaxyShown.list)->setStars(ChartTesting::galaxy().stars);
        QVERIFY(!galaxyShown.list->placeholder()->isVisible());

        PanelSession s2;
        Shown systemShown;
        // A default-made system has no bodies, which is the empty case for this list.
        ChartTesting::System none;
        showSystem(s2, systemShown, none);
        QVERIFY(systemShown.list->placeholder()->isVisible());
        QCOMPARE(systemShown.list->placeholder()->title(), QStringLiteral("No Tasks in Orbit"));
        QCOMPARE(systemShown.list->placeholder()->symbol(), AppIcon::orbit);
        s2.picture(QStringLiteral("systemlist-empty"));
    }

    void rowsGrowWithTheZoom()
    {
        PanelSession s;
        Shown shown;
        showSystem(s, shown, ChartTesting::system(), {4, 5}, 1);
        // Taken before the zoom changes, as rowRect always gives the present geometry.
        const int before = shown.rowRect(0).height();
        s.appearance->setInterfaceZoom(1.5);
        s.settle();
        // The bound is looser than the zoom, so the row need not grow in exact proportion: a row
        // of 40 pixels has to pass 52, not reach 60.
        QVERIFY(shown.rowRect(0).height() > before * 1.3);
        s.picture(QStringLiteral("systemlist-zoom-1.5"));
    }
};

// Written out instead of using QTEST_MAIN because the default locale has to be fixed between
// creating the application and running the tests. The expected "1,234" then does not depend on the
// machine's settings.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestConstellationLists test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_constellationlists.moc"
