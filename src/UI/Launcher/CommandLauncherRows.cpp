// The launcher's rows and their ranking: pure functions of the session and the query.
#include "Model/TaskSearchMatch.h"
#include "Session/AppSession.h"
#include "UI/Common/RescheduleTargetLook.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/Shell/MenuShortcuts.h"

#include <algorithm>
#include <limits>

namespace {

// Applied after ranking, so these are the best matches and not the first ones found.
constexpr qsizetype maximumTaskRows = 8;

// Native text gives the platform's own notation, such as key symbols on macOS and "Ctrl+N"
// elsewhere.
QString hint(const QKeySequence& sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

// Builds a row that leads to a list. The enabled state and shortcut keep the defaults of
// LauncherRow.
LauncherRow destination(SidebarSelection selection, QString title, std::optional<QString> subtitle, QString image,
                        std::optional<QString> color = std::nullopt)
{
    LauncherRow row;
    row.kind = LauncherRowKind::forDestination(selection);
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    row.systemImage = std::move(image);
    row.projectColor = std::move(color);
    return row;
}

// Builds a row that runs an action. It takes no project colour, so the move rows set theirs
// afterwards.
LauncherRow command(LauncherAction action, QString title, std::optional<QString> subtitle, QString image, bool enabled,
                    std::optional<QString> shortcut = std::nullopt)
{
    LauncherRow row;
    row.kind = LauncherRowKind::forAction(action);
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    row.systemImage = std::move(image);
    row.shortcut = std::move(shortcut);
    row.isEnabled = enabled;
    return row;
}

// The result refers either to text held by `folds` or to `scratch`, so both must outlive its use.
// Without `folds`, a second call with the same scratch overwrites the first result.
const QString& normalized(const QString& text, LauncherTextFolds* folds, QString& scratch)
{
    if (folds)
        return folds->folded(text);
    scratch = LauncherTextFolds::normalized(text);
    return scratch;
}

// Whether a word of `text` (split at spaces) begins with `query`. A query holding a space begins no word.
bool wordBeginsWith(const QString& text, const QString& query)
{
    // Longer queries with spaces can still match as a prefix of the whole title, which titleScore
    // tries before this.
    if (query.contains(QLatin1Char(' ')))
        return false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(query, from);
        if (at < 0)
            return false;
        if (at == 0 || text.at(at - 1) == QLatin1Char(' '))
            return true;
        // Moves on past a hit inside a word. With "redo do" and the query "do", the hit at 2
        // follows an "e", so the search resumes at 3 and finds the one at 5, which follows a
        // space.
        from = at + 1;
    }
}

// The scores a normalised title alone decides: equal 0, a prefix 1, a word's prefix 2.
std::optional<int> titleScore(const QString& title, const QString& query)
{
    // The order of the tests decides the score, since an equal title is also a prefix and a prefix
    // also begins a word. For "re", the title "re" gives 0, "refresh" gives 1 and "to review"
    // gives 2. An empty query is a prefix of everything, so callers that must not match all rows
    // deal with it first.
    if (title == query)
        return 0;
    if (title.startsWith(query))
        return 1;
    if (wordBeginsWith(title, query))
        return 2;
    return std::nullopt;
}

// A task's score from its title's and identifier's forms (the identifier's empty when it has none).
std::optional<int> formsScore(const QString& title, const QString& identifier, const QString& query)
{
    if (const std::optional<int> score = titleScore(title, query))
        return score;
    // An identifier hit anywhere ranks above a hit in the middle of a title's word. For "12", the
    // title "room 312" alone gives 3, but with the identifier "ab-12" the task gets 2.
    if (!identifier.isEmpty() && identifier.contains(query))
        return 2;
    if (title.contains(query))
        return 3;
    return std::nullopt;
}

} // namespace

// Rows come in a fixed order: smart lists, the star chart if enabled, projects, saved filters,
// then tags. filteredRows keeps this order among rows of equal score, so moving a block here also
// moves it in the results.
QList<LauncherRow> CommandLauncherView::destinationRows(AppSession* session, bool constellationEnabled)
{
    QList<LauncherRow> rows;
    const QString smartList = tr("Smart List");
    rows.append(destination(SidebarSelection::all(), tr("All Tasks"), smartList, QStringLiteral("tray.full")));
    rows.append(destination(SidebarSelection::today(), tr("Today"), smartList, QStringLiteral("sun.max")));
    rows.append(destination(SidebarSelection::upcoming(), tr("Upcoming"), smartList, QStringLiteral("calendar")));
    rows.append(destination(SidebarSelection::forecast(), tr("Forecast"), smartList, QStringLiteral("calendar")));
    rows.append(destination(SidebarSelection::favorites(), tr("Favorites"), smartList, QStringLiteral("star")));
    rows.append(
        destination(SidebarSelection::completed(), tr("Completed"), smartList, QStringLiteral("checkmark.circle")));
    if (constellationEnabled) {
        rows.append(destination(SidebarSelection::constellation(), tr("Constellation"), tr("Star Chart"),
                                QStringLiteral("sparkles")));
    }
    const QList<ProjectPath>& paths = session->projectPaths();
    // Room for the most rows that can follow; archived projects and, outside server mode, saved
    // filters make it fewer.
    rows.reserve(rows.size() + paths.size() + session->savedFilters().size() + session->labelSummaries().size());
    for (const ProjectPath& path : paths) {
        if (path.project.isArchived)
            continue;
        // The path is the subtitle, so a query found only in the path still brings up the project,
        // with score 3.
        rows.append(destination(SidebarSelection::project(path.id()), path.project.title, path.path,
                                QStringLiteral("folder"), path.project.hexColor));
    }
    if (session->mode() == WorkspaceMode::server) {
        const QString filter = tr("Filter");
        for (const Project& saved : session->savedFilters()) {
            rows.append(destination(SidebarSelection::savedFilter(saved.id), saved.title, filter,
                                    QStringLiteral("line.3.horizontal.decrease.circle")));
        }
    }
    const QString tag = tr("Tag");
    for (const TaskLabelSummary& summary : session->labelSummaries()) {
        rows.append(destination(SidebarSelection::label(summary.id), summary.label.title, tag, QStringLiteral("tag"),
                                summary.label.hexColor));
    }
    return rows;
}

// Commands that cannot run now are listed disabled instead of being left out, so the palette keeps
// its shape as the selection changes. Only the number of move rows varies with the session's
// projects.
QList<LauncherRow> CommandLauncherView::actionRows(AppSession* session)
{
    using Kind = LauncherAction::Kind;
    std::optional<VikunjaTask> selected;
    if (const std::optional<qint64> id = session->selectedTaskID())
        selected = session->openTask(*id);
    // The test of `selected` comes first because the right side dereferences it.
    const bool available = selected && session->canModifyTask(*selected);
    const QString taskSubtitle = selected ? selected->title : tr("Select a task first");
    // Shared by the new project and new tag rows, which wait until the session is signed in and
    // neither connecting nor saving structure.
    const bool structure =
        session->phase() == SessionPhase::signedIn && !session->isConnectingServer() && !session->isSavingStructure();
    const QList<ProjectPath>& writable = session->writableProjectPaths();

    QList<LauncherRow> rows;
    // Only a capacity: the list still grows if there are more rows than this.
    rows.reserve(27 + writable.size());
    // A new task needs at least one project that can be written to, and no other task save under
    // way.
    rows.append(command(LauncherAction::plain(Kind::newTask), tr("New Task"), tr("Create a task"),
                        QStringLiteral("plus.circle"), !writable.isEmpty() && !session->isSavingTask(),
                        hint(MenuShortcuts::newTask())));
    rows.append(command(LauncherAction::plain(Kind::quickGoTo), tr("Quick Go To"), tr("Jump to a list or project"),
                        QStringLiteral("arrow.right.circle"), true, hint(MenuShortcuts::quickGoTo())));
    rows.append(command(LauncherAction::plain(Kind::refresh), tr("Refresh"), tr("Reload projects and tasks"),
                        QStringLiteral("arrow.clockwise"), !session->activeRefresh(), hint(MenuShortcuts::refresh())));
    rows.append(command(LauncherAction::plain(Kind::editTask), tr("Edit Task"), taskSubtitle,
                        QStringLiteral("square.and.pencil"), available, hint(MenuShortcuts::editTask())));
    // The row names what activating it would do, so a done task offers to reopen and an open one
    // to complete. The flag row below works the same way.
    const bool done = selected && selected->done;
    rows.append(command(LauncherAction::plain(Kind::toggleTask), done ? tr("Reopen Task") : tr("Complete Task"),
                        taskSubtitle, done ? QStringLiteral("circle") : QStringLiteral("checkmark.circle"), available));
    const bool favorite = selected && selected->isFavorite;
    rows.append(command(LauncherAction::plain(Kind::toggleFlag), favorite ? tr("Remove Flag") : tr("Flag"),
                        taskSubtitle, favorite ? QStringLiteral("star.slash") : QStringLiteral("star"), available));
    LauncherRow deletion = command(LauncherAction::plain(Kind::deleteTask), tr("Delete Task"), taskSubtitle,
                                   QStringLiteral("trash"), available, hint(MenuShortcuts::deleteTask()));
    deletion.isDestructive = true;
    rows.append(deletion);
    rows.append(command(LauncherAction::plain(Kind::duplicateTask), tr("Duplicate Task"), taskSubtitle,
                        QStringLiteral("doc.on.doc"), available));
    const QList<RescheduleTarget> targets = RescheduleTarget::allCases();
    const QString dueDate = tr("Due Date");
    // One row per target, each with the target inside its action, which is where `perform` reads
    // it. The defer and priority loops follow the same pattern.
    for (const RescheduleTarget target : targets) {
        rows.append(command(LauncherAction::setDueDate(target),
                            dueDate + QStringLiteral(": ") + RescheduleTargetLook::title(target), taskSubtitle,
                            RescheduleTargetLook::symbol(target), available));
    }
    const QString deferUntil = tr("Defer Until");
    for (const RescheduleTarget target : targets) {
        rows.append(command(LauncherAction::setDefer(target),
                            deferUntil + QStringLiteral(": ") + RescheduleTargetLook::title(target), taskSubtitle,
                            RescheduleTargetLook::symbol(target), available));
    }
    const QString priority = tr("Priority");
    for (const TaskPriority value : TaskPriority::allCases()) {
        rows.append(command(LauncherAction::setPriority(value), priority + QStringLiteral(": ") + value.title(),
                            taskSubtitle, QStringLiteral("exclamationmark"), available));
    }
    const QString moveTo = tr("Move to");
    // The project's path is shown here in place of the task's title, which tells apart projects of
    // the same name.
    for (const ProjectPath& path : writable) {
        LauncherRow move =
            command(LauncherAction::moveToProject(path.id()), moveTo + QLatin1Char(' ') + path.project.title, path.path,
                    QStringLiteral("folder"), available);
        move.projectColor = path.project.hexColor;
        rows.append(std::move(move));
    }
    rows.append(command(LauncherAction::plain(Kind::newProject), tr("New Project"), tr("Create a project"),
                        QStringLiteral("folder.badge.plus"), structure));
    rows.append(command(LauncherAction::plain(Kind::newLabel), tr("New Tag"), tr("Create a tag"), QStringLiteral("tag"),
                        structure));
    rows.append(command(LauncherAction::plain(Kind::settings), tr("Settings"), tr("Connection and account"),
                        QStringLiteral("gearshape"), true));
    return rows;
}

// Expects `query` already normalised, since it is compared with normalised text. Gives the title's
// score of 0 to 2, else 3 for a hit anywhere in title and subtitle, else nothing.
std::optional<int> CommandLauncherView::matchScore(const LauncherRow& row, const QString& query,
                                                   LauncherTextFolds* folds)
{
    QString scratch;
    if (const std::optional<int> score = titleScore(normalized(row.title, folds, scratch), query))
        return score;
    // The two texts are joined by a space so that a query can run across them: "today smart" is
    // found in "today smart list". The joined text also covers hits in the middle of the title.
    const QString joined = row.subtitle ? row.title + QLatin1Char(' ') + *row.subtitle : row.title;
    // Reusing `scratch` is fine here, because the title's form is no longer needed once its score
    // is known.
    if (normalized(joined, folds, scratch).contains(query))
        return 3;
    return std::nullopt;
}

std::optional<int> CommandLauncherView::taskMatchScore(const VikunjaTask& task, const QString& query,
                                                       LauncherTextFolds* folds)
{
    // A query starting with "#" is matched by id alone. It scores 0 or nothing and never falls
    // back to the title.
    if (query.startsWith(QLatin1Char('#')))
        return TaskSearchMatch::matchesHashID(query, task) ? std::optional<int>(0) : std::nullopt;
    // Two buffers, because both forms are in use at once in formsScore. With a single one, and no
    // `folds`, title and identifier would end up as the same text.
    QString titleScratch;
    QString identifierScratch;
    const QString& title = normalized(task.title, folds, titleScratch);
    // Without an identifier this refers to the empty buffer, which formsScore skips.
    const QString& identifier =
        task.identifier.isEmpty() ? identifierScratch : normalized(task.identifier, folds, identifierScratch);
    return formsScore(title, identifier, query);
}

// Scores every task, ranks only those that match, and builds rows only for the best few. `query`
// has to be normalised already.
QList<LauncherRow> CommandLauncherView::taskRows(const QString& query, AppSession* session, LauncherTextFolds* folds)
{
    // Every title starts with an empty query, so without this the list would fill with arbitrary
    // tasks.
    if (query.isEmpty())
        return {};
    struct Match
    {
        int score;
        quint32 rank;
        qsizetype index;
        // Lower is better: score first, then the title's rank, then the place in the task list.
        // The place is unique, so no two matches tie and the unstable sort below still gives the
        // same order each time.
        bool operator<(const Match& other) const
        {
            return std::tie(score, rank, index) < std::tie(other.score, other.rank, other.index);
        }
    };
    const QList<VikunjaTask>& tasks = session->tasks();
    std::vector<Match> matches;
    // Uses the prepared forms, which must run parallel to `tasks`, one for each index. A "#" query
    // needs the task itself and so takes the other branch.
    if (folds && !query.startsWith(QLatin1Char('#'))) {
        const std::vector<LauncherTextFolds::TaskForms>& forms = folds->taskForms(session);
        for (qsizetype index = 0; index < tasks.size(); ++index) {
            const LauncherTextFolds::TaskForms& form = forms[size_t(index)];
            // The rank stays 0 until all matches are known, which saves looking it up for tasks
            // that do not match.
            if (const std::optional<int> score = formsScore(form.title, form.identifier, query))
                matches.push_back({*score, 0, index});
        }
    } else {
        for (qsizetype index = 0; index < tasks.size(); ++index) {
            if (const std::optional<int> score = taskMatchScore(tasks.at(index), query, folds))
                matches.push_back({*score, 0, index});
        }
    }
    if (matches.empty())
        return {};
    // Equal ranks only for identical titles; the place in `tasks` decides between them.
    const TaskTitleRanks& ranks = session->titleRanks();
    for (Match& match : matches) {
        // A task without a rank gets the largest value and so comes after the ranked ones of the
        // same score.
        match.rank =
            ranks.rankAt(match.index, tasks.at(match.index).title).value_or(std::numeric_limits<quint32>::max());
    }
    // Keeps the end of the sorted part within the vector: 3 matches keep 3, and 40 keep 8.
    const auto kept = std::min<qsizetype>(maximumTaskRows, qsizetype(matches.size()));
    // Only the first `kept` entries end up in order; the rest are in no set order and are not
    // read.
    std::partial_sort(matches.begin(), matches.begin() + kept, matches.end());

    QList<LauncherRow> rows;
    rows.reserve(kept);
    const AppSession::ProjectsByID& projects = session->projectsByID();
    for (qsizetype position = 0; position < kept; ++position) {
        const VikunjaTask& task = tasks.at(matches[position].index);
        LauncherRow row;
        row.kind = LauncherRowKind::forTask(task.id);
        row.title = task.title;
        // The identifier comes first, then the project's title; if the project is unknown the row
        // has no subtitle.
        if (!task.identifier.isEmpty()) {
            row.subtitle = task.identifier;
        } else {
            const auto project = projects.constFind(task.projectID);
            if (project != projects.constEnd())
                row.subtitle = project->title;
        }
        row.systemImage = QStringLiteral("doc.text");
        rows.append(std::move(row));
    }
    return rows;
}

// Scores the base rows against the query and puts the best first, with matching tasks after them
// in the palette. With `folds` the base rows and their normalised texts come from there; without
// it they are built and normalised on each call. Both ways must give the same result.
QList<LauncherRow> CommandLauncherView::filteredRows(CommandLauncherMode mode, const QString& query,
                                                     AppSession* session, bool constellationEnabled,
                                                     LauncherTextFolds* folds)
{
    const auto makeBase = [&] {
        QList<LauncherRow> base;
        // Actions come only in the palette and ahead of the destinations, so at equal scores an
        // action is listed above a destination.
        if (mode == CommandLauncherMode::commandPalette)
            base = actionRows(session);
        base.append(destinationRows(session, constellationEnabled));
        return base;
    };
    const QString normalizedQuery = LauncherTextFolds::normalized(query);
    // With `folds` an empty query is answered further down, from the kept rows.
    if (!folds && normalizedQuery.isEmpty())
        return makeBase();

    struct Scored
    {
        int score;
        qsizetype index;
    };
    std::vector<Scored> survivors;
    // Declared outside the branch because `base` may point at it until the rows are copied at the
    // end.
    QList<LauncherRow> fresh;
    const QList<LauncherRow>* base = nullptr;
    if (folds) {
        // The kept rows and their forms: a keystroke folds only the query.
        const LauncherTextFolds::BaseRows& kept = folds->baseRows(mode, constellationEnabled, makeBase);
        if (normalizedQuery.isEmpty())
            return kept.rows;
        base = &kept.rows;
        for (qsizetype index = 0; index < kept.rows.size(); ++index) {
            // The same scoring as matchScore, on texts prepared beforehand. A change to the scores
            // in one has to be made in the other.
            std::optional<int> score = titleScore(kept.titles[size_t(index)], normalizedQuery);
            if (!score && kept.joined[size_t(index)].contains(normalizedQuery))
                score = 3;
            if (score)
                survivors.push_back({*score, index});
        }
    } else {
        fresh = makeBase();
        base = &fresh;
        for (qsizetype index = 0; index < fresh.size(); ++index) {
            if (const std::optional<int> score = matchScore(fresh.at(index), normalizedQuery))
                survivors.push_back({*score, index});
        }
    }
    // Stable, so rows of equal score keep their base order: scores 3, 1, 3, 0 give the indexes 3,
    // 1, 0, 2.
    std::stable_sort(survivors.begin(), survivors.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    QList<LauncherRow> rows;
    rows.reserve(qsizetype(survivors.size()) + maximumTaskRows);
    for (const Scored& survivor : survivors)
        rows.append(base->at(survivor.index));
    // Tasks follow all the base rows whatever their score, so a task whose title equals the query
    // still comes below a command that merely contains it.
    if (mode == CommandLauncherMode::commandPalette)
        rows.append(taskRows(normalizedQuery, session, folds));
    return rows;
}
