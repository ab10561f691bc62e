// The scanner bar: chips toggling one mode at a time, the label menu and its face, the clear chip, the badges and
// the status read through accessibility.

#include "PanelTesting.h"

#include "UI/Constellation/ConstellationScannerBar.h"

#include <QAbstractButton>
#include <QMenu>

namespace {

// The screen's side of the binding: its mode and its change signal.
class ScreenMode : public QObject
{
    Q_OBJECT

public:
    std::optional<ScannerMode> mode;
    // Counts writes made through the binding. A test that assigns mode directly does not raise it,
    // so the number shows how often the bar itself changed the mode.
    int writes = 0;

    // Both functions capture this, so the ScreenMode must live as long as a bar uses them. The
    // setter stores the value before it emits, because a listener reads the mode back through the
    // getter when the signal arrives. Calling binding() again gives another pair over the same
    // state.
    ConstellationScannerBar::ModeBinding binding()
    {
        return {[this] { return mode; },
                [this](std::optional<ScannerMode> value) {
                    ++writes;
                    mode = value;
                    emit modeChanged();
                }};
    }

signals:
    void modeChanged();
};

// The id is written twice, into the summary and into the label inside it, so that a lookup by
// either one finds the same label. The hex colour has no leading "#".
TaskLabelSummary summary(qint64 id, const QString& title, const QString& hex)
{
    TaskLabelSummary s;
    s.id = id;
    s.label.id = id;
    s.label.title = title;
    s.label.hexColor = hex;
    s.openTaskCount = 3;
    return s;
}

// The order matters: menu item 0 is label 30 and item 1 is label 31. The ampersand in the second
// title tests how the menu and the chip treat it.
QList<TaskLabelSummary> someLabels()
{
    return {summary(30, QStringLiteral("Errands"), QStringLiteral("e8a317")),
            summary(31, QStringLiteral("Calls & mail"), QStringLiteral("4caf50"))};
}

} // namespace

// The bar keeps no mode of its own that a test could set: a click writes through the binding, the
// screen emits modeChanged, and the bar redraws from what it reads back. The tests click chips or
// change the screen's mode, then check both sides.
class TestConstellationScannerBar : public QObject
{
    Q_OBJECT

    struct Shown
    {
        ScreenMode screen;
        ConstellationScannerBar* bar = nullptr;
    };

    // The count is the number of matches the caller has found; the bar shows it and does not
    // compute it. Without followModeChanges the bar would not hear of modes the screen sets
    // itself. The fixed width keeps the chips' room the same from test to test.
    static void showBar(PanelSession& s, Shown& shown, QList<TaskLabelSummary> labels, qint64 count)
    {
        shown.bar = new ConstellationScannerBar(std::move(labels), count, shown.screen.binding());
        shown.bar->followModeChanges(&shown.screen, &ScreenMode::modeChanged);
        shown.bar->setFixedWidth(1100);
        s.show(shown.bar, QSize(1140, 90), Qt::AlignLeft | Qt::AlignTop, false);
    }

    // Reads the status as a screen reader gets it, from the accessible description and not from a
    // member of the bar.
    static QString description(QWidget* bar)
    {
        return QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description);
    }

private slots:
    // Goes through the ways a chip can change the mode: from off to on, from one mode to another,
    // from on to off, and by the clear chip. The clear chip exists only while a mode is on, so it
    // has to be looked up again after each change.
    void chipsTurnOneModeOnAtATime()
    {
        PanelSession s;
        Shown shown;
        showBar(s, shown, {}, 3);
        // No labels: the seven fixed chips alone.
        QVERIFY(!shown.bar->labelChip());
        QVERIFY(!shown.bar->clearChip());
        QStringList titles;
        for (const ScannerMode& mode : ScannerMode::fixed())
            titles.append(shown.bar->chip(mode)->accessibleName());
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Due Today"), QStringLiteral("Due This Week"), QStringLiteral("Overdue"),
                              QStringLiteral("High Priority"), QStringLiteral("Assigned to Me"),
                              QStringLiteral("Not Created by Me"), QStringLiteral("Blocked")}));
        QCOMPARE(ConstellationScannerBar::chipSymbol(ScannerMode::notCreatedByMe()), QStringLiteral("person.2"));
        QCOMPARE(description(shown.bar), QStringLiteral("Scanner off"));
        QCOMPARE(QAccessible::queryAccessibleInterface(shown.bar)->text(QAccessible::Name), QStringLiteral("Scanner"));
        s.picture(QStringLiteral("scannerbar-off"));

        QAbstractButton* dueToday = shown.bar->chip(ScannerMode::dueToday());
        QTest::mouseClick(dueToday, Qt::LeftButton);
        QCOMPARE(shown.screen.mode, std::optional(ScannerMode::dueToday()));
        QVERIFY(dueToday->isChecked());
        QVERIFY(QAccessible::queryAccessibleInterface(dueToday)->state().checked);
        QVERIFY(shown.bar->clearChip());
        // The 3 is the count given to showBar. It is announced once a mode is on; while the
        // scanner is off the description says so and leaves the number out.
        QCOMPARE(description(shown.bar), QStringLiteral("3 matching tasks"));
        s.picture(QStringLiteral("scannerbar-fixed"));

        // Another chip switches straight to its mode.
        QTest::mouseClick(shown.bar->chip(ScannerMode::overdue()), Qt::LeftButton);
        QCOMPARE(shown.screen.mode, std::optional(ScannerMode::overdue()));
        QVERIFY(!dueToday->isChecked());
        QVERIFY(shown.bar->chip(ScannerMode::overdue())->isChecked());
        // The active chip again: off.
        QTest::mouseClick(shown.bar->chip(ScannerMode::overdue()), Qt::LeftButton);
        QCOMPARE(shown.screen.mode, std::nullopt);
        QVERIFY(!shown.bar->chip(ScannerMode::overdue())->isChecked());
        QVERIFY(!shown.bar->clearChip());

        // The clear chip turns any mode off, and is never active.
        QTest::mouseClick(shown.bar->chip(ScannerMode::blocked()), Qt::LeftButton);
        QAbstractButton* clear = shown.bar->clearChip();
        QVERIFY(clear);
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear Scan"));
        QVERIFY(!clear->isChecked());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(shown.screen.mode, std::nullopt);
        QCOMPARE(description(shown.bar), QStringLiteral("Scanner off"));
        // Five clicks, five writes: Due Today on, Overdue on, Overdue off, Blocked on, and the
        // clear chip. Switching from Due Today to Overdue costs one write, so the bar does not
        // pass through "off" in between.
        QCOMPARE(shown.screen.writes, 5);

        // The screen clears the mode itself (Escape on the chart): the bar follows.
        shown.screen.mode = ScannerMode::highPriority();
        // Assigning the mode alone tells the bar nothing; this signal makes it read the mode
        // again. High Priority was not set by a click, yet its chip must turn active.
        emit shown.screen.modeChanged();
        QVERIFY(shown.bar->chip(ScannerMode::highPriority())->isChecked());
    }

    void theLabelMenuPicksALabelAndShowsItOnItsFace()
    {
        PanelSession s;
        Shown shown;
        showBar(s, shown, someLabels(), 1234);
        QAbstractButton* face = shown.bar->labelChip();
        QVERIFY(face && face->isVisible());
        QCOMPARE(face->accessibleName(), QStringLiteral("Labels"));
        QVERIFY(!face->isChecked());
        QMenu* menu = shown.bar->labelMenu();
        // A label's "&" shows as typed.
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Calls && mail"));

        // Triggers the menu item directly, so no popup has to be opened and closed in the test.
        menu->actions().at(1)->trigger();
        QCOMPARE(shown.screen.mode, std::optional(ScannerMode::label(31)));
        QCOMPARE(shown.bar->activeLabelTitle(), std::optional(QStringLiteral("Calls & mail")));
        // The chip's name carries a single ampersand while the menu text doubles it, because a
        // menu takes a lone "&" as the mark of a shortcut key.
        QCOMPARE(face->accessibleName(), QStringLiteral("Calls & mail"));
        QVERIFY(face->isChecked());
        QVERIFY(menu->actions().at(1)->isChecked());
        QVERIFY(!menu->actions().at(0)->isChecked());
        for (const ScannerMode& mode : ScannerMode::fixed())
            QVERIFY(!shown.bar->chip(mode)->isChecked());
        // The count grouped as the locale writes it.
        QCOMPARE(description(shown.bar), QStringLiteral("1234 matching tasks"));
        // The same count appears in two forms: the badge groups its digits, "1,234", and the
        // spoken status does not, "1234".
        QCOMPARE(face->property("kovraBadge").toString(), QStringLiteral("1,234"));
        s.picture(QStringLiteral("scannerbar-label"));

        // The checked item again: off, and the face reads "Labels" once more.
        menu->actions().at(1)->trigger();
        QCOMPARE(shown.screen.mode, std::nullopt);
        QCOMPARE(face->accessibleName(), QStringLiteral("Labels"));
        QVERIFY(!face->isChecked());

        // A label mode whose label is not offered: the face stays inactive, the clear chip is there.
        shown.screen.mode = ScannerMode::label(99);
        // Label 99 is not among the two offered, so there is no title to show and the badge has no
        // chip to sit on. The scan is still running, though, and the user must be able to end it,
        // hence the clear chip and the count.
        emit shown.screen.modeChanged();
        QCOMPARE(face->accessibleName(), QStringLiteral("Labels"));
        QVERIFY(!face->isChecked());
        QVERIFY(!face->property("kovraBadge").isValid());
        QVERIFY(shown.bar->clearChip());
        QCOMPARE(description(shown.bar), QStringLiteral("1234 matching tasks"));
    }

    // New counts keep the menu's items (and the label checked); a renamed label builds them again.
    void theLabelMenuFollowsTitlesNotCounts()
    {
        PanelSession s;
        Shown shown;
        showBar(s, shown, someLabels(), 3);
        QMenu* menu = shown.bar->labelMenu();
        menu->actions().at(0)->trigger();
        // Keeps the pointers to the items. The comparison after setLabels is by pointer, so it
        // passes only if the same action objects are still in the menu.
        const QList<QAction*> before = menu->actions();
        QList<TaskLabelSummary> labels = someLabels();
        labels[0].openTaskCount = 2;
        shown.bar->setLabels(labels);
        QCOMPARE(menu->actions(), before);
        QVERIFY(menu->actions().at(0)->isChecked());
        QCOMPARE(shown.bar->activeLabelTitle(), std::optional(QStringLiteral("Errands")));

        // Only the title changes and the id stays 30. The mode names the label by id, so the
        // rebuilt item must come back checked and the chip must show the new title. Items are read
        // from the menu again because the old pointers may no longer be valid.
        labels[0].label.title = QStringLiteral("Shopping");
        shown.bar->setLabels(labels);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Shopping"));
        QVERIFY(menu->actions().at(0)->isChecked());
        QCOMPARE(shown.bar->activeLabelTitle(), std::optional(QStringLiteral("Shopping")));
    }

    // The singular is used for exactly 1, while 0 takes the plural. A count of 0 still gives a
    // badge, which tells a scan without matches from no scan at all.
    void theStatusCountsTheMatches_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << qint64(0) << QStringLiteral("0 matching tasks") << QStringLiteral("0");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 matching task") << QStringLiteral("1");
        QTest::newRow("many") << qint64(12) << QStringLiteral("12 matching tasks") << QStringLiteral("12");
        QTest::newRow("thousands") << qint64(1234) << QStringLiteral("1234 matching tasks") << QStringLiteral("1,234");
    }
    void theStatusCountsTheMatches()
    {
        QFETCH(qint64, count);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        PanelSession s;
        Shown shown;
        showBar(s, shown, someLabels(), 5);
        // Turns the mode on through the binding, without a click. The count is set afterwards and
        // replaces the 5 the bar was built with, so the update happens while the scan is active.
        shown.screen.binding().set(ScannerMode::dueThisWeek());
        shown.bar->setMatchCount(count);
        QCOMPARE(description(shown.bar), status);
        QCOMPARE(shown.bar->status(), status);
        // The badge holds the number, 0 included; inactive chips, the label chip and the clear chip have none.
        QCOMPARE(shown.bar->chip(ScannerMode::dueThisWeek())->property("kovraBadge").toString(), badge);
        QVERIFY(!shown.bar->chip(ScannerMode::dueToday())->property("kovraBadge").isValid());
        QVERIFY(!shown.bar->labelChip()->property("kovraBadge").isValid());
        QVERIFY(!shown.bar->clearChip()->property("kovraBadge").isValid());
    }

    void chipsGrowWithTheZoom()
    {
        PanelSession s;
        Shown shown;
        showBar(s, shown, someLabels(), 1234);
        shown.screen.binding().set(ScannerMode::label(30));
        const int before = shown.bar->chip(ScannerMode::dueToday())->height();
        s.appearance->setInterfaceZoom(1.5);
        s.settle();
        // The zoom is 1.5 but growth by 1.3 is enough, which leaves room for rounding and for
        // parts that do not scale in full: a chip 30 pixels high must come out above 39.
        QVERIFY(shown.bar->chip(ScannerMode::dueToday())->height() > before * 1.3);
        QVERIFY(shown.bar->height() >= shown.bar->chip(ScannerMode::dueToday())->height());
        s.picture(QStringLiteral("scannerbar-zoom-1.5"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The badge's comma comes from this locale. Under the machine's own setting 1234 could be
    // grouped with a point, a space or not at all.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestConstellationScannerBar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_constellationscannerbar.moc"
