/*
 * Checks how the interface zoom and the text size reach widgets inside an AppScaledSurface. The
 * layout arithmetic and the point sizes are tested as plain functions; the other tests build a
 * small window over real settings and read fonts, style metrics and spacing back from its widgets.
 * A changed setting has to show in a window that is already open, without rebuilding it. The
 * application font is shared by all tests and put back after each one, while every test gets a
 * settings file of its own.
 */
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Shell/AppShellKind.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/AppZoomLayout.h"
#include "UI/Style/ScaledProxyStyle.h"

#include "../UITesting.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using AppZoomLayout::Proposal;
using AppZoomLayout::Size;

namespace {

// The plain pointers do not own anything: label, button and layout belong to the content widget
// and are valid only as long as it lives. Moving a Window keeps them valid, since the surface
// itself stays where it is.
struct Window
{
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QVBoxLayout* layout = nullptr;
    std::unique_ptr<AppScaledSurface> surface;
};

// The surface works with the caller's settings object, so callers declare the settings before the
// window, which makes them outlive it.
Window makeWindow(AppearanceSettings* appearance)
{
    Window window;
    auto* content = new QWidget;
    // No spacing is set here, so layout->spacing() asks the style. That is what lets the tests see
    // the zoom in it.
    window.layout = new QVBoxLayout(content);
    window.label = new QLabel(QStringLiteral("Renew passport"), content);
    window.button = new QPushButton(QStringLiteral("Load More"), content);
    window.layout->addWidget(window.label);
    window.layout->addWidget(window.button);
    window.surface = std::make_unique<AppScaledSurface>(appearance, content);
    window.surface->resize(320, 160);
    window.surface->show();
    return window;
}

// Passes the widget along with the question, because the scaling depends on which surface the
// widget is in.
int metric(QStyle::PixelMetric which, const QWidget* widget)
{
    return widget->style()->pixelMetric(which, nullptr, widget);
}

} // namespace

class TestAppearanceSurface : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::shared_ptr<QSettings> m_defaults;
    QFont m_systemFont;

private slots:
    // Remembers the font before any test replaces it; cleanup() restores it even after a failed
    // test.
    void initTestCase() { m_systemFont = QApplication::font(); }
    void init()
    {
        // The counter lives across tests: the first opens d1.json, the second d2.json, so no test
        // reads settings written by an earlier one.
        static int counter = 0;
        m_defaults = UserDefaults::openFile(m_folder.filePath(QStringLiteral("d%1.json").arg(++counter)));
    }
    void cleanup() { QApplication::setFont(m_systemFont); }

    void zoomLayoutArithmetic();
    void textSizesGrowInOrder();
    void zoomAndTextSizeReachAnOpenWindow();
    void onlyTheSystemSizeFollowsTheDesktop();
    void widgetsOutsideASurfaceAreNotScaled();
    void everyViewSeesTheColumnsShell();
};

void TestAppearanceSurface::zoomLayoutArithmetic()
{
    // A 900 x 600 window at 150 %: the content is laid out in 600 x 400 and the surface keeps the window's size.
    const Proposal window{900.0, 600.0};
    QCOMPARE(AppZoomLayout::childProposal(window, 1.5), (Proposal{600.0, 400.0}));
    QCOMPARE(AppZoomLayout::sizeThatFits(window, Size{600, 400}, 1.5), (Size{900, 600}));
    QCOMPARE(AppZoomLayout::placementProposal(Size{900, 600}, 1.5), (Size{600, 400}));

    // An open dimension stays open and takes the scaled size of the content.
    const Proposal openHeight{900.0, std::nullopt};
    QCOMPARE(AppZoomLayout::childProposal(openHeight, 1.5), (Proposal{600.0, std::nullopt}));
    // The open height takes the content's 120 x 1.5 = 180, while the width stays at the proposed
    // 900.
    QCOMPARE(AppZoomLayout::sizeThatFits(openHeight, Size{600, 120}, 1.5), (Size{900, 180}));
    const double infinity = std::numeric_limits<double>::infinity();
    // An infinite dimension counts as open: 40 x 0.75 = 30. The finite height keeps its proposed
    // 10, although the content would need only 8 x 0.75 = 6.
    QCOMPARE(AppZoomLayout::sizeThatFits(Proposal{infinity, 10.0}, Size{40, 8}, 0.75), (Size{30, 10}));
    // Without any content the result is empty, even in a window of finite size.
    QCOMPARE(AppZoomLayout::sizeThatFits(window, std::nullopt, 1.5), (Size{0, 0}));
}

void TestAppearanceSurface::textSizesGrowInOrder()
{
    double previous = 0;
    for (AppTextSize size : AppTextSizes::allCases()) {
        // The system size has no points of its own and scales the size passed in: 11 x 1.5 = 16.5.
        // Skipping the rest leaves it out of the growing order.
        if (size == AppTextSize::system) {
            QCOMPARE(AppScaledSurface::pointSize(size), std::nullopt);
            QCOMPARE(AppScaledSurface::fontPointSize(size, 1.5, 11.0), 16.5);
            continue;
        }
        const double points = *AppScaledSurface::pointSize(size);
        QVERIFY2(points > previous, qPrintable(AppTextSizes::rawValue(size)));
        // The 99 must have no effect: a fixed size ignores the desktop's size and is multiplied by
        // the zoom alone.
        QCOMPARE(AppScaledSurface::fontPointSize(size, 0.75, 99.0), points * 0.75);
        previous = points;
    }
}

void TestAppearanceSurface::zoomAndTextSizeReachAnOpenWindow()
{
    AppearanceSettings appearance(m_defaults);
    Window window = makeWindow(&appearance);
    QVERIFY(QTest::qWaitForWindowExposed(window.surface.get()));
    // The values at 100 % are taken first, as every later expectation is a multiple of them.
    const double systemPoints = QApplication::font().pointSizeF();
    const int margin = metric(QStyle::PM_ButtonMargin, window.button);
    const int spacing = window.layout->spacing();
    const QSize buttonHint = window.button->sizeHint();
    QCOMPARE(window.label->font().pointSizeF(), systemPoints);
    UITesting::savePicture(window.surface.get(), QStringLiteral("surface-100"));

    appearance.setInterfaceZoom(1.5);
    QCOMPARE(window.surface->zoom(), 1.5);
    QCOMPARE(window.label->font().pointSizeF(), systemPoints * 1.5);
    QCOMPARE(window.button->font().pointSizeF(), systemPoints * 1.5);
    // Metrics are whole pixels, rounded to the nearest with halves going up: a margin of 9 would
    // become 13.5 and then 14.
    QCOMPARE(metric(QStyle::PM_ButtonMargin, window.button), int(std::lround(margin * 1.5)));
    QCOMPARE(window.layout->spacing(), int(std::lround(spacing * 1.5)));
    // Only growth is checked here, since the hint also depends on the measured text, which need
    // not scale exactly.
    QVERIFY(window.button->sizeHint().width() > buttonHint.width());
    QVERIFY(window.button->sizeHint().height() > buttonHint.height());
    UITesting::savePicture(window.surface.get(), QStringLiteral("surface-150"));

    appearance.setTextSize(AppTextSize::standard);
    // Text size and zoom multiply, and the zoom set earlier still applies after the text size
    // changes.
    QCOMPARE(window.label->font().pointSizeF(), *AppScaledSurface::pointSize(AppTextSize::standard) * 1.5);
    appearance.setInterfaceZoom(0.75);
    QCOMPARE(window.label->font().pointSizeF(), *AppScaledSurface::pointSize(AppTextSize::standard) * 0.75);
    // Measured against the margin at 100 %, so a new zoom replaces the old one and does not build
    // on it.
    QCOMPARE(metric(QStyle::PM_ButtonMargin, window.button), int(std::lround(margin * 0.75)));
    UITesting::savePicture(window.surface.get(), QStringLiteral("surface-75-standard"));
}

void TestAppearanceSurface::onlyTheSystemSizeFollowsTheDesktop()
{
    AppearanceSettings appearance(m_defaults);
    Window window = makeWindow(&appearance);
    QFont larger = m_systemFont;
    larger.setPointSizeF(m_systemFont.pointSizeF() + 4);
    QApplication::setFont(larger);
    QCOMPARE(window.label->font().pointSizeF(), larger.pointSizeF());

    appearance.setTextSize(AppTextSize::large);
    const double large = *AppScaledSurface::pointSize(AppTextSize::large);
    QCOMPARE(window.label->font().pointSizeF(), large);
    QApplication::setFont(m_systemFont);
    // With a fixed text size, the desktop's font change in either direction leaves the label's
    // size alone.
    QCOMPARE(window.label->font().pointSizeF(), large);
    // The desktop's typeface stays: only the size is the surface's own.
    QCOMPARE(window.label->font().family(), m_systemFont.family());
}

void TestAppearanceSurface::widgetsOutsideASurfaceAreNotScaled()
{
    AppearanceSettings appearance(m_defaults);
    // Set before the window is built, so the surface must pick up the stored zoom at the start and
    // not only on a change.
    appearance.setInterfaceZoom(1.5);
    Window window = makeWindow(&appearance);
    // The scaling style serves the whole application, so the outside button is measured through it
    // too and must come out at factor 1.
    QVERIFY(qobject_cast<ScaledProxyStyle*>(QApplication::style()));
    QPushButton outside(QStringLiteral("Outside"));
    QCOMPARE(AppScaledSurface::zoomFactor(&outside), 1.0);
    QCOMPARE(AppScaledSurface::zoomFactor(window.button), 1.5);
    QCOMPARE(metric(QStyle::PM_ButtonMargin, window.button),
             int(std::lround(metric(QStyle::PM_ButtonMargin, &outside) * 1.5)));
}

void TestAppearanceSurface::everyViewSeesTheColumnsShell()
{
    AppearanceSettings appearance(m_defaults);
    Window window = makeWindow(&appearance);
    QCOMPARE(appShellKind(window.label), AppShellKind::columns);
    QCOMPARE(appShellKind(nullptr), AppShellKind::columns);
    // Set on the surface but read from the label inside it, so the lookup has to reach the
    // enclosing widgets.
    setAppShellKind(window.surface.get(), AppShellKind::tabs);
    QCOMPARE(appShellKind(window.label), AppShellKind::tabs);
}

QTEST_MAIN(TestAppearanceSurface)
#include "tst_appearancesurface.moc"
