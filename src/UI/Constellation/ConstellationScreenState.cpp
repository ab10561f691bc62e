/*
 * Holds the chart's state and moves every change of the open system through one path: copy the
 * stored scene, edit the copy, lay it out or re-derive it, and hand it to `storeScene`. Session
 * signals only raise flags or ask for a pass; `runHooks` then does the work in a fixed order.
 * Loads and task actions are coroutines that show or send their change, wait for the session, and
 * check on return that the state still exists and that serials or the scene's load ID still match.
 * `m_reconciled` links these paths: it records which tasks the next comparison with the session
 * must look at. The UI setters emit only when their value differs.
 */
#include "UI/Constellation/ConstellationScreenState.h"

#include "Constellation/ConstellationTint.h"
#include "Constellation/SceneReconciler.h"
#include "Model/Calendar.h"
#include "Session/AppSession.h"
#include "Session/TaskLookup.h"

#include <QDateTime>

#include <algorithm>

#include <type_traits>
#include <utility>
#include <variant>

namespace {

// Postponing adds this fixed number of seconds; no calendar or time zone takes part.
constexpr qint64 secondsPerDay = 86'400;

// Replaces the first task with the id of `task`; a list without it stays as it is.
void replaceTask(QList<VikunjaTask>& tasks, const VikunjaTask& task)
{
    // Walking the list by mutable reference detaches the implicitly shared data, so editing a
    // copied scene leaves the tasks of the stored one untouched.
    for (VikunjaTask& candidate : tasks) {
        if (candidate.id == task.id) {
            candidate = task;
            return;
        }
    }
}

bool holdsTask(const QList<VikunjaTask>& tasks, qint64 id)
{
    return std::any_of(tasks.cbegin(), tasks.cend(), TaskLookup::hasID(id));
}

} // namespace

// The state starts hidden and unconnected. Until `appear()`, the setters store their values and
// emit, but start no load and recompute no matches.
ConstellationScreenState::ConstellationScreenState(AppSession* session, RevealTask revealTask, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_revealTask(std::move(revealTask))
    , m_hooks(this, [this] { runHooks(); })
{}

ConstellationScreenState::~ConstellationScreenState() = default;

// Showing

void ConstellationScreenState::appear()
{
    // A second call must do nothing: it would connect the session again and overwrite the stored
    // connections, and the first set could no longer be disconnected.
    if (m_shown)
        return;
    m_shown = true;
    ++m_shownSerial;
    connectSession();
    // Entries already in the feed are taken as observed. With a feed ending at 7, `runHooks` stays
    // quiet about it until the last sequence is something other than 7; the load below keeps its
    // own baseline for what it must apply.
    m_observedResolutionSequence.reset();
    if (m_session && !m_session->taskResolutions().isEmpty())
        m_observedResolutionSequence = m_session->taskResolutions().constLast().sequence;

    setSelection(std::nullopt);
    setFocusedID(std::nullopt);
    // `disappear()` leaves the scene in place, so an old one stays readable until the new load
    // replaces it. Without a request the old scene is dropped here.
    loadSystem();
    rebuildGalaxy();
}

void ConstellationScreenState::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    ++m_shownSerial;
    // The running load is cancelled: it may still clear its own marker, nothing more.
    ++m_loadSerial;
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    // Pending changes can be discarded because the next `appear()` loads the system and rebuilds
    // the galaxy with its signals from what the session holds then.
    m_hooks.cancel();
    m_projectsChanged = m_tasksChanged = m_scannerChanged = m_calendarDayChanged = false;
}

void ConstellationScreenState::connectSession()
{
    if (!m_session)
        return;
    // Builds a slot that raises one flag and asks for a pass. The flag only says that something
    // changed, so ten signals in a turn leave the same work as one.
    const auto mark = [this](bool ConstellationScreenState::*flag) {
        return [this, flag] {
            this->*flag = true;
            m_hooks.request();
        };
    };
    // The resolution feed needs no flag: `runHooks` compares its last sequence with the observed
    // one. The connections are kept so that `disappear()` can end exactly these.
    m_sessionConnections = {
        connect(m_session, &AppSession::projectsChanged, this, mark(&ConstellationScreenState::m_projectsChanged)),
        connect(m_session, &AppSession::tasksChanged, this, mark(&ConstellationScreenState::m_tasksChanged)),
        connect(m_session, &AppSession::taskResolutionsChanged, this, [this] { m_hooks.request(); }),
        connect(m_session, &AppSession::calendarDayChanged, this,
                mark(&ConstellationScreenState::m_calendarDayChanged)),
    };
}

void ConstellationScreenState::flushChanges()
{
    m_hooks.flush();
}

void ConstellationScreenState::runHooks()
{
    if (!m_shown)
        return;
    // Each flag is lowered before its work starts, so a change signalled during that work raises
    // it again and is not lost.
    if (std::exchange(m_projectsChanged, false))
        rebuildGalaxy();
    if (std::exchange(m_tasksChanged, false)) {
        adoptSessionTasks();
        refreshSignals();
    }
    std::optional<qint64> latest;
    if (m_session && !m_session->taskResolutions().isEmpty())
        latest = m_session->taskResolutions().constLast().sequence;
    // The optionals are compared for inequality, not for growth, so a feed that became empty also
    // counts as a change.
    if (latest != m_observedResolutionSequence) {
        m_observedResolutionSequence = latest;
        adoptTaskResolutions();
    }
    // Runs after the tasks and the feed were adopted, so a new scanner mode is matched against the
    // updated scene.
    if (std::exchange(m_scannerChanged, false))
        refreshSignals();
    if (std::exchange(m_calendarDayChanged, false))
        refreshStates();
}

// Fields

void ConstellationScreenState::setLevel(ConstellationLevel level)
{
    // The new level is stored before `levelChanged`, but the selection and focus are cleared after
    // it. A directly connected slot therefore still sees the old selection beside the new level.
    if (m_level == level)
        return;
    m_level = level;
    emit levelChanged();
    setSelection(std::nullopt);
    setFocusedID(std::nullopt);
}

void ConstellationScreenState::setViewport(ConstellationViewport viewport)
{
    // Equal values emit nothing, so a view that writes back the viewport it was just given does
    // not start an endless round of signals.
    if (m_viewport == viewport)
        return;
    m_viewport = viewport;
    emit viewportChanged();
}

void ConstellationScreenState::setFollowsViewport(bool follows)
{
    if (m_followsViewport == follows)
        return;
    m_followsViewport = follows;
    emit followsViewportChanged();
}

void ConstellationScreenState::setSystemRequest(std::optional<ConstellationSystemRequest> request)
{
    assignSystemRequest(std::move(request), true);
}

// `startLoad` is false when the caller has more to set first and will load by itself. While
// hidden, a new request is only kept; `appear()` loads it.
void ConstellationScreenState::assignSystemRequest(std::optional<ConstellationSystemRequest> request, bool startLoad)
{
    if (m_systemRequest == request)
        return;
    m_systemRequest = std::move(request);
    emit systemRequestChanged();
    if (startLoad && m_shown)
        loadSystem();
}

void ConstellationScreenState::setScanner(std::optional<ScannerMode> scanner)
{
    if (m_scanner == scanner)
        return;
    m_scanner = std::move(scanner);
    emit scannerChanged();
    // While hidden nothing is queued, since `appear()` recomputes the matches through
    // `rebuildGalaxy`.
    if (m_shown) {
        m_scannerChanged = true;
        m_hooks.request();
    }
}

void ConstellationScreenState::setSelection(std::optional<ConstellationSelection> selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void ConstellationScreenState::setFocusedID(std::optional<qint64> id)
{
    if (m_focusedID == id)
        return;
    m_focusedID = id;
    emit focusedIDChanged();
}

void ConstellationScreenState::setShowsList(bool showsList)
{
    if (m_showsList == showsList)
        return;
    m_showsList = showsList;
    emit showsListChanged();
}

void ConstellationScreenState::setSceneFocused(bool focused)
{
    if (m_isSceneFocused == focused)
        return;
    m_isSceneFocused = focused;
    emit sceneFocusedChanged();
}

void ConstellationScreenState::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

// The list decides how much the next `adoptSessionTasks` compares. No list forgets the baseline,
// so every task is compared; an empty list means that no task needs another look on account of
// this change. After a reconciliation at version 12, an edit of task 5 leaves `touched` as {5},
// and the next pass looks at 5 and at the session's edits since 12. Without a baseline the list is
// ignored, because the full comparison is due anyway.
void ConstellationScreenState::storeScene(std::optional<ConstellationSystemScene> scene,
                                          std::optional<QList<qint64>> touchedTasks)
{
    m_scene = std::move(scene);
    if (!m_scene || !touchedTasks)
        m_reconciled.reset();
    else if (m_reconciled)
        m_reconciled->touched += *touchedTasks;
    emit sceneChanged();
}

void ConstellationScreenState::setLoadingRequest(std::optional<ConstellationSystemRequest> request)
{
    if (m_loadingRequest == request)
        return;
    m_loadingRequest = std::move(request);
    emit loadingRequestChanged();
}

void ConstellationScreenState::setNeedsResolutionReload(bool needs)
{
    m_needsResolutionReload = needs;
}

// Read on every render

QString ConstellationScreenState::title() const
{
    // Both conditions count: at system level the scene is absent until its first load arrives, and
    // a scene can still be held after the level changed.
    if (m_scene && m_level.isSystem())
        return m_scene->project.title;
    return tr("Constellation");
}

bool ConstellationScreenState::isLoadingSystem() const
{
    // Two absent requests are equal but mean that nothing loads, hence the checks for presence
    // first.
    return m_systemRequest && m_loadingRequest && *m_systemRequest == *m_loadingRequest;
}

bool ConstellationScreenState::animates() const
{
    return !m_reduceMotion && m_viewport.scale >= 1.0;
}

int ConstellationScreenState::scannerMatchCount() const
{
    if (m_level.isSystem())
        return int(m_systemSignalIDs.size());
    qsizetype count = 0;
    for (const QList<VikunjaTask>& matches : m_galaxySignals)
        count += matches.size();
    return int(count);
}

SceneBounds ConstellationScreenState::bounds() const
{
    if (m_scene && m_level.isSystem())
        return m_scene->model.bounds;
    return m_galaxy.bounds;
}

int ConstellationScreenState::starFieldBudgetNow() const
{
    return m_reduceMotion ? reducedMotionStarFieldBudget : starFieldBudget;
}

Instant ConstellationScreenState::now() const
{
    // The session's clock comes first, so the chart and the session judge dates by the same time;
    // the system clock stands in when there is no session.
    return m_session ? m_session->now() : Instant::fromDateTime(QDateTime::currentDateTimeUtc());
}

qint64 ConstellationScreenState::latestResolutionSequence() const
{
    if (!m_session || m_session->taskResolutions().isEmpty())
        return 0;
    return m_session->taskResolutions().constLast().sequence;
}

// Loading

void ConstellationScreenState::loadSystem()
{
    // Whatever ran before is replaced: it may still clear its own marker, but adopts nothing.
    ++m_loadSerial;
    // The serial is already raised, so a load still running cannot bring the scene back.
    // `storeScene` is skipped when there is nothing to drop, which spares a needless
    // `sceneChanged`.
    if (!m_systemRequest) {
        if (m_scene)
            storeScene(std::nullopt);
        return;
    }
    // The returned task is not awaited. A QCoro task starts at once and runs on after its handle
    // is gone, so code up to the first suspension runs inside this call.
    runLoad(this, *m_systemRequest, m_loadSerial);
}

// Static, with every argument by value: the coroutine can outlive both its caller and the state.
// `self` must be checked after the wait before it is used again.
QCoro::Task<void> ConstellationScreenState::runLoad(QPointer<ConstellationScreenState> self,
                                                    ConstellationSystemRequest request, quint64 serial)
{
    self->m_loadingSerial = serial;
    self->setLoadingRequest(request);
    // Taken before the session is asked, so resolutions that arrive during the wait are not
    // missed. With a baseline of 7 and entries 8 and 9 arriving meanwhile, the new scene starts at
    // 7 and `adoptTaskResolutions` applies 8 and 9 to it.
    const qint64 baseline = self->latestResolutionSequence();
    QPointer<AppSession> session = self->m_session;

    std::optional<AppSession::ConstellationSystemBundle> bundle;
    if (session)
        bundle = co_await session->loadConstellationSystem(request.projectID, request.viewID);
    if (!self)
        co_return;

    const auto finish = [&self, &request, serial] {
        // Only this load's own marker: a newer load keeps its own.
        if (self && self->m_loadingSerial == serial && self->m_loadingRequest == request)
            self->setLoadingRequest(std::nullopt);
    };

    // The request is compared as well as the serial, because `assignSystemRequest` can change it
    // before the next load raises the serial.
    if (self->m_loadSerial != serial || self->m_systemRequest != request) {
        finish();
        co_return;
    }

    // A failed load goes back to what is on show, if that is the same project. With project 3
    // shown in view 10 and a failed request for view 11, the request becomes {3, 10, 0} and loads
    // view 10. Should that fail too, `back` equals the current request, nothing new starts and the
    // retries end.
    if (!bundle) {
        const std::optional<ConstellationSystemScene>& shown = self->m_scene;
        if (shown && shown->project.id == request.projectID) {
            const ConstellationSystemRequest back{request.projectID, shown->viewID, 0};
            self->setSystemRequest(back);
        } else {
            self->leaveSystem();
        }
        // Must follow the fallback: if that began a newer load, the marker now carries the newer
        // serial and `finish` leaves it alone.
        finish();
        co_return;
    }

    ConstellationSystemScene scene;
    if (session) {
        // The lookup returns pointers into the session's own map, so no `co_await` may come
        // between taking this reference and the end of `resolve`. Without a session the tint keeps
        // its default.
        const AppSession::ProjectsByID& byID = session->projectsByID();
        scene.tint = ConstellationTint::resolve(bundle->project, [&byID](qint64 id) -> const Project* {
                         const auto found = byID.constFind(id);
                         return found == byID.cend() ? nullptr : &*found;
                     }).tint;
    }
    const Instant now = self->now();
    // A fresh ID for each load, even of the same project and view. `runMutate` and `runMove`
    // compare it, so an answer to an edit of an earlier load cannot overwrite this one.
    scene.loadID = QUuid::createUuid();
    scene.loadedAt = now;
    scene.project = bundle->project;
    scene.kanbanViews = bundle->kanbanViews;
    scene.viewID = bundle->selectedViewID;
    scene.buckets = bundle->buckets;
    scene.tasks = bundle->tasks;
    scene.memberships = bundle->memberships;
    scene.truncated = bundle->truncated;
    scene.relayOut(now);

    // These values must be in place before `adoptTaskResolutions` runs: it reads the baseline to
    // find its backlog, and with the reload flag still raised it would request yet another load.
    // The star field is built before `storeScene` because `sceneChanged` announces both.
    self->m_lastSeenResolutionSequence = baseline;
    self->setNeedsResolutionReload(false);
    self->m_systemField = ConstellationStarField::build(QStringLiteral("system-") + QString::number(request.projectID),
                                                        scene.model.bounds, self->starFieldBudgetNow());
    self->storeScene(std::move(scene));
    self->adoptTaskResolutions();
    // Needed even after `adoptTaskResolutions`, which returns without touching the signals when
    // the feed brought nothing for this scene.
    self->refreshSignals();
    finish();
}

void ConstellationScreenState::rebuildGalaxy()
{
    if (!m_session)
        return;
    // Links, visuals and star field all derive from `m_galaxy`, so it is built first, and
    // `galaxyChanged` is emitted once, when all four fit together.
    m_galaxy = GalaxyLayout::build(m_session->projects());
    m_galaxyLinks = GalaxyCanvas::linkSegments(m_galaxy);
    m_galaxyVisuals = GalaxyCanvas::resolveVisuals(m_galaxy);
    m_galaxyField = ConstellationStarField::build(QStringLiteral("galaxy"), m_galaxy.bounds, starFieldBudgetNow());
    emit galaxyChanged();
    refreshSignals();
}

void ConstellationScreenState::adoptSessionTasks()
{
    if (!m_scene || !m_session)
        return;
    const qint64 version = m_session->tasksVersion();
    // A scene cut to its budget may take a task that an edit elsewhere made room for: it is walked whole.
    std::optional<QList<qint64>> touched;
    // The short comparison needs a known baseline, an uncut scene and a session that can still
    // name the edits since that version. If one is lacking, `touched` stays empty and every task
    // is compared.
    if (m_reconciled && !m_scene->truncated)
        touched = m_session->taskIDsEditedSince(m_reconciled->tasksVersion);
    SceneReconciler::Outcome outcome;
    // The chart's own changes are added because the session's log covers only its own edits, while
    // the scene's copy may differ from the session's after an action or a feed entry.
    if (touched) {
        *touched += m_reconciled->touched;
        const QList<VikunjaTask>& open = m_session->tasks();
        const AppSession* session = m_session;
        outcome = SceneReconciler::reconcileTouched(
            m_scene->tasks, m_scene->project.id, *touched,
            [session, &open](qint64 id) -> std::optional<std::pair<qsizetype, const VikunjaTask*>> {
                const std::optional<qsizetype> index = session->indexOfTask(id);
                if (!index)
                    return std::nullopt;
                return std::pair{*index, &open.at(*index)};
            });
    } else {
        outcome = SceneReconciler::reconcile(m_scene->tasks, m_scene->project.id, m_session->tasks(),
                                             m_scene->truncated, m_scene->loadedAt, systemTaskBudget);
    }
    // The version is recorded even when nothing changed, so the next pass starts from here and
    // does not examine the same edits again.
    if (!outcome.changed) {
        m_reconciled = Reconciled{version, {}};
        return;
    }
    ConstellationSystemScene scene = *m_scene;
    scene.tasks = std::move(outcome.tasks);
    scene.relayOut(now());
    // Decided now, while `scene` still holds its tasks; it is moved from below. A selection that
    // is not a task survives any change of the task list.
    const bool keepsSelection = !m_selection || !m_selection->isTask() || holdsTask(scene.tasks, m_selection->id);
    const bool keepsFocus = !m_focusedID || holdsTask(scene.tasks, *m_focusedID);
    // The new baseline is set first, and the empty list makes `storeScene` keep it; without a list
    // it would be reset at once. Selection and focus follow the scene, so their listeners find the
    // new tasks.
    m_reconciled = Reconciled{version, {}};
    storeScene(std::move(scene), QList<qint64>());
    if (!keepsSelection)
        setSelection(std::nullopt);
    if (!keepsFocus)
        setFocusedID(std::nullopt);
}

// A higher generation makes the request differ from the current one, which is what gets the same
// project and view loaded again: {3, 10, 0} becomes {3, 10, 1}. While hidden, only the request
// changes.
void ConstellationScreenState::bumpGeneration()
{
    if (!m_systemRequest)
        return;
    ConstellationSystemRequest next = *m_systemRequest;
    ++next.generation;
    setSystemRequest(next);
}

void ConstellationScreenState::adoptTaskResolutions()
{
    if (!m_scene || !m_session)
        return;
    // Only a load that succeeds lowers this flag, so entries are not applied on top of a gap in
    // the scene's history.
    if (m_needsResolutionReload) {
        // Every further resolution restarts the pending reload; nothing is applied meanwhile.
        bumpGeneration();
        return;
    }
    using Backlog = SceneReconciler::ResolutionBacklog<TaskResolution>;
    const Backlog backlog = SceneReconciler::backlog(m_session->taskResolutions(), m_lastSeenResolutionSequence);
    if (backlog.kind == Backlog::Kind::upToDate)
        return;
    if (backlog.kind == Backlog::Kind::gap) {
        // Entries were lost from the feed: reload instead of guessing.
        setNeedsResolutionReload(true);
        bumpGeneration();
        return;
    }

    // Relies on the backlog holding at least one entry when it is neither up to date nor a gap.
    // The position moves on even if no entry concerns this scene, so the entries are not examined
    // again.
    m_lastSeenResolutionSequence = backlog.entries.constLast().sequence;
    // Entries work on local copies and see each other's effects: if 5 becomes 42 and 42 is then
    // deleted, a selection of 5 first follows to 42 and is then cleared. Listeners see only the
    // end result.
    ConstellationSystemScene scene = *m_scene;
    std::optional<ConstellationSelection> selection = m_selection;
    std::optional<qint64> focus = m_focusedID;
    bool changed = false;
    QList<qint64> touched;
    for (const TaskResolution& entry : backlog.entries) {
        std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, TaskResolution::Completed>) {
                    // The feed adds no tasks to the scene. This `return` leaves only the visitor;
                    // the loop goes on with the next entry.
                    if (!holdsTask(scene.tasks, kind.task.id))
                        return;
                    replaceTask(scene.tasks, kind.task);
                    touched.append(kind.task.id);
                    changed = true;
                } else if constexpr (std::is_same_v<Kind, TaskResolution::Deleted>) {
                    const auto found = std::find_if(scene.tasks.begin(), scene.tasks.end(), TaskLookup::hasID(kind.id));
                    if (found == scene.tasks.end())
                        return;
                    scene.tasks.erase(found);
                    // The bucket entry goes with the task, or it would stay behind for a body that
                    // no longer exists.
                    scene.memberships.remove(kind.id);
                    if (selection == ConstellationSelection::task(kind.id))
                        selection.reset();
                    if (focus == kind.id)
                        focus.reset();
                    touched.append(kind.id);
                    changed = true;
                } else {
                    const qint64 oldID = kind.oldID;
                    const qint64 newID = kind.task.id;
                    const VikunjaTask* own = scene.task(oldID);
                    if (!own)
                        return;
                    // The scene's own copy is kept and only its ID changes; the other fields of
                    // the entry's task are not taken over. It must be copied before the loop,
                    // which overwrites the element `own` points to.
                    const VikunjaTask rekeyed = own->withID(newID);
                    for (VikunjaTask& task : scene.tasks) {
                        if (task.id == oldID)
                            task = rekeyed;
                    }
                    // The scene may already hold the new ID, for instance when the load brought
                    // it. With 5 becoming 42, the list [5, 42] turns into [42, 42], and only the
                    // first is kept.
                    bool seen = false;
                    scene.tasks.removeIf([&](const VikunjaTask& task) {
                        if (task.id != newID)
                            return false;
                        return std::exchange(seen, true);
                    });
                    // The bucket follows the task to its new ID, replacing an entry already there.
                    // If the old ID had none, an entry of the new one stays.
                    if (scene.memberships.contains(oldID))
                        scene.memberships.insert(newID, scene.memberships.take(oldID));
                    if (selection == ConstellationSelection::task(oldID))
                        selection = ConstellationSelection::task(newID);
                    if (focus == oldID)
                        focus = newID;
                    // Both IDs are noted, so the next reconciliation looks at the one that
                    // vanished as well as the one that took its place.
                    touched += {oldID, newID};
                    changed = true;
                }
            },
            entry.kind);
    }
    if (!changed)
        return;
    scene.relayOut(now());
    // The scene is stored before the selection and focus, so that a listener looking up a
    // renumbered selection finds it in the scene.
    storeScene(std::move(scene), touched);
    setSelection(selection);
    setFocusedID(focus);
    refreshSignals();
}

void ConstellationScreenState::refreshSignals()
{
    if (!m_scanner || !m_session) {
        // Remembered before clearing, so that switching off a scanner that had no matches emits
        // nothing.
        const bool wasEmpty =
            m_galaxySignals.isEmpty() && m_galaxySignalCounts.isEmpty() && m_systemSignalIDs.isEmpty();
        m_galaxySignals.clear();
        m_galaxySignalCounts.clear();
        m_systemSignalIDs.clear();
        if (!wasEmpty)
            emit signalsChanged();
        return;
    }
    // One instant serves both filters, so the galaxy's and the system's matches cannot disagree
    // about what is due.
    const Instant at = now();
    const ScannerContext context{m_session->username(), 0};
    m_galaxySignals = m_scanner->signalsByProject(m_session->tasks(), at, Calendar::system(), context);
    m_galaxySignalCounts.clear();
    for (auto it = m_galaxySignals.cbegin(); it != m_galaxySignals.cend(); ++it)
        m_galaxySignalCounts.insert(it.key(), int(it.value().size()));
    // The system's matches come from the scene's copies, not the session's, so they include
    // changes the chart has made but the session has not yet confirmed.
    m_systemSignalIDs.clear();
    if (m_scene) {
        for (const VikunjaTask& task : m_scanner->filter(m_scene->tasks, at, Calendar::system(), context))
            m_systemSignalIDs.insert(task.id);
    }
    emit signalsChanged();
}

void ConstellationScreenState::refreshStates()
{
    if (!m_scene)
        return;
    ConstellationSystemScene scene = *m_scene;
    // Only the states are derived anew. The task copies stay the same, so an empty list goes with
    // the scene and the reconciliation baseline survives.
    scene.rederiveStates(now());
    storeScene(std::move(scene), QList<qint64>());
}

void ConstellationScreenState::leaveSystem()
{
    // The level changes first, so `title` and `bounds` already answer for the galaxy when
    // `sceneChanged` is emitted. While shown, dropping the request also drops the scene through
    // `loadSystem`; the check below covers the hidden state and a request that was already absent.
    setLevel(ConstellationLevel::galaxy());
    setSystemRequest(std::nullopt);
    if (m_scene)
        storeScene(std::nullopt);
    if (!m_systemSignalIDs.isEmpty()) {
        m_systemSignalIDs.clear();
        emit signalsChanged();
    }
}

void ConstellationScreenState::enterSystem(qint64 projectID)
{
    const ConstellationSystemRequest request{projectID, std::nullopt, 0};
    // Compared before the assignment, which would make the two equal. Entering a project whose
    // request is already {3, none, 0} only sets the level; after a view was chosen, the request
    // differs and loads again.
    const bool changed = m_systemRequest != request;
    // The level is set before the load starts, so that a load answered at once finds the system level.
    assignSystemRequest(request, false);
    setLevel(ConstellationLevel::system(projectID));
    if (changed && m_shown)
        loadSystem();
}

void ConstellationScreenState::chooseView(qint64 viewID)
{
    if (!m_scene)
        return;
    setSystemRequest(ConstellationSystemRequest{m_scene->project.id, viewID, 0});
}

// Panels and task actions

std::optional<ConstellationScreenState::ProjectPanelContent>
ConstellationScreenState::projectPanel(qint64 projectID) const
{
    if (!m_session)
        return std::nullopt;
    const auto found = m_session->projectsByID().constFind(projectID);
    if (found == m_session->projectsByID().cend())
        return std::nullopt;
    ProjectPanelContent content;
    content.project = *found;
    for (const Project& project : m_session->projects()) {
        if (project.parentProjectID == projectID)
            ++content.childCount;
    }
    // A project without matches, or a scanner that is off, gives an empty list.
    content.signalTasks = m_galaxySignals.value(projectID);
    return content;
}

std::optional<ConstellationScreenState::TaskPanelContent> ConstellationScreenState::taskPanel(qint64 taskID) const
{
    if (!m_scene)
        return std::nullopt;
    const VikunjaTask* task = m_scene->task(taskID);
    if (!task)
        return std::nullopt;
    TaskPanelContent content;
    content.task = *task;
    content.projectTitle = m_scene->project.title;
    content.buckets = m_scene->buckets;
    // Stays false when the scene's view is not among its kanban views, so the panel then offers no
    // bucket moves.
    content.acceptsBucketMoves =
        std::any_of(m_scene->kanbanViews.cbegin(), m_scene->kanbanViews.cend(), [this](const ProjectView& view) {
            return view.id == m_scene->viewID && view.bucketConfigurationMode == BucketConfigurationMode::manual;
        });
    content.currentBucketID = m_scene->currentBucketID(taskID);
    return content;
}

Instant ConstellationScreenState::postponed(std::optional<Instant> dueDate, Instant now)
{
    // With `now` at Tuesday 10:00, a task due Wednesday 09:00 moves to Thursday 09:00, while one
    // due Monday, or without a due date, moves to Wednesday 10:00.
    Instant base = dueDate.value_or(now);
    if (now >= base)
        base = now;
    return base.addSecs(secondsPerDay);
}

void ConstellationScreenState::toggleDone(const VikunjaTask& task)
{
    mutate(task, [](VikunjaTask& edited) { edited.done = !edited.done; });
}

void ConstellationScreenState::postponeOneDay(const VikunjaTask& task)
{
    // One instant for the chart's copy and the session's, so both land on the same date.
    const Instant at = now();
    mutate(task, [at](VikunjaTask& edited) { edited.dueDate = postponed(edited.dueDate, at); });
}

void ConstellationScreenState::setPriority(const VikunjaTask& task, TaskPriority priority)
{
    const qint64 value = priority.rawValue();
    mutate(task, [value](VikunjaTask& edited) { edited.priority = value; });
}

void ConstellationScreenState::mutate(VikunjaTask task, TaskChange change)
{
    if (!m_scene)
        return;
    // `task` stays as given, because `runMutate` restores it if the change is refused. The edited
    // copy is built from the caller's task, not from the scene's.
    VikunjaTask changed = task;
    change(changed);
    ConstellationSystemScene scene = *m_scene;
    replaceTask(scene.tasks, changed);
    scene.relayOut(now());
    // Read before the scene is moved away; likewise `task.id` is used before `task` is moved into
    // the coroutine.
    const QUuid loadID = scene.loadID;
    storeScene(std::move(scene), QList<qint64>{task.id});
    runMutate(this, std::move(task), std::move(change), loadID, m_shownSerial);
}

QCoro::Task<void> ConstellationScreenState::runMutate(QPointer<ConstellationScreenState> self, VikunjaTask task,
                                                      TaskChange change, QUuid loadID, quint64 shownSerial)
{
    QPointer<AppSession> session = self->m_session;
    std::optional<VikunjaTask> saved;
    // Without a session `saved` stays empty, and the edit is taken back at once by the code below.
    if (session)
        saved = co_await session->updateConstellationTask(task, change);
    // A scene left, reloaded or hidden meanwhile takes nothing.
    if (!self || self->m_shownSerial != shownSerial || !self->m_scene || self->m_scene->loadID != loadID)
        co_return;
    // Starts from the scene as it is now, not as it was when the edit was sent, so changes made to
    // other tasks during the wait are kept.
    ConstellationSystemScene scene = *self->m_scene;
    // A refused or failed change goes back to the task as it was.
    replaceTask(scene.tasks, saved.value_or(task));
    scene.relayOut(self->now());
    self->storeScene(std::move(scene), QList<qint64>{task.id});
    self->refreshSignals();
}

void ConstellationScreenState::move(VikunjaTask task, Bucket bucket)
{
    if (!m_scene)
        return;
    ConstellationSystemScene scene = *m_scene;
    // Must be read before `place` overwrites it; it is the only record of where the body goes back
    // to if the move fails.
    const std::optional<qint64> previous = scene.currentBucketID(task.id);
    const qint64 viewID = scene.viewID;
    const QUuid loadID = scene.loadID;
    scene.place(task.id, bucket.id, now());
    storeScene(std::move(scene), QList<qint64>{task.id});
    runMove(this, std::move(task), std::move(bucket), viewID, loadID, previous, m_shownSerial);
}

QCoro::Task<void> ConstellationScreenState::runMove(QPointer<ConstellationScreenState> self, VikunjaTask task,
                                                    Bucket bucket, qint64 viewID, QUuid loadID,
                                                    std::optional<qint64> previousBucket, quint64 shownSerial)
{
    QPointer<AppSession> session = self->m_session;
    std::optional<VikunjaTask> saved;
    if (session)
        saved = co_await session->moveConstellationTask(task, bucket.id, viewID);
    if (!self || self->m_shownSerial != shownSerial || !self->m_scene || self->m_scene->loadID != loadID)
        co_return;
    ConstellationSystemScene scene = *self->m_scene;
    // The body already stands in its new band, so success only brings in the saved task, lays the
    // scene out again and renews the matches.
    if (saved) {
        replaceTask(scene.tasks, *saved);
        scene.relayOut(self->now());
        self->storeScene(std::move(scene), QList<qint64>{task.id});
        self->refreshSignals();
        co_return;
    }
    if (previousBucket) {
        scene.place(task.id, *previousBucket, self->now());
    } else {
        // Without a bucket in this view the body falls back to its own bucket's band, or the unsorted one.
        scene.memberships.remove(task.id);
        scene.relayOut(self->now());
    }
    self->storeScene(std::move(scene), QList<qint64>{task.id});
}

void ConstellationScreenState::openTask(qint64 id)
{
    if (!m_session)
        return;
    std::optional<VikunjaTask> found;
    if (m_scene) {
        if (const VikunjaTask* own = m_scene->task(id))
            found = *own;
    }
    // Looked up even when the scene has the task, because the session's answer picks the route.
    // The scene's copy is still the one shown, as it may carry edits the session has not
    // confirmed.
    const std::optional<VikunjaTask> open = m_session->openTask(id);
    if (!found)
        found = open;
    if (!found)
        return;
    if (open) {
        // An empty `std::function` would throw when called, so without a handler nothing is shown.
        if (m_revealTask)
            m_revealTask(*found);
    } else {
        m_session->present(AppPresentation::editTask(*found));
    }
}
