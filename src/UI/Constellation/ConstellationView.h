#pragma once

#include "Core/OncePerTurn.h"
#include "UI/Constellation/ConstellationNavigation.h"
#include "UI/Constellation/ConstellationScreenState.h"
#include "UI/Shell/AppContext.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ConstellationBanner;
class ConstellationPanelCard;
class ConstellationScannerBar;
class ConstellationStage;
class ContentUnavailableView;
class BusyIndicator;
class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

// The star-chart screen: its own header (back to the galaxy, the title, "Group Orbits By", Map or List), the
// scanner bar, the truncation banner, then the chart (the stage with the galaxy or the open system, or the
// readable lists) with the floating card of the selected star or body at its top-trailing corner. It renders the
// screen state and hands pointer and keyboard input to the navigation; the state follows the session while the
// screen is on screen. With the star chart switched off in Settings it shows a placeholder and follows nothing.
class ConstellationView : public QWidget
{
    Q_OBJECT

public:
    ConstellationView(const AppContext& context, ConstellationScreenState::RevealTask revealTask,
                      QWidget* parent = nullptr);
    ~ConstellationView() override;

    ConstellationScreenState& state() const { return *m_state; }
    ConstellationNavigation& navigation() { return m_navigation; }

    // What the screen shows now, for the tests.
    QString title() const;
    ConstellationStage* stage() const { return m_stage; }
    QWidget* chartCanvas() const;
    QWidget* listAlternative() const { return m_list; }
    ConstellationScannerBar* scannerBar() const { return m_scannerBar; }
    ConstellationPanelCard* card() const { return m_card; }
    ConstellationBanner* banner() const { return m_banner; }
    ContentUnavailableView* placeholder() const { return m_placeholder; }
    QAbstractButton* backButton() const;
    QToolButton* orbitMenuButton() const { return m_orbitButton; }
    QMenu* orbitMenu() const { return m_orbitMenu; }
    QAbstractButton* mapButton() const;
    QAbstractButton* listButton() const;
    // The overlay over the stage that shows now: the busy indicator or an empty state; null for none.
    QWidget* stageOverlay() const;
    bool isClockRunning() const { return m_clock.isActive(); }
    // The time the canvas was last given: seconds since 2001-01-01 UTC while animating, else 0.
    double canvasTime() const { return m_time; }
    // Whether the card shows (or fades in); false while it fades out.
    bool showsCard() const { return m_cardWanted; }

    // Renders what changed now rather than at the end of the event-loop turn.
    void renderNow();
    // Paints the chart now where it asked to be painted again: the region a change of some bodies touched, else
    // all of it.
    void paintChartNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a change asks to be rendered again.
    enum Region : unsigned {
        header = 1,
        canvas = 2,
        overlay = 4,
        cardPart = 8,
        listPart = 16,
        bannerPart = 32,
        bodyPart = 64,
        scannerPart = 128,
        everything = 255,
    };

    void buildHeader(QWidget* header);
    void buildChart();
    void connectState();
    void invalidate(unsigned parts);
    void render();

    void renderBody();
    void renderHeader();
    void rebuildOrbitMenu();
    void renderBanner();
    void renderStage();
    void buildCanvas(const ConstellationViewport& viewport);
    void renderOverlay();
    void renderList();
    void renderCard();
    void showCard(QWidget* content);
    void hideCard();
    void fadeCard(double from, double to, std::function<void()> done);
    // Tab goes through the header, the scanner chips, the chart (stage or list), then the card.
    void orderTabs();
    void layoutChartArea();
    void layoutOverlays();
    void updateClock();
    void tick();

    // Whether the chart follows the session: the setting is on and the screen is on screen.
    void updateShown();

    AppContext m_context;
    std::unique_ptr<ConstellationScreenState> m_state;
    ConstellationNavigation m_navigation;

    QWidget* m_header = nullptr;
    QAbstractButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_orbitButton = nullptr;
    QMenu* m_orbitMenu = nullptr;
    QWidget* m_presentation = nullptr;
    QAbstractButton* m_map = nullptr;
    QAbstractButton* m_listToggle = nullptr;

    QWidget* m_chart = nullptr;
    ConstellationScannerBar* m_scannerBar = nullptr;
    ConstellationBanner* m_banner = nullptr;
    QWidget* m_chartArea = nullptr;
    ConstellationStage* m_stage = nullptr;
    QPointer<QWidget> m_list;
    BusyIndicator* m_busy = nullptr;
    ContentUnavailableView* m_noProjects = nullptr;
    ContentUnavailableView* m_noTasks = nullptr;
    ConstellationPanelCard* m_card = nullptr;
    bool m_cardWanted = false;
    ContentUnavailableView* m_placeholder = nullptr;

    // Which canvas the stage holds: the system's for a scene at system level.
    bool m_canvasIsSystem = false;
    bool m_listIsSystem = false;
    bool m_hasCanvas = false;
    // The orbit menu's views as last built, so that it is built again only when they change.
    QList<QPair<qint64, QString>> m_orbitEntries;
    std::optional<qint64> m_orbitChecked;

    QTimer m_clock;
    double m_time = 0.0;
    // Whether the clock ticked since the canvas was last given a time.
    bool m_ticked = false;
    unsigned m_dirty = 0;
    // A burst of changes is rendered once, when the event loop comes round.
    OncePerTurn m_renderTurn{this, [this] { render(); }};
    // The stage writes the viewport while it pans or zooms and draws the canvas itself.
    bool m_stageWritesViewport = false;
    bool m_onScreen = false;
};
