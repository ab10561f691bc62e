#pragma once

#include "Constellation/ConstellationLevel.h"
#include "Core/OncePerTurn.h"
#include "Constellation/ConstellationSelection.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/ConstellationViewport.h"
#include "Constellation/GalaxyLayout.h"
#include "Constellation/ScannerMode.h"
#include "Model/KanbanModels.h"
#include "Model/TaskPriority.h"
#include "Model/VikunjaModels.h"
#include "UI/Constellation/ConstellationSystemScene.h"
#include "UI/Constellation/GalaxyCanvas.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class AppSession;

// Everything the star-chart screen holds while it exists: the level, the viewport, the laid-out galaxy, the open
// star system and its load, the scanner's matches, the selection and the keyboard focus. Its operations keep the
// open system in step with the session and carry out the chart's task actions; the widgets only render it and call
// them. Lives on the UI thread.
//
// While shown (`appear()` to `disappear()`) it follows the session: projects rebuild the galaxy, tasks reconcile the
// open system, the resolution feed is applied, the calendar day refreshes the body states. A burst of changes runs
// once, at the end of the event-loop turn. A level change clears the selection and focus at once; a change of the
// system request starts its load at once.
class ConstellationScreenState : public QObject
{
    Q_OBJECT

public:
    // Shows a task of the session outside the chart.
    using RevealTask = std::function<void(const VikunjaTask&)>;
    // Edits a task in place.
    using TaskChange = std::function<void(VikunjaTask&)>;

    // Background specks per level.
    static constexpr int starFieldBudget = 160;
    static constexpr int reducedMotionStarFieldBudget = 56;
    // The most tasks a star system holds; also the cap of a cut scene when tasks join.
    static constexpr int systemTaskBudget = 600;

    ConstellationScreenState(AppSession* session, RevealTask revealTask, QObject* parent = nullptr);
    ~ConstellationScreenState() override;

    AppSession* session() const { return m_session; }

    // The screen came on screen: the selection and focus are cleared, the requested system loads again, the
    // galaxy is rebuilt, and session changes are followed from now on.
    void appear();
    // Off screen: nothing that is still running (a load, a task action) changes anything any more.
    void disappear();
    bool isShown() const { return m_shown; }
    // Follows the session's changes made so far now rather than at the end of the turn.
    void flushChanges();

    // Fields

    const ConstellationLevel& level() const { return m_level; }
    const ConstellationViewport& viewport() const { return m_viewport; }
    bool followsViewport() const { return m_followsViewport; }
    const GalaxyModel& galaxy() const { return m_galaxy; }
    const QList<GalaxyLinkSegment>& galaxyLinks() const { return m_galaxyLinks; }
    const QHash<qint64, GalaxyStarVisual>& galaxyVisuals() const { return m_galaxyVisuals; }
    const ConstellationStarField& galaxyField() const { return m_galaxyField; }
    const ConstellationStarField& systemField() const { return m_systemField; }
    const std::optional<ConstellationSystemRequest>& systemRequest() const { return m_systemRequest; }
    const std::optional<ConstellationSystemScene>& scene() const { return m_scene; }
    const std::optional<ConstellationSystemRequest>& loadingRequest() const { return m_loadingRequest; }
    const std::optional<ScannerMode>& scanner() const { return m_scanner; }
    const QHash<qint64, QList<VikunjaTask>>& galaxySignals() const { return m_galaxySignals; }
    const QHash<qint64, int>& galaxySignalCounts() const { return m_galaxySignalCounts; }
    const QSet<qint64>& systemSignalIDs() const { return m_systemSignalIDs; }
    const std::optional<ConstellationSelection>& selection() const { return m_selection; }
    qint64 lastSeenResolutionSequence() const { return m_lastSeenResolutionSequence; }
    bool needsResolutionReload() const { return m_needsResolutionReload; }
    const std::optional<qint64>& focusedID() const { return m_focusedID; }
    bool showsList() const { return m_showsList; }
    bool isSceneFocused() const { return m_isSceneFocused; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Clears the selection and focus when the level changes.
    void setLevel(ConstellationLevel level);
    void setViewport(ConstellationViewport viewport);
    void setFollowsViewport(bool follows);
    // Starts a load when the request changes.
    void setSystemRequest(std::optional<ConstellationSystemRequest> request);
    // The matches are recomputed at the end of the turn.
    void setScanner(std::optional<ScannerMode> scanner);
    void setSelection(std::optional<ConstellationSelection> selection);
    void setFocusedID(std::optional<qint64> id);
    void setShowsList(bool showsList);
    void setSceneFocused(bool focused);
    // Read when a star field is built and by `animates`.
    void setReduceMotion(bool reduceMotion);

    // Read on every render

    // The project's title while its system is shown, else "Constellation".
    QString title() const;
    // The requested system is the one being loaded.
    bool isLoadingSystem() const;
    // The clock runs: motion allowed and zoomed in to at least 1.0.
    bool animates() const;
    // Matches of the open system at system level, of every project at galaxy level.
    int scannerMatchCount() const;
    // What the stage fits and clamps against: the open system's bounds at system level, else the galaxy's.
    SceneBounds bounds() const;
    int starFieldBudgetNow() const;

    // Loading and following the session

    // Loads the system of the current request; without one the scene is dropped.
    void loadSystem();
    void rebuildGalaxy();
    void adoptSessionTasks();
    void adoptTaskResolutions();
    void refreshSignals();
    void refreshStates();
    // Back to the galaxy; selection, focus and the loading marker are left to their own rules.
    void leaveSystem();
    // Requests the project's system with the session's choice of view, then shows that level.
    void enterSystem(qint64 projectID);
    // "Group Orbits By": the shown project in another kanban view; the same request starts nothing.
    void chooseView(qint64 viewID);

    // The detail panels and the chart's task actions

    struct ProjectPanelContent
    {
        Project project;
        // Direct sub-projects only.
        int childCount = 0;
        // The scanner's matches in the project.
        QList<VikunjaTask> signalTasks;
    };
    struct TaskPanelContent
    {
        // The scene's copy.
        VikunjaTask task;
        QString projectTitle;
        QList<Bucket> buckets;
        // The scene's view sorts its buckets by hand.
        bool acceptsBucketMoves = false;
        std::optional<qint64> currentBucketID;
    };
    // None when the session no longer knows the project.
    std::optional<ProjectPanelContent> projectPanel(qint64 projectID) const;
    // None without a scene or when the scene no longer holds the task.
    std::optional<TaskPanelContent> taskPanel(qint64 taskID) const;

    // Changes the scene's copy at once, sends the change through the session, then takes the saved task or goes
    // back to `task` as given. An answer for a scene that was left or reloaded is dropped.
    void mutate(VikunjaTask task, TaskChange change);
    void toggleDone(const VikunjaTask& task);
    void postponeOneDay(const VikunjaTask& task);
    void setPriority(const VikunjaTask& task, TaskPriority priority);
    // Moves the body to the bucket's band at once, sends the move, then takes the saved task or puts the body back.
    void move(VikunjaTask task, Bucket bucket);
    // A day after the due date, or after `now` when the due date is missing or past.
    static Instant postponed(std::optional<Instant> dueDate, Instant now);

    // Shows the task: through `revealTask` when the session holds it, else in the task editor.
    void openTask(qint64 id);

signals:
    void levelChanged();
    void viewportChanged();
    void followsViewportChanged();
    // The galaxy, its links, visuals and star field.
    void galaxyChanged();
    void systemRequestChanged();
    // The scene or the system's star field.
    void sceneChanged();
    void loadingRequestChanged();
    void scannerChanged();
    void signalsChanged();
    void selectionChanged();
    void focusedIDChanged();
    void showsListChanged();
    void sceneFocusedChanged();
    void reduceMotionChanged();

private:
    static QCoro::Task<void> runLoad(QPointer<ConstellationScreenState> self, ConstellationSystemRequest request,
                                     quint64 serial);
    static QCoro::Task<void> runMutate(QPointer<ConstellationScreenState> self, VikunjaTask task, TaskChange change,
                                       QUuid loadID, quint64 shownSerial);
    static QCoro::Task<void> runMove(QPointer<ConstellationScreenState> self, VikunjaTask task, Bucket bucket,
                                     qint64 viewID, QUuid loadID, std::optional<qint64> previousBucket,
                                     quint64 shownSerial);

    // `touchedTasks`: the only tasks whose copies differ from the scene's before; none when anything may have.
    void storeScene(std::optional<ConstellationSystemScene> scene,
                    std::optional<QList<qint64>> touchedTasks = std::nullopt);
    void setLoadingRequest(std::optional<ConstellationSystemRequest> request);
    void setNeedsResolutionReload(bool needs);
    void assignSystemRequest(std::optional<ConstellationSystemRequest> request, bool startLoad);
    void bumpGeneration();
    // The last sequence of the session's resolution feed; 0 when it is empty.
    qint64 latestResolutionSequence() const;
    Instant now() const;

    void connectSession();
    void runHooks();

    QPointer<AppSession> m_session;
    RevealTask m_revealTask;
    bool m_reduceMotion = false;

    ConstellationLevel m_level;
    ConstellationViewport m_viewport;
    bool m_followsViewport = true;
    GalaxyModel m_galaxy;
    QList<GalaxyLinkSegment> m_galaxyLinks;
    QHash<qint64, GalaxyStarVisual> m_galaxyVisuals;
    ConstellationStarField m_galaxyField;
    ConstellationStarField m_systemField;
    std::optional<ConstellationSystemRequest> m_systemRequest;
    std::optional<ConstellationSystemScene> m_scene;
    // The session's `tasksVersion` the scene's tasks were last reconciled at, and the tasks the chart changed in
    // the scene since (its own actions, the feed): the next reconciliation looks at those and at the session's
    // logged edits alone. None after a load, or when that is not known.
    struct Reconciled
    {
        qint64 tasksVersion = 0;
        QList<qint64> touched;
    };
    std::optional<Reconciled> m_reconciled;
    std::optional<ConstellationSystemRequest> m_loadingRequest;
    std::optional<ScannerMode> m_scanner;
    QHash<qint64, QList<VikunjaTask>> m_galaxySignals;
    QHash<qint64, int> m_galaxySignalCounts;
    QSet<qint64> m_systemSignalIDs;
    std::optional<ConstellationSelection> m_selection;
    qint64 m_lastSeenResolutionSequence = 0;
    bool m_needsResolutionReload = false;
    std::optional<qint64> m_focusedID;
    bool m_showsList = false;
    bool m_isSceneFocused = false;

    // Showing and the hooks
    bool m_shown = false;
    // Raised by every showing and hiding: work begun before changes nothing.
    quint64 m_shownSerial = 0;
    // Raised by every load started or cancelled; only the current one may adopt or clear the marker.
    quint64 m_loadSerial = 0;
    // The serial of the load `m_loadingRequest` belongs to.
    quint64 m_loadingSerial = 0;
    QList<QMetaObject::Connection> m_sessionConnections;
    OncePerTurn m_hooks;
    bool m_projectsChanged = false;
    bool m_tasksChanged = false;
    bool m_scannerChanged = false;
    bool m_calendarDayChanged = false;
    // The feed's last sequence as last observed, to notice a change of it.
    std::optional<qint64> m_observedResolutionSequence;
};
