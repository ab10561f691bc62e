#pragma once

#include "Backend/TaskBackend.h"
#include "Model/VikunjaModels.h"
#include "UI/ProjectEditor/StructureEditorModel.h"

#include <optional>

// Between the session and the tag sheet: the tag being edited (none for a new one) and the save.
class LabelEditorModel : public StructureEditorModel
{
    Q_OBJECT

public:
    LabelEditorModel(AppSession* session, std::optional<VikunjaLabel> label, QObject* parent = nullptr);

    const std::optional<VikunjaLabel>& label() const { return m_label; }

    // Creates the tag or changes the edited one; `saved` follows when the session took it.
    virtual void save(LabelDraft draft);

private:
    std::optional<VikunjaLabel> m_label;
};
