// Selection, focus and hit tests of the chart, and every key it answers, over the real screen state and session.

#include "ChartStateTesting.h"

#include "UI/Constellation/ConstellationNavigation.h"

#include <QKeyEvent>
#include <QTest>

using namespace ChartStateTesting;
using Direction = ConstellationSpatialNavigation::Direction;

// The data tables below have a column of this type, and QTest stores and fetches column values
// through Qt's meta types.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// The kind defaults to a station, whose pad in the hit test is 10. Rows that need the smaller pad
// of a moon must say so. The title is made from the id, so a failing case is easy to tell apart.
SystemBody bodyAt(qint64 id, QPointF position, double radius, SystemBodyKind kind = SystemBodyKind::station)
{
    SystemBody body;
    body.task = VikunjaTask(id, QStringLiteral("Body %1").arg(id));
    body.kind = kind;
    body.position = position;
    body.radius = radius;
    return body;
}

// The text matters as much as the key code: the zoom and fit keys go by the typed character, while
// arrows, Escape and Return are recognised with the text left empty.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

// A copy: the galaxy hands out its stars by id in a new table each time.
GalaxyStar starOf(const ConstellationScreenState& state, qint64 projectID)
{
    return state.galaxy().starsByID().value(projectID);
}

} // namespace

// Every case that needs a screen starts from a ChartState, lets the state appear and puts a
// ConstellationNavigation on top of it. Taps, double taps and keys go into the navigation, and
// their effect is read back from the same state: selection, focused id, level, viewport and
// whether the view still follows its framing. Opened tasks end up in the revealed list or in the
// session's presentation. For keys the return value counts too, since false means that the press
// is passed on to others.
class ConstellationNavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void bodyHitTest_data()
    {
        QTest::addColumn<QList<SystemBody>>("bodies");
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("expected"); // 0: none

        // The reach is the radius plus a pad plus 10 divided by the scale, but at least 22. Here
        // the sum is 2 + 10 + 2.5 = 14.5, so the floor decides, and the two taps at 22 and 22.01
        // sit on either side of it.
        const QList<SystemBody> small{bodyAt(1, {0, 0}, 2)};
        // At zoom 4 the reach of a small body is its floor of 22 scene units.
        QTest::newRow("at the floor") << small << QPointF(22, 0) << 4.0 << qint64(1);
        QTest::newRow("beyond the floor") << small << QPointF(22.01, 0) << 4.0 << qint64(0);
        // At zoom 0.5 the tolerance is 20: 2 + 10 + 20 = 32.
        QTest::newRow("tolerance grows when zoomed out") << small << QPointF(0, 31.9) << 0.5 << qint64(1);
        // A scale of 0 counts as 0.05: a tolerance of 200.
        QTest::newRow("no scale") << small << QPointF(211, 0) << 0.0 << qint64(1);
        // A moon's pad is 5, a station's 10: radius 20 at zoom 1 reaches 35 and 40.
        QTest::newRow("moon pad") << QList<SystemBody>{bodyAt(2, {0, 0}, 20, SystemBodyKind::moon)} << QPointF(36, 0)
                                  << 1.0 << qint64(0);
        // The tap is the same as in the moon row. At 36 it falls between the two reaches of 35 and
        // 40, so only the kind of the body can change the result.
        QTest::newRow("station pad") << QList<SystemBody>{bodyAt(2, {0, 0}, 20)} << QPointF(36, 0) << 1.0 << qint64(2);
        // Both bodies are 10 away and within reach. The answer is 7 because it comes first in the
        // list, not because of its id, which is the larger one.
        QTest::newRow("equal distances keep the first")
            << QList<SystemBody>{bodyAt(7, {-10, 0}, 5), bodyAt(3, {10, 0}, 5)} << QPointF(0, 0) << 1.0 << qint64(7);
        // Moving the tap by 1 makes the distances 11 and 9. Both bodies are still within their
        // reach of 25, so the later one wins by distance alone.
        QTest::newRow("the nearest wins")
            << QList<SystemBody>{bodyAt(7, {-10, 0}, 5), bodyAt(3, {10, 0}, 5)} << QPointF(1, 0) << 1.0 << qint64(3);
    }
    void bodyHitTest()
    {
        QFETCH(QList<SystemBody>, bodies);
        QFETCH(QPointF, tap);
        QFETCH(double, scale);
        QFETCH(qint64, expected);
        const std::optional<SystemBody> hit = ConstellationNavigation::body(tap, bodies, scale);
        // No hit is mapped to 0, which is unambiguous as long as the bodies in the table have ids
        // above 0.
        QCOMPARE(hit ? hit->task.id : 0, expected);
    }

    void aTapSelectsAStarAndAMissKeepsTheFocus()
    {
        ChartState screen;
        screen.state->appear();
        ConstellationNavigation navigation(*screen.state);
        // starOf returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the test. It therefore stays valid while taps change the state.
        const GalaxyStar& work = starOf(*screen.state, 6);

        // The tap lands on the rim of the star, one radius from its centre, so the whole drawn
        // disc has to answer and not just its middle.
        navigation.handleTap(work.position + QPointF(work.radius, 0));
        QVERIFY(screen.state->isSceneFocused());
        QCOMPARE(screen.state->selection(), ConstellationSelection::project(6));
        QCOMPARE(screen.state->focusedID(), 6);

        // A point 500 beyond the far corner of the galaxy's bounds is clear of the stars. The miss
        // drops the selection but not the focused id, so the keyboard can go on from the star last
        // touched.
        navigation.handleTap(
            QPointF(screen.state->galaxy().bounds.maxX + 500, screen.state->galaxy().bounds.maxY + 500));
        QCOMPARE(screen.state->selection(), std::nullopt);
        QCOMPARE(screen.state->focusedID(), 6);

        // A double tap on a star enters its system without touching the selection itself.
        navigation.handleDoubleTap(work.position);
        QCOMPARE(screen.state->level(), ConstellationLevel::system(6));
        QCOMPARE(screen.state->systemRequest(), (ConstellationSystemRequest{6, std::nullopt, 0}));
    }

    void inASystemTapsAddressBodiesOnly()
    {
        ChartState screen;
        screen.state->appear();
        // The checks below read the scene directly, so the test must not go on unless entering the
        // system worked.
        QVERIFY(screen.enter(5));
        ConstellationNavigation navigation(*screen.state);
        const SystemBody first = screen.state->scene()->bodies.constFirst();

        // In a system the id put into the selection and the focus is a task's, whereas in the
        // galaxy it is a project's. The level decides how the focused id is to be read.
        navigation.handleTap(first.position);
        QCOMPARE(screen.state->selection(), ConstellationSelection::task(first.task.id));
        QCOMPARE(screen.state->focusedID(), first.task.id);

        // Far from every body, where a star of the galaxy lies: nothing is selected.
        navigation.handleTap(starOf(*screen.state, 6).position + QPointF(100000, 100000));
        QCOMPARE(screen.state->selection(), std::nullopt);
        QCOMPARE(screen.state->focusedID(), first.task.id);

        // A double tap opens the task: the session holds it, so it is revealed.
        navigation.handleDoubleTap(first.position);
        QCOMPARE(screen.revealed.size(), 1);
        QCOMPARE(screen.revealed.constFirst().id, first.task.id);
        QCOMPARE(screen.state->level(), ConstellationLevel::system(5));
    }

    void pressesWithModifiersArePassedOn_data()
    {
        // The first six rows fail on Ctrl, Alt or Meta, even where the bare key would be answered.
        // Shift alone does not belong here: it pans with the arrows and still opens with Return,
        // but together with Ctrl the press is passed on.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::ControlModifier) << "+";
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << Qt::KeyboardModifiers(Qt::ControlModifier) << "-";
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << Qt::KeyboardModifiers(Qt::ControlModifier) << "0";
        QTest::newRow("Alt+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier) << "";
        QTest::newRow("Meta+Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::MetaModifier) << "";
        QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << (Qt::ControlModifier | Qt::ShiftModifier) << "\r";
        // Unlike Return, which is used up even when nothing is focused, Space is passed on in that
        // case. The selection set in the test does not count as a focus.
        QTest::newRow("Space with nothing focused") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << " ";
        // Each of the two characters would zoom by itself. Only a text of exactly one character is
        // taken as a zoom or fit key.
        QTest::newRow("two characters") << int(Qt::Key_unknown) << Qt::KeyboardModifiers() << "+=";
        QTest::newRow("another letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << "a";
    }
    void pressesWithModifiersArePassedOn()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        ChartState screen;
        screen.state->appear();
        screen.state->setSelection(ConstellationSelection::project(5));
        // Scale 2 at a chosen centre, so that an unwanted zoom, pan or fit would show as a
        // difference from the copy taken next.
        screen.state->setViewport({2.0, QPointF(0, 0), QSizeF(400, 300)});
        const ConstellationViewport before = screen.state->viewport();
        ConstellationNavigation navigation(*screen.state);

        QVERIFY(!navigation.handleKey(press(key, modifiers, text)));
        QCOMPARE(screen.state->viewport(), before);
        QCOMPARE(screen.state->selection(), ConstellationSelection::project(5));
        QVERIFY(screen.state->followsViewport());
    }

    void escapeStepsBackOneLayerAtATime()
    {
        ChartState screen;
        screen.state->appear();
        QVERIFY(screen.enter(5));
        ConstellationNavigation navigation(*screen.state);
        const qint64 first = screen.state->scene()->bodies.constFirst().task.id;
        // Together with the open system this makes three layers. Escape takes them off from the
        // top: first the selection, then the scanner, then the system, one for each press.
        screen.state->setScanner(ScannerMode::overdue());
        screen.state->setSelection(ConstellationSelection::task(first));
        const QKeyEvent escape = press(Qt::Key_Escape);

        QVERIFY(navigation.handleKey(escape));
        QCOMPARE(screen.state->selection(), std::nullopt);
        QVERIFY(screen.state->scanner().has_value());
        QVERIFY(navigation.handleKey(escape));
        QCOMPARE(screen.state->scanner(), std::nullopt);
        QCOMPARE(screen.state->level(), ConstellationLevel::system(5));
        QVERIFY(navigation.handleKey(escape));
        QCOMPARE(screen.state->level(), ConstellationLevel::galaxy());
        // Going back to the galaxy must also drop the request for the system, not just change the
        // level.
        QCOMPARE(screen.state->systemRequest(), std::nullopt);
        // Nothing is left to peel, and the key is still used.
        QVERIFY(navigation.handleKey(escape));
        QCOMPARE(screen.state->level(), ConstellationLevel::galaxy());
    }

    void returnAndSpaceActOnTheFocus_data()
    {
        QTest::addColumn<int>("openKey");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void returnAndSpaceActOnTheFocus()
    {
        QFETCH(int, openKey);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ChartState screen;
        screen.state->appear();
        ConstellationNavigation navigation(*screen.state);
        // Without a focus the key is used and nothing happens.
        QVERIFY(navigation.handleKey(press(openKey, modifiers)));
        QCOMPARE(screen.state->level(), ConstellationLevel::galaxy());

        // The focus is set directly, without a tap, so nothing is selected yet. Space turns the
        // focus into the selection; the open key then acts on the focus and enters the system.
        screen.state->setFocusedID(5);
        QVERIFY(navigation.handleKey(press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "))));
        QCOMPARE(screen.state->selection(), ConstellationSelection::project(5));
        QVERIFY(navigation.handleKey(press(openKey, modifiers)));
        QCOMPARE(screen.state->level(), ConstellationLevel::system(5));
        // The level changes at once, but the scene of the system arrives later. Its bodies may be
        // read only after this wait, which gives up after 20 seconds.
        QVERIFY(QTest::qWaitFor([&] { return screen.state->scene().has_value(); }, 20000));

        const qint64 last = screen.state->scene()->bodies.constLast().task.id;
        screen.state->setFocusedID(last);
        QVERIFY(navigation.handleKey(press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "))));
        QCOMPARE(screen.state->selection(), ConstellationSelection::task(last));
        // The same key that entered a system from the galaxy now opens a task, since the level is
        // a system. The session holds the task, so it is revealed.
        QVERIFY(navigation.handleKey(press(openKey, modifiers)));
        QCOMPARE(screen.revealed.size(), 1);
        QCOMPARE(screen.revealed.constFirst().id, last);
    }

    void aTaskOnlyTheSceneHoldsOpensTheEditor()
    {
        ChartState screen;
        screen.state->appear();
        QVERIFY(screen.enter(5));
        const qint64 first = screen.state->scene()->bodies.constFirst().task.id;
        // The session no longer lists it among its open tasks (finished elsewhere, say).
        QList<VikunjaTask> open = screen.session->tasks();
        open.removeIf([first](const VikunjaTask& t) { return t.id == first; });
        // The state is told to disappear before the tasks change, so the change reaches the
        // session while the chart is off screen.
        screen.state->disappear();
        SessionTesting::of(screen.session).setTasks(open);
        ConstellationNavigation navigation(*screen.state);
        screen.state->setFocusedID(first);
        QVERIFY(navigation.handleKey(press(Qt::Key_Return)));
        // Return finds the task in the scene but not among the session's open tasks. Instead of
        // revealing it, the navigation presents the editor with that task.
        QVERIFY(screen.revealed.isEmpty());
        QVERIFY(screen.session->presentation().has_value());
        QCOMPARE(screen.session->presentation()->kind(), AppPresentation::Kind::editTask);
        QCOMPARE(screen.session->presentation()->task()->id, first);
    }

    void arrowsMoveTheFocusFromStarToStar()
    {
        ChartState screen;
        screen.state->appear();
        ConstellationNavigation navigation(*screen.state);
        const QList<GalaxyStar>& stars = screen.state->galaxy().stars;
        QCOMPARE(stars.size(), 4);
        // At scale 0.01 a view of 800 by 600 spans 80,000 by 60,000 scene units, wide enough that
        // the steps below never have to recentre. Its centre is star 8, which is why 8 is the
        // first to take the focus.
        ConstellationViewport wide{0.01, starOf(*screen.state, 8).position, QSizeF(800, 600)};
        screen.state->setViewport(wide);

        // Without a focus the star nearest the view centre takes it, whichever way the arrow points.
        QVERIFY(navigation.handleKey(press(Qt::Key_Left)));
        QCOMPARE(screen.state->focusedID(), 8);
        QVERIFY(screen.state->followsViewport());

        // Each step goes ahead; at the last star that way the focus stays and the key is still used.
        std::optional<qint64> before;
        int steps = 0;
        // The loop ends when a press leaves the focus where it was. Each step may not go back to
        // the left, and the step counter stops the test if the focus should circle: with 4 stars
        // the fourth press at the latest must change nothing.
        while (before != screen.state->focusedID()) {
            before = screen.state->focusedID();
            const double x = starOf(*screen.state, *before).position.x();
            QVERIFY(navigation.handleKey(press(Qt::Key_Right)));
            QVERIFY(starOf(*screen.state, *screen.state->focusedID()).position.x() >= x);
            QVERIFY(++steps <= stars.size());
        }
        double rightmost = stars.constFirst().position.x();
        for (const GalaxyStar& star : stars)
            rightmost = std::max(rightmost, star.position.x());
        // Compared by x and not by id, so that two stars equally far to the right would both do.
        QCOMPARE(starOf(*screen.state, *screen.state->focusedID()).position.x(), rightmost);
        QCOMPARE(screen.state->viewport(), wide);
    }

    void aFocusMoveOutOfViewRecentres()
    {
        ChartState screen;
        screen.state->appear();
        ConstellationNavigation navigation(*screen.state);
        const GalaxyStar& home = starOf(*screen.state, 5);
        // A view so narrow that only the focused star is in it.
        screen.state->setViewport({4.0, home.position, QSizeF(4, 4)});
        screen.state->setFocusedID(5);
        Direction toward = Direction::right;
        std::optional<qint64> next;
        // Which way the neighbours of star 5 lie depends on the layout, so the first direction
        // that leads to a star is used. The step function also tells in advance which star the
        // move has to reach.
        for (Direction direction : {Direction::right, Direction::left, Direction::down, Direction::up}) {
            next = ConstellationSpatialNavigation::step(5, direction, navigation.navigationNodes(), home.position);
            toward = direction;
            if (next)
                break;
        }
        QVERIFY(next);
        QVERIFY(navigation.move(toward, false));
        QCOMPARE(screen.state->focusedID(), next);
        // Moving the centre to the new star counts as steering the view by hand, so it stops
        // following. Scale and size stay as they were; only the centre changes.
        QVERIFY(!screen.state->followsViewport());
        QCOMPARE(screen.state->viewport().center, starOf(*screen.state, *next).position);
        QCOMPARE(screen.state->viewport().scale, 4.0);
        QCOMPARE(screen.state->viewport().size, QSizeF(4, 4));
    }

    void shiftedArrowsPan_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("center");
        // A pan covers 60 view pixels, which is 60 divided by the scale in scene units. At scale 2
        // that is 30, so the centre goes from (10, 0) to (10, -30); at 0.5 it is 120, giving 130.
        // The size of the view has no part in it.
        QTest::newRow("up") << int(Qt::Key_Up) << 2.0 << QPointF(10, -30);
        QTest::newRow("down") << int(Qt::Key_Down) << 2.0 << QPointF(10, 30);
        QTest::newRow("left") << int(Qt::Key_Left) << 2.0 << QPointF(-20, 0);
        QTest::newRow("right") << int(Qt::Key_Right) << 0.5 << QPointF(130, 0);
        // With a scale of 0 there is no distance to work out, so the centre stays at 10. The key
        // still counts as used and the view still stops following.
        QTest::newRow("no scale") << int(Qt::Key_Right) << 0.0 << QPointF(10, 0);
    }
    void shiftedArrowsPan()
    {
        QFETCH(int, key);
        QFETCH(double, scale);
        QFETCH(QPointF, center);
        ChartState screen;
        screen.state->appear();
        screen.state->setViewport({scale, QPointF(10, 0), QSizeF(400, 300)});
        ConstellationNavigation navigation(*screen.state);
        QVERIFY(navigation.handleKey(press(key, Qt::ShiftModifier)));
        QCOMPARE(screen.state->viewport().center, center);
        QCOMPARE(screen.state->viewport().scale, scale);
        QVERIFY(!screen.state->followsViewport());
        QCOMPARE(screen.state->focusedID(), std::nullopt);
    }

    void zoomAndFitKeysGoByTheTypedCharacter_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("expected"); // negative: the pure fit scale
        QTest::addColumn<bool>("follows");
        // One step is a factor of 1.25: 2 becomes 2.5 going in and 1.6 going out. The limit at the
        // top is 4, where a further step changes nothing.
        QTest::newRow("+") << int(Qt::Key_Plus) << "+" << 2.0 << 2.5 << false;
        QTest::newRow("= on the same key") << int(Qt::Key_Equal) << "=" << 2.0 << 2.5 << false;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << "+" << 2.0 << 2.5 << false;
        QTest::newRow("-") << int(Qt::Key_Minus) << "-" << 2.0 << 1.6 << false;
        QTest::newRow("_ with Shift") << int(Qt::Key_Underscore) << "_" << 2.0 << 1.6 << false;
        QTest::newRow("+ at the top stays") << int(Qt::Key_Plus) << "+" << 4.0 << 4.0 << false;
        // A scale of 0 is left alone and not raised to some smallest zoom. As at the top limit,
        // the press still ends the following.
        QTest::newRow("+ without a scale stays") << int(Qt::Key_Plus) << "+" << 0.0 << 0.0 << false;
        // The -1 is no scale but a sign for the test to work out the fit from the bounds. This is
        // the one row after which the view follows.
        QTest::newRow("0 fits") << int(Qt::Key_0) << "0" << 3.0 << -1.0 << true;
    }
    void zoomAndFitKeysGoByTheTypedCharacter()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(double, scale);
        QFETCH(double, expected);
        QFETCH(bool, follows);
        ChartState screen;
        screen.state->appear();
        // The centre lies off the origin so that the check at the end can tell a zoom about the
        // view's centre, which keeps (3, 4), from one that moves the view.
        const ConstellationViewport start{scale, QPointF(3, 4), QSizeF(400, 300)};
        screen.state->setViewport(start);
        ConstellationNavigation navigation(*screen.state);
        QVERIFY(navigation.handleKey(press(key, Qt::NoModifier, text)));
        const ConstellationViewport& now = screen.state->viewport();
        QCOMPARE(screen.state->followsViewport(), follows);
        if (expected < 0) {
            const SceneBounds bounds = screen.state->bounds();
            QCOMPARE(now.scale, start.fitScale(bounds));
            // A fit also puts the middle of the bounds in the centre, so the starting centre of
            // (3, 4) is given up along with the scale.
            QCOMPARE(now.center, QPointF((bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2));
        } else {
            QCOMPARE(now.scale, expected);
            QCOMPARE(now.center, start.center);
        }
    }

    void zeroFitsBelowTheUsualSmallestZoom()
    {
        ChartState screen;
        screen.state->appear();
        QVERIFY(screen.enter(5));
        // A view so small that the fit scale lies under the zoom the stage's own framing keeps to.
        screen.state->setViewport({1.0, QPointF(0, 0), QSizeF(120, 120)});
        const SceneBounds bounds = screen.state->bounds();
        // Guards the premise: if the bounds of the scene ever allowed a fit of 0.25 or more, the
        // check at the end would pass without showing anything about the lower limit.
        QVERIFY(screen.state->viewport().fitScale(bounds) < 0.25);
        ConstellationNavigation navigation(*screen.state);
        QVERIFY(navigation.handleKey(press(Qt::Key_0, Qt::NoModifier, QStringLiteral("0"))));
        QCOMPARE(screen.state->viewport().scale, screen.state->viewport().fitScale(bounds));
    }
};

QTEST_MAIN(ConstellationNavigationTest)
#include "tst_constellationnavigation.moc"
