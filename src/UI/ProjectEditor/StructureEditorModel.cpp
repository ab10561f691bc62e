/*
 * Relays the session's saving state to the sheets. The session is held weakly, so once it is
 * destroyed no save is reported as running.
 */
#include "UI/ProjectEditor/StructureEditorModel.h"

#include "Session/AppSession.h"

StructureEditorModel::StructureEditorModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (m_session)
        connect(m_session, &AppSession::isSavingStructureChanged, this, &StructureEditorModel::isSavingChanged);
}

bool StructureEditorModel::isSaving() const
{
    return m_session && m_session->isSavingStructure();
}

AppSession* StructureEditorModel::session() const
{
    return m_session;
}
