/*
 * Shows the star chart screen and passes input on to `m_state`, which holds the data. Signals of
 * the state mark parts in `m_dirty` through `invalidate`, and a later `render` brings the marked
 * parts up to date, making the canvas, list and card panel when they are first needed.
 * `buildCanvas` fills the input of the galaxy or system canvas for the stage, and a timer
 * refreshes the stage alone while the chart animates. The state is started only while the screen
 * is shown and the chart enabled, and it must outlive the chart's widgets, whose callbacks reach
 * into it.
 */
#include "UI/Constellation/ConstellationView.h"

#include "Constellation/ConstellationDetailLevel.h"
#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"
#include "Session/ReduceMotionSource.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Constellation/ConstellationBanner.h"
#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationProjectPanel.h"
#include "UI/Constellation/ConstellationScannerBar.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/ConstellationTaskPanel.h"
#include "UI/Constellation/GalaxyCanvas.h"
#include "UI/Constellation/GalaxyListAlternative.h"
#include "UI/Constellation/SystemCanvas.h"
#include "UI/Constellation/SystemListAlternative.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// At most 30 frames a second.
constexpr int clockIntervalMSecs = 33;
constexpr int cardFadeMSecs = 150;
constexpr double cardInset = 16;
constexpr double busyDiameter = 36;

QString truncationNotice()
{
    return ConstellationView::tr("Showing the first ") +
           QLocale().toString(ConstellationScreenState::systemTaskBudget) +
           ConstellationView::tr(" tasks. Open the project’s list to see every task.");
}

QToolButton* iconButton(AppIcon icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(IconTable::icon(icon));
    button->setText(name);
    button->setAccessibleName(name);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    return button;
}

// Overlays on the chart are drawn in the chart's own ink, whatever the desktop's palette.
void useChartInk(QWidget* widget)
{
    // Works on a copy of the widget's own palette, so roles not set here keep their colours. The
    // overlays lie on the stage, and letting the mouse through leaves taps and drags there to the
    // stage.
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ConstellationPalette::ink());
    palette.setColor(QPalette::PlaceholderText, ConstellationPalette::inkMuted());
    widget->setPalette(palette);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Wall-clock seconds since 1 January 2001 UTC, in steps of a millisecond: one minute and a half
// second after that midnight gives 60500 ms, so 60.5. The reference is made once and reused by
// later frames.
double secondsSinceReferenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

} // namespace

// The order matters: header and chart exist before `connectState`, whose handlers use the stage,
// and the first `render` comes last and runs at once, so the widgets are filled before the screen
// is shown. `m_navigation` is built from `*m_state`, so the state has to be constructed before it.
ConstellationView::ConstellationView(const AppContext& context, ConstellationScreenState::RevealTask revealTask,
                                     QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(std::make_unique<ConstellationScreenState>(context.session, std::move(revealTask)))
    , m_navigation(*m_state)
{
    if (m_context.reduceMotion)
        m_state->setReduceMotion(m_context.reduceMotion->reducesMotion());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(this);
    buildHeader(m_header);
    column->addWidget(m_header);

    m_chart = new QWidget(this);
    buildChart();
    column->addWidget(m_chart, 1);

    m_placeholder =
        new ContentUnavailableView(AppIcon::constellation, tr("Constellation Is Off"),
                                   tr("Turn it on in Settings to explore your projects as a star chart."), this);
    column->addWidget(m_placeholder, 1);

    m_clock.setInterval(clockIntervalMSecs);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &ConstellationView::tick);

    connectState();
    // Without a settings object the chart counts as enabled. Switching it starts or stops the
    // state at once, and everything is marked because `render` drops marks while the chart is off.
    if (m_context.constellation)
        connect(m_context.constellation, &ConstellationSettings::isEnabledChanged, this, [this] {
            updateShown();
            invalidate(everything);
        });
    if (m_context.reduceMotion)
        connect(m_context.reduceMotion, &ReduceMotionSource::reduceMotionChanged, this,
                [this](bool reduces) { m_state->setReduceMotion(reduces); });

    m_dirty = everything;
    render();
}

ConstellationView::~ConstellationView()
{
    // Nothing still running may reach the widgets once they go, and no widget may reach the state after it.
    m_state->disappear();
    disconnect(m_state.get(), nullptr, this, nullptr);
    m_clock.stop();
    // Left to Qt, the child widgets would be deleted by the base destructor, after `m_state` is
    // gone, while the stage and the scanner bar still hold lambdas that read it. Deleting the
    // chart here lets them go while the state still exists.
    delete m_chart;
}

void ConstellationView::buildHeader(QWidget* header)
{
    auto* row = new QHBoxLayout(header);
    const int inset = AppScaledSurface::scaled(8, this);
    row->setContentsMargins(inset, inset / 2, inset, inset / 2);
    row->setSpacing(inset);

    auto* back = iconButton(AppIcon::back, tr("Back to the Constellation"), header);
    connect(back, &QToolButton::clicked, this, [this] { m_state->leaveSystem(); });
    m_back = back;
    row->addWidget(back);

    m_title = new QLabel(header);
    // Plain text, so that a title holding markup is shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_title, TextStyle::headline);
    row->addWidget(m_title, 1);

    m_orbitButton = new QToolButton(header);
    m_orbitButton->setText(tr("Group Orbits By"));
    m_orbitButton->setAccessibleName(m_orbitButton->text());
    m_orbitButton->setIcon(IconTable::icon(AppIcon::grouping));
    m_orbitButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_orbitButton->setPopupMode(QToolButton::InstantPopup);
    m_orbitButton->setAutoRaise(true);
    m_orbitMenu = new QMenu(m_orbitButton);
    m_orbitButton->setMenu(m_orbitMenu);
    row->addWidget(m_orbitButton);

    m_presentation = new QWidget(header);
    m_presentation->setObjectName(QStringLiteral("constellation.presentation"));
    m_presentation->setAccessibleName(tr("Presentation"));
    auto* segments = new QHBoxLayout(m_presentation);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* map = iconButton(AppIcon::constellation, tr("Map"), m_presentation);
    auto* list = iconButton(AppIcon::listView, tr("List"), m_presentation);
    auto* group = new QButtonGroup(m_presentation);
    for (QToolButton* button : {map, list}) {
        button->setCheckable(true);
        group->addButton(button);
        segments->addWidget(button);
    }
    group->setExclusive(true);
    m_map = map;
    m_listToggle = list;
    // `setChecked` does not send `clicked`, so `renderHeader` can set these buttons without
    // writing back to the state.
    connect(map, &QToolButton::clicked, this, [this] { m_state->setShowsList(false); });
    connect(list, &QToolButton::clicked, this, [this] { m_state->setShowsList(true); });
    row->addWidget(m_presentation);
}

void ConstellationView::buildChart()
{
    auto* column = new QVBoxLayout(m_chart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ConstellationScannerBar::ModeBinding mode;
    mode.get = [this] { return m_state->scanner(); };
    mode.set = [this](std::optional<ScannerMode> scanner) { m_state->setScanner(std::move(scanner)); };
    m_scannerBar =
        new ConstellationScannerBar(m_context.session ? m_context.session->labelSummaries() : QList<TaskLabelSummary>(),
                                    0, std::move(mode), m_chart);
    m_scannerBar->followModeChanges(m_state.get(), &ConstellationScreenState::scannerChanged);
    if (m_context.session)
        connect(m_context.session, &AppSession::labelSummariesChanged, m_scannerBar,
                [this] { m_scannerBar->setLabels(m_context.session->labelSummaries()); });
    column->addWidget(m_scannerBar);

    m_banner = new ConstellationBanner(truncationNotice(), m_chart);
    column->addWidget(m_banner);

    // Stage, list and card are children of this area without a layout, since they overlap.
    // `layoutChartArea` places them by hand, and the event filter calls it when the area is
    // resized.
    m_chartArea = new QWidget(m_chart);
    m_chartArea->installEventFilter(this);
    column->addWidget(m_chartArea, 1);

    m_stage = new ConstellationStage(m_chartArea);
    m_stage->setFocusPolicy(Qt::StrongFocus);
    m_stage->setAccessibleName(tr("Star Chart"));
    m_stage->setAccessibleDescription(
        tr("Switch to List in the toolbar for a readable list of the same projects and tasks."));
    m_stage->setAutoFillBackground(true);
    QPalette space = m_stage->palette();
    space.setColor(QPalette::Window, ConstellationPalette::space());
    m_stage->setPalette(space);
    m_stage->installEventFilter(this);
    m_stage->bindViewport([this] { return m_state->viewport(); },
                          [this](const ConstellationViewport& viewport) {
                              // A `viewportChanged` sent during this call finds the flag set and
                              // asks for no render. The flag must be cleared right after, or
                              // changes made by keys would go undrawn.
                              m_stageWritesViewport = true;
                              m_state->setViewport(viewport);
                              m_stageWritesViewport = false;
                          });
    m_stage->bindFollowsViewport([this] { return m_state->followsViewport(); },
                                 [this](bool follows) { m_state->setFollowsViewport(follows); });
    m_stage->setKeyHandler([this](const QKeyEvent& event) { return m_navigation.handleKey(event); });
    connect(m_stage, &ConstellationStage::tapped, this, [this](QPointF point) { m_navigation.handleTap(point); });
    connect(m_stage, &ConstellationStage::doubleTapped, this,
            [this](QPointF point) { m_navigation.handleDoubleTap(point); });

    m_busy = new BusyIndicator(busyDiameter, m_stage);
    useChartInk(m_busy);
    m_noProjects = new ContentUnavailableView(AppIcon::constellation, tr("No Projects to Chart"), QString(), m_stage);
    useChartInk(m_noProjects);
    m_noTasks = new ContentUnavailableView(AppIcon::orbit, tr("No Tasks in Orbit"), QString(), m_stage);
    useChartInk(m_noTasks);
    for (QWidget* overlay :
         {static_cast<QWidget*>(m_busy), static_cast<QWidget*>(m_noProjects), static_cast<QWidget*>(m_noTasks)})
        overlay->hide();

    m_card = new ConstellationPanelCard(true, nullptr, m_chartArea);
    m_card->hide();
    // A panel that grows or shrinks (its figures arrive) is placed again.
    m_card->installEventFilter(this);
}

// Says which parts depend on which signal. A mark too many costs a redraw; a missing one leaves
// that part stale until another signal marks it. Apart from the clock and the focus the handlers
// only mark, so signals that arrive before the next `render` share it.
void ConstellationView::connectState()
{
    ConstellationScreenState* s = m_state.get();
    connect(s, &ConstellationScreenState::levelChanged, this,
            [this] { invalidate(header | canvas | overlay | cardPart | listPart | bannerPart); });
    connect(s, &ConstellationScreenState::viewportChanged, this, [this] {
        // The stage draws what it changes itself; only a change made elsewhere (the keys) needs a frame.
        if (!m_stageWritesViewport)
            invalidate(canvas);
        updateClock();
    });
    connect(s, &ConstellationScreenState::galaxyChanged, this,
            [this] { invalidate(canvas | overlay | listPart | cardPart); });
    connect(s, &ConstellationScreenState::systemRequestChanged, this, [this] { invalidate(overlay); });
    connect(s, &ConstellationScreenState::sceneChanged, this,
            [this] { invalidate(header | canvas | overlay | cardPart | listPart | bannerPart); });
    connect(s, &ConstellationScreenState::loadingRequestChanged, this, [this] { invalidate(overlay); });
    connect(s, &ConstellationScreenState::scannerChanged, this, [this] { invalidate(scannerPart | canvas); });
    connect(s, &ConstellationScreenState::signalsChanged, this,
            [this] { invalidate(canvas | cardPart | listPart | scannerPart); });
    connect(s, &ConstellationScreenState::selectionChanged, this, [this] { invalidate(canvas | cardPart | listPart); });
    connect(s, &ConstellationScreenState::focusedIDChanged, this, [this] { invalidate(canvas); });
    // Marks both the canvas and the list, although one of them is hidden: the hidden one is not
    // kept up to date, so whichever comes forward has to catch up.
    connect(s, &ConstellationScreenState::showsListChanged, this, [this] {
        invalidate(header | bodyPart | canvas | overlay | listPart);
        updateClock();
    });
    connect(s, &ConstellationScreenState::sceneFocusedChanged, this, [this] {
        // When the stage itself gained the focus, `eventFilter` told the state and `hasFocus` is
        // already true, so focus is not set a second time. A hidden stage is left alone.
        if (m_state->isSceneFocused() && m_stage->isVisible() && !m_stage->hasFocus())
            m_stage->setFocus(Qt::OtherFocusReason);
    });
    connect(s, &ConstellationScreenState::reduceMotionChanged, this, [this] {
        invalidate(canvas);
        updateClock();
    });
}

QString ConstellationView::title() const
{
    return m_title->text();
}

QWidget* ConstellationView::chartCanvas() const
{
    return m_stage->content();
}

QAbstractButton* ConstellationView::backButton() const
{
    return m_back;
}

QAbstractButton* ConstellationView::mapButton() const
{
    return m_map;
}

QAbstractButton* ConstellationView::listButton() const
{
    return m_listToggle;
}

// `isHidden` is the overlay's own flag, so the answer also holds while the window is not on
// screen. `renderOverlay` shows at most one of them; null means the chart is uncovered.
QWidget* ConstellationView::stageOverlay() const
{
    for (QWidget* overlay :
         {static_cast<QWidget*>(m_busy), static_cast<QWidget*>(m_noProjects), static_cast<QWidget*>(m_noTasks)}) {
        if (!overlay->isHidden())
            return overlay;
    }
    return nullptr;
}

void ConstellationView::invalidate(unsigned parts)
{
    m_dirty |= parts;
    m_renderTurn.request();
}

void ConstellationView::renderNow()
{
    render();
}

// The system canvas can name the region still waiting to be painted, and only that is repainted;
// the galaxy canvas is repainted whole. Nothing happens before the first canvas exists.
void ConstellationView::paintChartNow()
{
    QWidget* canvas = m_stage->content();
    if (!canvas)
        return;
    if (auto* system = qobject_cast<SystemCanvas*>(canvas))
        canvas->repaint(system->pendingRegion());
    else
        canvas->repaint();
}

// Cancels the requested turn first, as its work is done here, and empties `m_dirty` before the
// parts run, so that a mark made while rendering is kept for the next turn. The body goes first
// because it decides what is visible; the tab order goes last because list and card may just have
// made new widgets.
void ConstellationView::render()
{
    m_renderTurn.cancel();
    const unsigned dirty = std::exchange(m_dirty, 0u);
    if (dirty & bodyPart)
        renderBody();
    if (dirty & header)
        renderHeader();
    const bool enabled = !m_context.constellation || m_context.constellation->isEnabled();
    // With the chart off the remaining marks are dropped; switching it on marks everything again.
    if (!enabled)
        return;
    if (dirty & bannerPart)
        renderBanner();
    if (dirty & (bodyPart | canvas))
        renderStage();
    if (dirty & (bodyPart | overlay))
        renderOverlay();
    if (dirty & (bodyPart | listPart))
        renderList();
    if (dirty & (bodyPart | cardPart))
        renderCard();
    if (dirty & (bodyPart | scannerPart))
        m_scannerBar->setMatchCount(m_state->scannerMatchCount());
    if (dirty & (bodyPart | listPart | cardPart))
        orderTabs();
}

void ConstellationView::orderTabs()
{
    // A widget made later (the list, a card's panel built again) joins the window's chain at its end, after
    // whatever follows the screen: each part's controls are put back in turn, keeping their own order.
    QList<QWidget*> order;
    for (QWidget* part : {m_header, static_cast<QWidget*>(m_scannerBar), static_cast<QWidget*>(m_stage), m_list.data(),
                          static_cast<QWidget*>(m_card)}) {
        if (!part)
            continue;
        QWidget* widget = part;
        // The focus chain is a ring through the window's widgets, so the walk from a part ends
        // when it comes back to that part.
        do {
            if ((widget == part || part->isAncestorOf(widget)) && (widget->focusPolicy() & Qt::TabFocus))
                order.append(widget);
            widget = widget->nextInFocusChain();
        } while (widget && widget != part);
    }
    // Done only after the parts have been walked, since `setTabOrder` rearranges the ring being
    // followed. For controls A, B, C it puts B after A, then C after B.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Chart and placeholder exclude each other, and so do stage and list. The list may not exist yet;
// `renderList` makes it later in the same `render`, since a change of `showsList` marks both
// parts.
void ConstellationView::renderBody()
{
    const bool enabled = !m_context.constellation || m_context.constellation->isEnabled();
    m_placeholder->setVisible(!enabled);
    m_chart->setVisible(enabled);
    if (!enabled)
        return;
    const bool showsList = m_state->showsList();
    m_stage->setVisible(!showsList);
    if (m_list)
        m_list->setVisible(showsList);
    layoutChartArea();
}

void ConstellationView::renderHeader()
{
    const ConstellationScreenState& s = *m_state;
    m_title->setText(s.title());
    setWindowTitle(s.title());
    m_back->setVisible(s.level().isSystem());

    QList<QPair<qint64, QString>> entries;
    std::optional<qint64> checked;
    if (s.scene()) {
        for (const ProjectView& view : s.scene()->kanbanViews)
            entries.append({view.id, view.title});
        checked = s.scene()->viewID;
    }
    m_orbitButton->setVisible(entries.size() >= 2);
    // Compared first, so that unrelated changes of the scene do not clear a menu the user may have
    // open.
    if (entries != m_orbitEntries || checked != m_orbitChecked) {
        m_orbitEntries = entries;
        m_orbitChecked = checked;
        rebuildOrbitMenu();
    }

    // The group is exclusive: Qt ignores unchecking the checked button, and checking the other one
    // unchecks it. The two calls therefore give the right pair in either order.
    m_map->setChecked(!s.showsList());
    m_listToggle->setChecked(s.showsList());
}

void ConstellationView::rebuildOrbitMenu()
{
    // Clearing the menu deletes its old actions and with them their connections, so a rebuild
    // leaves no second handler behind.
    m_orbitMenu->clear();
    for (const auto& [viewID, viewTitle] : std::as_const(m_orbitEntries)) {
        // A menu reads "&" as a mnemonic; a view's title is shown as written.
        QString text = viewTitle;
        // "R&D" becomes "R&&D", which the menu shows as "R&D" again.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_orbitMenu->addAction(text);
        action->setData(viewID);
        action->setCheckable(true);
        action->setChecked(m_orbitChecked == viewID);
        const qint64 id = viewID;
        connect(action, &QAction::triggered, this, [this, id] { m_state->chooseView(id); });
    }
}

void ConstellationView::renderBanner()
{
    const ConstellationScreenState& s = *m_state;
    m_banner->setVisible(s.scene() && s.scene()->truncated && s.level().isSystem());
}

void ConstellationView::renderStage()
{
    if (m_state->showsList())
        return;
    const ConstellationScreenState& s = *m_state;
    // The system canvas needs both the level and a loaded scene. With the level already at a
    // system but no scene yet, the galaxy canvas is used.
    const bool system = s.scene() && s.level().isSystem();
    if (!m_hasCanvas || system != m_canvasIsSystem) {
        m_hasCanvas = true;
        m_canvasIsSystem = system;
        QWidget* canvas = system ? static_cast<QWidget*>(new SystemCanvas(m_stage))
                                 : static_cast<QWidget*>(new GalaxyCanvas(m_stage));
        m_stage->setContent(canvas, [this](const ConstellationViewport& viewport) { buildCanvas(viewport); });
    }
    m_stage->setBounds(s.bounds());
    m_stage->setSceneID(s.level().isSystem() ? s.level().projectID : 0);
    m_stage->refresh();
}

// Handed to the stage in `renderStage` as the builder of its content. It fills a whole new input
// from the state each time instead of passing on single changes, so it need not know what changed.
void ConstellationView::buildCanvas(const ConstellationViewport& viewport)
{
    const ConstellationScreenState& s = *m_state;
    // Both are needed: with the clock stopped no further frame would follow, so the chart is drawn
    // at time 0 as a still picture.
    const bool animates = s.animates() && m_clock.isActive();
    // A change between two ticks keeps the last tick's time, so that only what it changed is painted again; the
    // next tick moves the whole frame on.
    if (!animates)
        m_time = 0.0;
    else if (m_time == 0.0 || m_ticked)
        m_time = secondsSinceReferenceDate();
    m_ticked = false;
    const ConstellationDetailLevel level = ConstellationDetailLevels::forScale(viewport.scale);
    const std::optional<ConstellationSelection>& selection = s.selection();
    if (m_canvasIsSystem && s.scene()) {
        auto* canvas = qobject_cast<SystemCanvas*>(m_stage->content());
        if (!canvas)
            return;
        const ConstellationSystemScene& scene = *s.scene();
        SystemCanvasInput input;
        input.model = scene.model;
        input.bodies = scene.bodies;
        input.states = scene.states;
        input.visuals = scene.visuals;
        input.starField = s.systemField();
        input.viewport = viewport;
        input.level = level;
        input.projectTint = scene.tint;
        input.signalIDs = s.systemSignalIDs();
        input.isScanning = s.scanner().has_value();
        if (selection && selection->isTask())
            input.selectedID = selection->id;
        input.focusedID = s.focusedID();
        input.unsortedTitle = tr("Unsorted");
        input.time = m_time;
        input.animates = animates;
        canvas->setInput(std::move(input));
        return;
    }
    // Also reached when a system canvas has lost its scene. The cast fails then, and the canvas
    // keeps its last input until `renderStage` swaps it.
    auto* canvas = qobject_cast<GalaxyCanvas*>(m_stage->content());
    if (!canvas)
        return;
    GalaxyCanvasInput input;
    input.model = s.galaxy();
    input.links = s.galaxyLinks();
    input.visuals = s.galaxyVisuals();
    input.starField = s.galaxyField();
    input.viewport = viewport;
    input.level = level;
    input.signalCounts = s.galaxySignalCounts();
    input.isScanning = s.scanner().has_value();
    if (selection && selection->isProject())
        input.selectedID = selection->id;
    input.focusedID = s.focusedID();
    input.time = m_time;
    input.animates = animates;
    canvas->setInput(std::move(input));
}

// The checks run by rank: loading comes before the empty notices, so a system still on its way is
// not called empty. In list mode no overlay is shown.
void ConstellationView::renderOverlay()
{
    const ConstellationScreenState& s = *m_state;
    QWidget* shown = nullptr;
    if (!s.showsList()) {
        if (s.isLoadingSystem())
            shown = m_busy;
        else if (s.level().isGalaxy() && s.galaxy().stars.isEmpty())
            shown = m_noProjects;
        else if (s.scene() && s.scene()->bodies.isEmpty())
            shown = m_noTasks;
    }
    for (QWidget* overlay :
         {static_cast<QWidget*>(m_busy), static_cast<QWidget*>(m_noProjects), static_cast<QWidget*>(m_noTasks)})
        overlay->setVisible(overlay == shown);
    layoutOverlays();
}

void ConstellationView::renderList()
{
    const ConstellationScreenState& s = *m_state;
    if (!s.showsList()) {
        // The map is shown: the list is made again when it is asked for.
        if (m_list)
            m_list->hide();
        // A hidden list is kept but gets no data; `showsListChanged` marks it, so it catches up
        // when it is shown again.
        return;
    }
    const std::optional<ConstellationSelection>& selection = s.selection();
    const bool system = s.scene() && s.level().isSystem();
    // The two kinds of list are different classes, so a change between galaxy and system deletes
    // the old one before the casts below look at it.
    if (m_list && system != m_listIsSystem) {
        delete m_list;
        m_list = nullptr;
    }
    m_listIsSystem = system;
    if (system) {
        const ConstellationSystemScene& scene = *s.scene();
        const std::optional<qint64> selected =
            selection && selection->isTask() ? std::optional<qint64>(selection->id) : std::nullopt;
        const QHash<int, QString> titles = scene.bandTitles(tr("Unsorted"));
        if (auto* list = qobject_cast<SystemListAlternative*>(m_list)) {
            list->setBodies(scene.bodies, scene.states, titles);
            list->setSignalIDs(s.systemSignalIDs());
            list->setSelectedID(selected);
        } else {
            m_list = new SystemListAlternative(
                scene.bodies, scene.states, titles, s.systemSignalIDs(), selected,
                [this](qint64 taskID) {
                    // Selection and focus move together, so that the map has the same body focused
                    // when it comes back.
                    m_state->setSelection(ConstellationSelection::task(taskID));
                    m_state->setFocusedID(taskID);
                },
                [this](qint64 taskID) { m_state->openTask(taskID); }, m_chartArea);
        }
    } else {
        const std::optional<qint64> selected =
            selection && selection->isProject() ? std::optional<qint64>(selection->id) : std::nullopt;
        if (auto* list = qobject_cast<GalaxyListAlternative*>(m_list)) {
            list->setStars(s.galaxy().stars);
            list->setSignalCounts(s.galaxySignalCounts());
            list->setSelectedID(selected);
        } else {
            m_list = new GalaxyListAlternative(
                s.galaxy().stars, s.galaxySignalCounts(), selected,
                [this](qint64 projectID) {
                    m_state->setSelection(ConstellationSelection::project(projectID));
                    m_state->setFocusedID(projectID);
                },
                [this](qint64 projectID) { m_state->enterSystem(projectID); }, m_chartArea);
        }
    }
    m_list->show();
    // The card stays over the list; the keyboard reaches the list where it would reach the stage (`orderTabs`).
    m_list->lower();
    layoutChartArea();
}

void ConstellationView::renderCard()
{
    const ConstellationScreenState& s = *m_state;
    const std::optional<ConstellationSelection>& selection = s.selection();
    if (!selection) {
        hideCard();
        return;
    }
    if (selection->isProject()) {
        const std::optional<ConstellationScreenState::ProjectPanelContent> content = s.projectPanel(selection->id);
        // When the state has no content for the selection, the card is hidden but the selection
        // itself is not cleared; a later `render` can bring the card back.
        if (!content) {
            hideCard();
            return;
        }
        // One panel serves while the selection moves from star to star.
        if (auto* panel = qobject_cast<ConstellationProjectPanel*>(m_card->content())) {
            panel->setProject(content->project, content->childCount, content->signalTasks);
            showCard(panel);
            return;
        }
        // Entering goes to the star the panel shows when the button is pressed.
        auto shown = std::make_shared<QPointer<ConstellationProjectPanel>>();
        // The closures are needed to construct the panel, so they cannot capture it directly. They
        // share a pointer that is filled in right after; as a QPointer it turns null when the
        // panel is destroyed.
        ConstellationProjectPanel::Actions actions;
        actions.onEnterSystem = [this, shown] {
            if (*shown)
                m_state->enterSystem((*shown)->project().id);
        };
        actions.onOpenTask = [this](qint64 taskID) { m_state->openTask(taskID); };
        actions.onClose = [this] { m_state->setSelection(std::nullopt); };
        auto* panel = new ConstellationProjectPanel(m_context.session, content->project, content->childCount,
                                                    content->signalTasks, std::move(actions), nullptr);
        *shown = panel;
        showCard(panel);
        return;
    }
    const std::optional<ConstellationScreenState::TaskPanelContent> content = s.taskPanel(selection->id);
    if (!content) {
        hideCard();
        return;
    }
    // Filled by position, in the order `Values` declares its fields.
    ConstellationTaskPanel::Values values{content->task, content->projectTitle, content->buckets,
                                          content->acceptsBucketMoves, content->currentBucketID};
    if (auto* panel = qobject_cast<ConstellationTaskPanel*>(m_card->content())) {
        panel->setValues(std::move(values));
        showCard(panel);
        return;
    }
    // Each action works on the panel's task as shown when it is chosen.
    auto task = std::make_shared<std::function<VikunjaTask()>>();
    // `task` is still an empty function here and gets its body once the panel exists; the closures
    // share it, so they see that body when they run. They ask the panel for its task at each
    // click, since `setValues` may have replaced it.
    ConstellationTaskPanel::Actions actions;
    actions.onToggleDone = [this, task] { m_state->toggleDone((*task)()); };
    actions.onPostponeOneDay = [this, task] { m_state->postponeOneDay((*task)()); };
    actions.onSetPriority = [this, task](TaskPriority priority) { m_state->setPriority((*task)(), priority); };
    actions.onMove = [this, task](Bucket bucket) { m_state->move((*task)(), std::move(bucket)); };
    actions.onOpen = [this, task] { m_state->openTask((*task)().id); };
    actions.onClose = [this] { m_state->setSelection(std::nullopt); };
    auto* panel = new ConstellationTaskPanel(m_context.session, std::move(values), std::move(actions), nullptr);
    const QPointer<ConstellationTaskPanel> guard(panel);
    *task = [guard] { return guard ? guard->values().task : VikunjaTask(); };
    showCard(panel);
}

void ConstellationView::showCard(QWidget* content)
{
    if (m_card->content() != content)
        m_card->setContent(content);
    // Read before `m_cardWanted` is set. A card that is still fading out counts as appearing, so a
    // selection made meanwhile fades it in again, starting from 0.
    const bool appearing = !m_cardWanted || m_card->isHidden();
    m_cardWanted = true;
    m_card->show();
    m_card->raise();
    layoutChartArea();
    if (!appearing)
        return;
    if (m_state->reduceMotion()) {
        m_card->setGraphicsEffect(nullptr);
        return;
    }
    // Once in, the card draws without the effect.
    fadeCard(0.0, 1.0, [this] {
        if (m_cardWanted)
            m_card->setGraphicsEffect(nullptr);
    });
}

// Setting a new effect makes Qt delete the old one, and with it an animation still running as its
// child. That fade's `finished` is then not sent, so the `done` of a fade that was cut short does
// not run.
void ConstellationView::fadeCard(double from, double to, std::function<void()> done)
{
    auto* effect = new QGraphicsOpacityEffect(m_card);
    effect->setOpacity(from);
    m_card->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(cardFadeMSecs);
    // No start value is set: the animation starts from the property's current value, which is
    // `from`.
    fade->setEndValue(to);
    connect(fade, &QPropertyAnimation::finished, m_card, std::move(done));
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ConstellationView::hideCard()
{
    // Keeps a fade-out already under way from being started anew by a further `render`.
    if (!m_cardWanted)
        return;
    m_cardWanted = false;
    if (m_state->reduceMotion() || !m_card->isVisible()) {
        m_card->hide();
        m_card->setContent(nullptr);
        return;
    }
    // The content stays until the fade ends, so the card does not go blank while it can still be
    // seen.
    fadeCard(1.0, 0.0, [this] {
        // A selection made meanwhile keeps the card.
        if (m_cardWanted)
            return;
        m_card->hide();
        m_card->setGraphicsEffect(nullptr);
        m_card->setContent(nullptr);
    });
}

void ConstellationView::layoutChartArea()
{
    const QRect area = m_chartArea->rect();
    m_stage->setGeometry(area);
    if (m_list)
        m_list->setGeometry(area);
    if (!m_card->isHidden()) {
        const int inset = AppScaledSurface::scaled(cardInset, this);
        // With an inset of 16 and an area 300 wide, a card that wants 320 gets 300 - 32 = 268 and
        // starts at x = 16. An area narrower than both insets gives a width of 0, not a negative
        // one.
        const int preferred = std::max(m_card->sizeHint().width(), m_card->minimumWidth());
        const int width = std::min(preferred, std::max(0, area.width() - 2 * inset));
        // The height follows the chosen width, because wrapped text grows taller as it gets
        // narrower; content that reports no height for a width falls back to its size hint. The
        // result is capped at the area's height less both insets.
        const int height =
            std::min(m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width) : m_card->sizeHint().height(),
                     std::max(0, area.height() - 2 * inset));
        // The trailing side is the right one, or the left in a right-to-left layout.
        const int x = layoutDirection() == Qt::RightToLeft ? inset : area.width() - inset - width;
        m_card->setGeometry(x, inset, width, height);
        m_card->raise();
    }
}

void ConstellationView::layoutOverlays()
{
    const QRect area = m_stage->rect();
    for (QWidget* overlay :
         {static_cast<QWidget*>(m_busy), static_cast<QWidget*>(m_noProjects), static_cast<QWidget*>(m_noTasks)}) {
        if (overlay->isHidden())
            continue;
        // An overlay gets at most the size of the stage. For a stage 400 wide the centre is x =
        // 199, so an overlay 36 wide starts at 199 - 18 = 181.
        const QSize size = overlay->sizeHint().boundedTo(area.size());
        overlay->setGeometry(
            QRect(QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size));
        overlay->raise();
    }
}

bool ConstellationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chartArea && event->type() == QEvent::Resize)
        layoutChartArea();
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        layoutChartArea();
    if (watched == m_stage) {
        switch (event->type()) {
        case QEvent::Resize:
            layoutOverlays();
            break;
        case QEvent::FocusIn:
            m_state->setSceneFocused(true);
            break;
        case QEvent::FocusOut:
            m_state->setSceneFocused(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Decides whether the state works: the screen has to be shown and the chart enabled. Showing,
// hiding and the setting come through here, and the clock is brought in line afterwards, as it
// depends on the same conditions.
void ConstellationView::updateShown()
{
    const bool enabled = !m_context.constellation || m_context.constellation->isEnabled();
    if (enabled && m_onScreen)
        m_state->appear();
    else
        m_state->disappear();
    updateClock();
}

void ConstellationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the desktop is no new showing: the chart carries on as it was.
    if (event->spontaneous())
        return;
    m_onScreen = true;
    updateShown();
    // Drawn at once rather than in a later turn, so that the screen does not first appear with
    // outdated parts.
    renderNow();
}

void ConstellationView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_onScreen = false;
    updateShown();
}

// The clock runs when four conditions hold: enabled, on screen, map shown, and a state that
// animates. Returning when nothing changes keeps repeated calls, such as those from
// `viewportChanged`, from restarting the interval and delaying the next tick.
void ConstellationView::updateClock()
{
    const bool enabled = !m_context.constellation || m_context.constellation->isEnabled();
    const bool runs = enabled && m_onScreen && !m_state->showsList() && m_state->animates();
    if (runs == m_clock.isActive())
        return;
    if (runs)
        m_clock.start();
    else
        m_clock.stop();
    // The canvas learns the new time (or 0) at once.
    if (m_hasCanvas)
        m_stage->refresh();
}

// Goes around `m_dirty` and `render`, so an animated frame costs no work on header, list or card.
// The flag lets `buildCanvas` take a new time.
void ConstellationView::tick()
{
    // Only the stage's canvas draws a new frame.
    m_ticked = true;
    m_stage->refresh();
}
