#pragma once

#include "Backend/TaskBackend.h"
#include "Model/ProjectTree.h"
#include "Model/TaskDescription.h"
#include "UI/ProjectEditor/StructureEditorModel.h"

#include <optional>

// Between the session and the project sheet: the project being edited (none for a new one) and where a new one
// goes, the places it may move to, the description format and the workspace kind, and the save. The places follow
// the session's projects and announce `parentChoicesChanged` on each change.
class ProjectEditorModel : public StructureEditorModel
{
    Q_OBJECT

public:
    // `initialParentID` is where a new project goes; ignored when editing.
    ProjectEditorModel(AppSession* session, std::optional<Project> project,
                       std::optional<qint64> initialParentID = std::nullopt, QObject* parent = nullptr);

    const std::optional<Project>& project() const { return m_project; }
    std::optional<qint64> initialParentID() const { return m_initialParentID; }

    // The writable projects outside the edited project's subtree, by path.
    virtual QList<ProjectPath> parentChoices() const;
    // Markdown without a session.
    virtual TaskDescriptionFormat descriptionFormat() const;
    virtual bool isLocalWorkspace() const;
    // Creates the project or changes the edited one; `saved` follows when the session took it.
    virtual void save(ProjectDraft payload);

signals:
    void parentChoicesChanged();
    void workspaceChanged();

private:
    std::optional<Project> m_project;
    std::optional<qint64> m_initialParentID;
};
