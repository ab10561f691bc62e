#pragma once

#include "UI/ProjectEditor/LabelEditorModel.h"
#include "UI/ProjectEditor/StructureEditor.h"

#include <memory>

class ColorField;
class QLineEdit;

// The sheet that creates a tag or renames and recolours one: "Name" and "Colour", handed to its model as typed.
class LabelEditorView : public StructureEditor
{
    Q_OBJECT

public:
    LabelEditorView(const AppContext& context, std::unique_ptr<LabelEditorModel> model, QWidget* parent = nullptr);
    ~LabelEditorView() override;

    // A name other than white space, and an empty or six-digit colour.
    static bool isValid(const LabelDraft& draft);

    const LabelDraft& draft() const { return m_draft; }
    QLineEdit* nameField() const { return m_name; }
    ColorField* colorField() const { return m_color; }

protected:
    bool isDraftValid() const override { return isValid(m_draft); }
    void seed() override;
    void startSave() override;
    QWidget* firstField() const override;

private:
    std::unique_ptr<LabelEditorModel> m_model;
    LabelDraft m_draft;
    QLineEdit* m_name = nullptr;
    ColorField* m_color = nullptr;
};
