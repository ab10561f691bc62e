/*
 * Answers the project sheet's questions from the live session and passes its draft on as an update
 * or a creation. Session signals are relayed as two of its own, after which the sheet asks again;
 * nothing read from the session is cached here.
 */
#include "UI/ProjectEditor/ProjectEditorModel.h"

#include "Session/AppSession.h"

ProjectEditorModel::ProjectEditorModel(AppSession* session, std::optional<Project> project,
                                       std::optional<qint64> initialParentID, QObject* parent)
    : StructureEditorModel(session, parent)
    , m_project(std::move(project))
    , m_initialParentID(initialParentID)
{
    if (!session)
        return;
    // Both lists feed `parentChoices`, so a change of either one makes the earlier answer stale.
    connect(session, &AppSession::writableProjectPathsChanged, this, &ProjectEditorModel::parentChoicesChanged);
    connect(session, &AppSession::projectsChanged, this, &ProjectEditorModel::parentChoicesChanged);
    connect(session, &AppSession::modeChanged, this, &ProjectEditorModel::workspaceChanged);
}

QList<ProjectPath> ProjectEditorModel::parentChoices() const
{
    AppSession* session = this->session();
    if (!session)
        return {};
    // The edited project's id lets its own subtree be left out, since a project cannot move inside
    // itself. A new project has no id and excludes nothing.
    return ProjectTree::parentChoices(session->writableProjectPaths(), session->projects(),
                                      m_project ? std::optional<qint64>(m_project->id) : std::nullopt);
}

TaskDescriptionFormat ProjectEditorModel::descriptionFormat() const
{
    return session() ? session()->descriptionFormat() : TaskDescriptionFormat::markdown;
}

bool ProjectEditorModel::isLocalWorkspace() const
{
    return session() && session()->mode() == WorkspaceMode::local;
}

void ProjectEditorModel::save(ProjectDraft payload)
{
    AppSession* session = this->session();
    if (!session)
        return;
    if (m_project)
        announceWhenSaved(session->updateProject(m_project->id, std::move(payload)));
    else
        announceWhenSaved(session->createProject(std::move(payload)));
}
