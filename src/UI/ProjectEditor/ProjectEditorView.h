#pragma once

#include "UI/ProjectEditor/ProjectEditorModel.h"
#include "UI/ProjectEditor/StructureEditor.h"

#include <memory>

class ColorField;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class SettingsSection;

// The sheet that creates a project or changes one: name, place, description, short identifier, colour and, when
// editing, whether it is archived. The draft goes to its model as typed. Under HTML the description is edited
// as plain text; left as it was seeded, the stored markup goes back untouched.
class ProjectEditorView : public StructureEditor
{
    Q_OBJECT

public:
    ProjectEditorView(const AppContext& context, std::unique_ptr<ProjectEditorModel> model, QWidget* parent = nullptr);
    ~ProjectEditorView() override;

    // A name other than white space, an identifier of at most 10 user-perceived characters, and an empty or
    // six-digit colour.
    static bool isValid(const ProjectDraft& draft);
    // What the description goes out as: the stored text when the shown text is the one seeded, else the typed
    // text in the backend's format.
    static QString wireDescription(const QString& shown, const QString& seededShown, const QString& storedWire,
                                   TaskDescriptionFormat format);

    bool isEditing() const { return m_model->project().has_value(); }
    const ProjectDraft& draft() const { return m_draft; }
    const QList<ProjectPath>& availableParents() const { return m_parents; }
    // The description with its payload set, as `save` hands it on.
    ProjectDraft payload() const;

    QLineEdit* nameField() const { return m_name; }
    QComboBox* parentPicker() const { return m_parent; }
    QPlainTextEdit* descriptionEditor() const { return m_description; }
    QLineEdit* identifierField() const { return m_identifier; }
    ColorField* colorField() const { return m_color; }
    QCheckBox* archivedToggle() const { return m_archived; }
    SettingsSection* archivedSection() const { return m_archivedSection; }

protected:
    bool isDraftValid() const override { return isValid(m_draft); }
    void seed() override;
    void startSave() override;
    QWidget* firstField() const override;

private:
    void refreshParents();
    void refreshArchivedFooter();
    // The editor's text read so that no-break spaces and line separators survive as they were typed.
    QString descriptionText() const;

    std::unique_ptr<ProjectEditorModel> m_model;
    ProjectDraft m_draft;
    QString m_originalWireDescription;
    QString m_originalShownDescription;
    QList<ProjectPath> m_parents;

    QLineEdit* m_name = nullptr;
    QComboBox* m_parent = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_identifier = nullptr;
    ColorField* m_color = nullptr;
    QCheckBox* m_archived = nullptr;
    SettingsSection* m_archivedSection = nullptr;
};
