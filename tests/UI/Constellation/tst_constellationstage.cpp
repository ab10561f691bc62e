/*
 * Drives a ConstellationStage with synthetic mouse, wheel, double click and pinch events and
 * checks the viewport, the taps and the follow state that come out. A Rig builds a stage with a
 * galaxy canvas, either in a window of its own or inside a host widget, and records the taps.
 * Tests usually pin scale and centre with setViewport, send input through the helpers, and compare
 * the result with values worked out by hand. The event helpers deliver synchronously, so state can
 * be checked on the next line; resizes arrive through the event loop and are waited for.
 */
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Constellation/ConstellationMapControls.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/GalaxyCanvas.h"
#include "UI/Constellation/SystemCanvas.h"
#include "UI/Style/AppScaledSurface.h"

#include "../UITesting.h"
#include "ChartTesting.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The tolerance is relative to b, the expected value, but never drops below the plain tolerance.
// With b = 2000 the default allows 2e-6, with b = 0 it allows 1e-9, so an expected zero can still
// be matched after rounding.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

// Each coordinate is judged against its own size, so a large x does not loosen the check on a
// small y.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance);
}

// Takes a QPointF so that tests can stop between whole pixels, as the drag thresholds need. A move
// has no button that caused it, hence NoButton; the held ones go in buttons, and without the left
// one there it would be no drag.
void move(QWidget* widget, QPointF to, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Either delta may be left null, as devices report one or both. The event has no scroll phase and
// is not inverted, like that of a plain mouse wheel.
void wheel(QWidget* widget, QPointF at, QPoint angleDelta, QPoint pixelDelta = {})
{
    QWheelEvent event(at, widget->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void pinch(QWidget* widget, Qt::NativeGestureType type, QPointF at, double value = 0)
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, widget->mapToGlobal(at), value,
                              QPointF(), 7);
    QCoreApplication::sendEvent(widget, &event);
}

// A stage with the galaxy of the test charts in its canvas, shown offscreen.
struct Rig
{
    // Gives the bounds from which the tests work out their expected centres and fit scales.
    GalaxyModel model = ChartTesting::galaxy();
    // Stays null when a host is given. The stage then belongs to the host's widget tree, and the
    // caller has to size, show and wait for it.
    std::unique_ptr<QWidget> window;
    ConstellationStage* stage = nullptr;
    GalaxyCanvas* canvas = nullptr;
    // Scene points in the order the stage reported them, so both the count and the position of a
    // tap can be checked.
    QList<QPointF> taps;
    QList<QPointF> doubleTaps;

    // With a host, size is not used and the host must already have a layout. The callbacks below
    // capture this, so a Rig has to stay where it was built.
    explicit Rig(QSize size = {800, 600}, QWidget* host = nullptr)
    {
        stage = new ConstellationStage;
        canvas = new GalaxyCanvas;
        // Holds what does not depend on the viewport, worked out once. The callback copies it and
        // fills in only the viewport and the level of detail that goes with its scale.
        GalaxyCanvasInput base;
        base.model = model;
        base.links = GalaxyCanvas::linkSegments(model);
        base.visuals = GalaxyCanvas::resolveVisuals(model);
        base.starField = ConstellationStarField::build(QStringLiteral("galaxy"), model.bounds, 160);
        stage->setContent(canvas, [this, base](const ConstellationViewport& viewport) {
            GalaxyCanvasInput in = base;
            in.viewport = viewport;
            in.level = ConstellationDetailLevels::forScale(viewport.scale);
            canvas->setInput(in);
        });
        stage->setBounds(model.bounds);
        QObject::connect(stage, &ConstellationStage::tapped, stage, [this](QPointF p) { taps.append(p); });
        QObject::connect(stage, &ConstellationStage::doubleTapped, stage, [this](QPointF p) { doubleTaps.append(p); });
        if (host) {
            host->layout()->addWidget(stage);
            return;
        }
        // The layout has no margins, so stage and window have the same size. Many expected values
        // rest on that: at 800 by 600 the viewport's centre lies at pixel (400, 300).
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stage);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    ConstellationViewport viewport() const { return stage->viewport(); }
    // Puts the viewport behind a binding to own. Only scale and centre are replaced; the size is
    // kept from the stage, as the conversion between view and scene needs it. The follow state is
    // not touched here, so a test can go on to check what a gesture does to it.
    void setViewport(double scale, QPointF centre)
    {
        stage->bindViewport(nullptr, nullptr);
        ConstellationViewport v = stage->viewport();
        v.scale = scale;
        v.center = centre;
        // Through a wheel of zero: the stage writes it, as any change it makes.
        own = v;
        // own is filled before this line, so the getter has the wanted value from its first call.
        // Later changes by the stage go back into own through the setter.
        stage->bindViewport([this] { return own; }, [this](const ConstellationViewport& w) { own = w; });
    }
    // The storage behind the binding; it holds nothing of use until setViewport has run.
    ConstellationViewport own;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. The tests build their own Rig, so none depends on the viewport another
// left behind.
class TestConstellationStage : public QObject
{
    Q_OBJECT

private:
    // Takes the settings file of the interface zoom test, so that no real settings are read or
    // written. The folder goes away with the test object.
    QTemporaryDir m_folder;

private slots:
    void tapsAreScenePointsAndSmallMovesStayTaps()
    {
        Rig rig;
        rig.setViewport(0.5, QPointF(100, 50));
        const ConstellationViewport before = rig.viewport();
        QTest::mousePress(rig.stage, Qt::LeftButton, {}, QPoint(400, 300));
        move(rig.stage, QPointF(402, 302)); // 2.8 points: still a tap
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(402, 302));
        // The small move must not have panned the chart even slightly, so the comparison is with
        // the whole viewport.
        QCOMPARE(rig.viewport(), before);
        QCOMPARE(rig.taps.size(), 1);
        // The tap is reported where the button was released, not where it was pressed. That is 2
        // view points from the middle, or 4 scene units at scale 0.5, which gives (104, 54).
        QVERIFY(near(rig.taps[0], QPointF(100 + 2 / 0.5, 50 + 2 / 0.5)));

        // More than 3 points: a pan, and no tap.
        QTest::mousePress(rig.stage, Qt::LeftButton, {}, QPoint(400, 300));
        // The distance counts, not one axis: (3, 1.5) is about 3.35 points long and so just past
        // the limit.
        move(rig.stage, QPointF(403, 301.5));
        QVERIFY(rig.stage->gesture().isDragging);
        QVERIFY(!rig.stage->followsViewport());
        move(rig.stage, QPointF(500, 350));
        // The pan is measured from the press, so the first 3 points are not lost. Moving 100 right
        // and 50 down at scale 0.5 shifts the centre by (-200, -100), to (-100, -50).
        QVERIFY(near(rig.viewport().center, QPointF(100 - 100 / 0.5, 50 - 50 / 0.5)));
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(500, 350));
        QCOMPARE(rig.taps.size(), 1);
        // The release must clear the gesture completely, or the next one would begin from an old
        // start.
        QVERIFY(rig.stage->gesture() == ConstellationGestureState());
        QCOMPARE(rig.viewport().scale, 0.5);
    }

    void doubleTap()
    {
        Rig rig;
        rig.setViewport(2.0, QPointF(0, 0));
        // What the platform delivers: press, release, double click, release.
        QTest::mouseClick(rig.stage, Qt::LeftButton, {}, QPoint(410, 280));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(410, 280), rig.stage->mapToGlobal(QPointF(410, 280)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.stage, &second);
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(410, 280));
        // Qt hands on the first tap before the double one; the release that ends the double tap is no tap.
        QCOMPARE(rig.taps.size(), 1);
        QCOMPARE(rig.doubleTaps.size(), 1);
        // Pixel (410, 280) is 10 right of and 20 above the middle; at scale 2 that is scene point
        // (5, -10).
        QVERIFY(near(rig.doubleTaps[0], QPointF(10 / 2.0, -20 / 2.0)));
        // Ignoring the release of a double tap must last for that release only: the next click
        // counts as a tap again.
        QTest::mouseClick(rig.stage, Qt::LeftButton, {}, QPoint(400, 300));
        QCOMPARE(rig.taps.size(), 2);
    }

    void pinchKeepsItsAnchorAndComposesWithADrag()
    {
        Rig rig;
        rig.setViewport(1.0, QPointF(0, 0));
        const QPointF anchor(200, 150);
        // Taken before the pinch. At scale 1 about the origin the anchor shows (-200, -150), and
        // this point has to stay under it.
        const QPointF sceneAnchor = rig.stage->scenePoint(anchor);
        pinch(rig.stage, Qt::BeginNativeGesture, anchor);
        pinch(rig.stage, Qt::ZoomNativeGesture, anchor, 0.5);
        // Later events carry other positions: the anchor is where the pinch began.
        pinch(rig.stage, Qt::ZoomNativeGesture, QPointF(300, 200), 0.2);
        // The steps multiply: 1.5 times 1.2 is 1.8, while adding them up would give 1.7.
        QVERIFY(near(rig.viewport().scale, 1.8));
        QVERIFY(near(rig.stage->scenePoint(anchor), sceneAnchor));
        QVERIFY(rig.stage->gesture().isMagnifying);
        QVERIFY(!rig.stage->followsViewport());

        // A drag during the pinch pans at the new scale, from the same start.
        const ConstellationViewport start = *rig.stage->gesture().start;
        QTest::mousePress(rig.stage, Qt::LeftButton, {}, QPoint(400, 300));
        move(rig.stage, QPointF(436, 300));
        // 36 view points at scale 1.8 are 20 scene units, so the anchor now shows (-220, -150).
        // Panning at the starting scale of 1 would have given 36 units.
        QVERIFY(near(rig.stage->scenePoint(anchor), sceneAnchor - QPointF(36 / 1.8, 0)));
        // The drag ends while the pinch goes on: the translation stays, nothing jumps.
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(436, 300));
        // The drag joined a running gesture and left it again, and neither may replace the start,
        // because the pinch is still measured from it.
        QVERIFY(rig.stage->gesture().start == start);
        QCOMPARE(rig.stage->gesture().dragTranslation, QSizeF(36, 0));
        const ConstellationViewport afterDrag = rig.viewport();
        // A step of zero changes no scale but makes the stage apply the gesture again. Had the
        // translation been dropped with the drag, the chart would jump back by 20 scene units
        // here.
        pinch(rig.stage, Qt::ZoomNativeGesture, anchor, 0.0);
        QCOMPARE(rig.viewport(), afterDrag);
        pinch(rig.stage, Qt::EndNativeGesture, anchor);
        QVERIFY(rig.stage->gesture() == ConstellationGestureState());
        QCOMPARE(rig.viewport(), afterDrag);

        // A pinch never goes past the maximum scale.
        pinch(rig.stage, Qt::BeginNativeGesture, anchor);
        pinch(rig.stage, Qt::ZoomNativeGesture, anchor, 9.0);
        // From 1.8 the step of 9.0 asks for ten times as much, 18, and is held at 4.
        QCOMPARE(rig.viewport().scale, 4.0);
        pinch(rig.stage, Qt::EndNativeGesture, anchor);
    }

    void wheelZoomsAboutThePointer_data()
    {
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<QPoint>("pixelDelta");
        QTest::addColumn<double>("factor");
        // A notch of 120 counts as 16 in the exponent, a factor of about 1.024. As the factor is
        // an exponential, a notch one way and a notch back cancel out.
        QTest::newRow("a notch away zooms in") << QPoint(0, 120) << QPoint() << std::exp(0.0015 * 16);
        QTest::newRow("a notch towards zooms out") << QPoint(0, -120) << QPoint() << std::exp(-0.0015 * 16);
        QTest::newRow("half a notch") << QPoint(0, 60) << QPoint() << std::exp(0.0015 * 8);
        // When both deltas are present the pixel delta decides: 1 pixel gives exp(0.0015),
        // although the angle alone would give exp(0.024). The next row has the same rule with -30
        // against -240.
        QTest::newRow("pixel delta") << QPoint(0, 120) << QPoint(0, 1) << std::exp(0.0015);
        QTest::newRow("pixel delta back") << QPoint(0, -240) << QPoint(0, -30) << std::exp(-0.0015 * 30);
        QTest::newRow("sideways does nothing") << QPoint(120, 0) << QPoint() << 1.0;
    }
    void wheelZoomsAboutThePointer()
    {
        QFETCH(QPoint, angleDelta);
        QFETCH(QPoint, pixelDelta);
        QFETCH(double, factor);
        Rig rig;
        rig.setViewport(1.0, QPointF(20, 30));
        const QPointF at(150, 500);
        // The pointer is 250 left of and 200 below the middle, so it shows (-230, 230) before the
        // wheel turns and has to show it afterwards.
        const QPointF sceneAt = rig.stage->scenePoint(at);
        wheel(rig.stage, at, angleDelta, pixelDelta);
        QVERIFY(near(rig.viewport().scale, factor));
        QVERIFY(near(rig.stage->scenePoint(at), sceneAt));
        // Asked of the sideways row as well, though its scale stays at 1.
        QVERIFY(!rig.stage->followsViewport());
    }

    void wheelOverTheMapControlsZoomsTheChart()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        // Stands to the left of the stage, so that stage and window coordinates differ and a
        // position mapped to the wrong widget would show up in the centre.
        auto* other = new QWidget;
        other->setMinimumWidth(100);
        layout->addWidget(other);
        Rig rig({}, &window);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rig.setViewport(1.0, QPointF(0, 0));
        QAbstractButton* button = rig.stage->mapControls()->fitButton();
        // Sent to the button, not the stage: the event has to get from the child to the stage,
        // with its position converted on the way.
        wheel(button, QPointF(5, 5), QPoint(0, 120));
        QVERIFY(near(rig.viewport().scale, std::exp(0.0015 * 16)));
        // About the pointer as the stage sees it.
        const QPointF inStage = button->mapTo(rig.stage, QPointF(5, 5));
        // For an offset d from the stage's middle, keeping the scene point fixed while the scale
        // goes from 1 to k moves the centre from 0 to d(1 - 1/k). With k = exp(0.024) and d = -300
        // that is about -7.1.
        QVERIFY(near(rig.viewport().center,
                     QPointF((inStage.x() - rig.stage->width() / 2.0) * (1 - 1 / std::exp(0.024)),
                             (inStage.y() - rig.stage->height() / 2.0) * (1 - 1 / std::exp(0.024))),
                     1e-6));
        // A wheel over another widget stays there.
        const ConstellationViewport before = rig.viewport();
        wheel(other, QPointF(10, 10), QPoint(0, 120));
        QCOMPARE(rig.viewport(), before);
    }

    void mapControls()
    {
        Rig rig;
        ConstellationMapControls* controls = rig.stage->mapControls();
        QCOMPARE(controls->accessibleName(), QStringLiteral("Map Controls"));
        QCOMPARE(controls->pos(), QPoint(12, 12));
        const QList<std::pair<QAbstractButton*, QString>> titles{{controls->zoomInButton(), "Zoom In"},
                                                                 {controls->zoomOutButton(), "Zoom Out"},
                                                                 {controls->fitButton(), "Fit the Whole Chart"},
                                                                 {controls->actualSizeButton(), "Actual Size"}};
        for (const auto& [button, title] : titles) {
            QCOMPARE(button->toolTip(), title);
            QCOMPARE(button->accessibleName(), title);
            QCOMPARE(button->size(), QSize(30, 26));
        }

        rig.setViewport(1.0, QPointF(10, 10));
        rig.stage->refresh();
        QTest::mouseClick(controls->zoomInButton(), Qt::LeftButton);
        QVERIFY(near(rig.viewport().scale, 1.25));
        // The buttons have no pointer position to zoom about, so the centre has to stay exactly
        // where it was.
        QCOMPARE(rig.viewport().center, QPointF(10, 10));
        QTest::mouseClick(controls->zoomOutButton(), Qt::LeftButton);
        QVERIFY(near(rig.viewport().scale, 1.0));
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(controls->zoomInButton(), Qt::LeftButton);
        // Steps of 1.25 give about 3.81 after six clicks, and the seventh is cut to 4 instead of
        // reaching 4.77. The remaining clicks meet a disabled button.
        QCOMPARE(rig.viewport().scale, 4.0);
        QVERIFY(!controls->zoomInButton()->isEnabled());
        QVERIFY(controls->zoomOutButton()->isEnabled());

        // Fit the Whole Chart: following again, the whole chart at whatever scale it needs.
        QTest::mouseClick(controls->fitButton(), Qt::LeftButton);
        QVERIFY(rig.stage->followsViewport());
        const double fit = rig.viewport().fitScale(rig.model.bounds);
        QCOMPARE(rig.viewport().scale, fit);
        QVERIFY(fit < 1.0);
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(controls->zoomOutButton(), Qt::LeftButton);
        // The lower limit is 0.25, or the fit scale if that is smaller, so a chart too large for
        // 0.25 can still be seen whole. Twenty steps shrink the scale to about a hundredth, enough
        // to reach the limit from a fit below 1.
        QCOMPARE(rig.viewport().scale, std::min(fit, 0.25));
        QVERIFY(!controls->zoomOutButton()->isEnabled());
        QVERIFY(!rig.stage->followsViewport());

        QTest::mouseClick(controls->actualSizeButton(), Qt::LeftButton);
        QCOMPARE(rig.viewport().scale, 1.0);
        // Actual Size also brings the view back to the middle of the bounds, wherever it was
        // before.
        QCOMPARE(rig.viewport().center, QPointF((rig.model.bounds.minX + rig.model.bounds.maxX) / 2,
                                                (rig.model.bounds.minY + rig.model.bounds.maxY) / 2));
        QVERIFY(controls->zoomInButton()->isEnabled());
        QVERIFY(controls->zoomOutButton()->isEnabled());
        // A click on the controls is no tap on the chart.
        QTest::mouseClick(controls, Qt::LeftButton, {}, QPoint(68, 17));
        // The click went to the controls widget itself rather than to a button. An unhandled mouse
        // event passes on to the parent, so the controls have to keep it from the stage.
        QVERIFY(rig.taps.isEmpty());
    }

    void followingAndFraming()
    {
        Rig rig;
        // Shown while following: framed with a minimum scale of 1, centred on the bounds.
        const SceneBounds bounds = rig.model.bounds;
        const QPointF middle((bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2);
        QVERIFY(rig.stage->followsViewport());
        QCOMPARE(rig.viewport().size, QSizeF(800, 600));
        QCOMPARE(rig.viewport().scale, 1.0);
        QCOMPARE(rig.viewport().center, middle);

        // Fit below 1, then a resize re-frames with the minimum of 1 again.
        rig.stage->fitToBounds();
        QVERIFY(rig.viewport().scale < 1.0);
        rig.window->resize(700, 500);
        // The resize reaches the stage through the event loop, so the size is waited for. Scale
        // and centre can then be compared at once.
        QTRY_COMPARE(rig.viewport().size, QSizeF(700, 500));
        QCOMPARE(rig.viewport().scale, 1.0);

        // A pan stops following: a resize keeps scale and centre.
        QTest::mousePress(rig.stage, Qt::LeftButton, {}, QPoint(300, 300));
        move(rig.stage, QPointF(340, 300));
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(340, 300));
        const ConstellationViewport panned = rig.viewport();
        rig.window->resize(760, 520);
        QTRY_COMPARE(rig.viewport().size, QSizeF(760, 520));
        QCOMPARE(rig.viewport().scale, panned.scale);
        QCOMPARE(rig.viewport().center, panned.center);
        // New bounds leave a chart that is not followed alone.
        rig.stage->setBounds({0, 0, 100, 100});
        // The new bounds are stored all the same: the scene change below frames them.
        QCOMPARE(rig.viewport().center, panned.center);

        // Entering another scene follows again, even after a manual zoom; its bounds then frame it.
        rig.stage->zoom(1.25);
        rig.stage->setSceneID(42);
        QVERIFY(rig.stage->followsViewport());
        // The middle of the bounds (0, 0) to (100, 100), which were set above while the chart was
        // not followed.
        QCOMPARE(rig.viewport().center, QPointF(50, 50));
        rig.stage->setBounds({-30, -20, 70, 40});
        QCOMPARE(rig.viewport().center, QPointF(20, 10));
        // The bounds are 100 by 60 and the view 760 by 520. With 96 taken off the width, the width
        // would allow 6.64, so the maximum of 4 applies.
        QCOMPARE(rig.viewport().scale, std::min((760.0 - 96) / 100, 4.0));
    }

    void boundViewportAndSignals()
    {
        Rig rig;
        ConstellationViewport owned = rig.viewport();
        // Starts as false so that fitting has to write through the setter and report a change.
        bool follows = false;
        rig.stage->bindViewport([&] { return owned; }, [&](const ConstellationViewport& v) { owned = v; });
        rig.stage->bindFollowsViewport([&] { return follows; }, [&](bool f) { follows = f; });
        // Both spies are made after the binding, so they count only what fitToBounds sends.
        QSignalSpy viewportChanged(rig.stage, &ConstellationStage::viewportChanged);
        QSignalSpy followsChanged(rig.stage, &ConstellationStage::followsViewportChanged);
        rig.stage->fitToBounds();
        QVERIFY(follows);
        QCOMPARE(followsChanged.size(), 1);
        // Fitting may change both scale and centre, yet must be reported as one change.
        QCOMPARE(viewportChanged.size(), 1);
        QCOMPARE(owned.scale, owned.fitScale(rig.model.bounds));
        // The canvas draws the screen's viewport.
        QCOMPARE(rig.canvas->input().viewport, owned);
    }

    void atAnInterfaceZoom()
    {
        // Declared before the surface that holds a plain pointer to it, and so destroyed after it.
        auto appearance = std::make_unique<AppearanceSettings>(
            UserDefaults::openFile(m_folder.filePath(QStringLiteral("defaults.json"))));
        appearance->setInterfaceZoom(1.5);
        auto* content = new QWidget;
        // Rig adds its stage through the host's layout, so the layout must exist first.
        content->setLayout(new QHBoxLayout);
        content->layout()->setContentsMargins(0, 0, 0, 0);
        AppScaledSurface surface(appearance.get(), content);
        Rig rig({}, content);
        surface.resize(900, 600);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        // 900 by 600 pixels at a zoom of 1.5 are 600 by 400 view points. The viewport counts in
        // points, while widget positions and sizes are in pixels: the controls' margin of 12
        // becomes 18.
        QTRY_COMPARE(rig.viewport().size, QSizeF(600, 400));
        QCOMPARE(rig.stage->mapControls()->pos(), QPoint(18, 18));
        QCOMPARE(rig.stage->mapControls()->zoomInButton()->size(), QSize(45, 39));
        rig.setViewport(1.0, QPointF(0, 0));
        rig.stage->refresh();
        // 30 pixels right of and 15 above the middle are 20 and 10 view points, and at scale 1 as
        // many scene units.
        QTest::mouseClick(rig.stage, Qt::LeftButton, {}, QPoint(450 + 30, 300 - 15));
        QCOMPARE(rig.taps.size(), 1);
        QVERIFY(near(rig.taps[0], QPointF(20, -10)));
        // A pan of 3 view points is 4.5 pixels.
        QTest::mousePress(rig.stage, Qt::LeftButton, {}, QPoint(450, 300));
        // 4 pixels are about 2.67 points, still within a tap. The 4.6 pixels that follow are about
        // 3.07 and start the pan; a limit counted in pixels would have started it here already.
        move(rig.stage, QPointF(454, 300));
        QVERIFY(!rig.stage->gesture().isDragging);
        move(rig.stage, QPointF(454.6, 300));
        QVERIFY(rig.stage->gesture().isDragging);
        QTest::mouseRelease(rig.stage, Qt::LeftButton, {}, QPoint(455, 300));
        rig.stage->fitToBounds();
        UITesting::savePicture(&surface, QStringLiteral("stage-zoom-1.5"));
    }

    // Compares nothing itself; it saves the galaxy and a system as pictures to be looked at.
    void pictures()
    {
        Rig rig;
        rig.stage->fitToBounds();
        UITesting::savePicture(rig.window.get(), QStringLiteral("stage-galaxy-fitted"));
        // A system in the same stage.
        const ChartTesting::System s = ChartTesting::system();
        auto* canvas = new SystemCanvas;
        // Replaces the galaxy canvas and its callback. This one captures its own canvas and a copy
        // of the system, since rig.canvas still points to the galaxy canvas.
        rig.stage->setContent(canvas, [canvas, s](const ConstellationViewport& viewport) {
            SystemCanvasInput in;
            in.model = s.model;
            in.bodies = s.bodies;
            in.states = s.states;
            in.visuals = SystemCanvas::resolveVisuals(s.bodies);
            in.starField = ConstellationStarField::build(QStringLiteral("system-1"), s.model.bounds, 160);
            in.viewport = viewport;
            in.level = ConstellationDetailLevels::forScale(viewport.scale);
            in.projectTint = QStringLiteral("ffbe0b");
            in.unsortedTitle = QStringLiteral("Unsorted");
            canvas->setInput(in);
        });
        // The scene is changed before its bounds are set: the new id makes the stage follow, and
        // following is what lets the bounds frame the system.
        rig.stage->setSceneID(1);
        rig.stage->setBounds(s.model.bounds);
        UITesting::savePicture(rig.window.get(), QStringLiteral("stage-system-framed"));
    }
};

// The test class is defined in a source file, so the code moc generates for it is included below,
// after the class.
QTEST_MAIN(TestConstellationStage)
#include "tst_constellationstage.moc"
