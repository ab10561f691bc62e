/*
 * Serves the title and description from the model's own copy of the project; only the
 * description's format comes from the session, looked up on every content() call.
 */
#include "UI/ProjectInfo/ProjectInfoModel.h"

#include "Session/AppSession.h"

ProjectInfoModel::ProjectInfoModel(AppSession* session, Project project, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_project(std::move(project))
{}

QString ProjectInfoModel::title() const
{
    return m_project.title;
}

ProjectDescriptionContent ProjectInfoModel::content() const
{
    const TaskDescriptionFormat format = m_session ? m_session->descriptionFormat() : TaskDescriptionFormat::markdown;
    return ProjectDescriptionContent::fromWire(m_project.description, format);
}
