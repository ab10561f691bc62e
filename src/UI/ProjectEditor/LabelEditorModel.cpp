/*
 * Turns a tag draft into a session call: an update when a tag was given at construction, else a
 * creation. Without a session, `save` does nothing and `saved` never follows.
 */
#include "UI/ProjectEditor/LabelEditorModel.h"

#include "Session/AppSession.h"

LabelEditorModel::LabelEditorModel(AppSession* session, std::optional<VikunjaLabel> label, QObject* parent)
    : StructureEditorModel(session, parent)
    , m_label(std::move(label))
{}

void LabelEditorModel::save(LabelDraft draft)
{
    AppSession* session = this->session();
    if (!session)
        return;
    if (m_label)
        announceWhenSaved(session->updateLabel(m_label->id, std::move(draft)));
    else
        announceWhenSaved(session->createLabel(std::move(draft)));
}
