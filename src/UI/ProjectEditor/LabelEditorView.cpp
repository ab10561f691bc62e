/*
 * Builds the tag form on top of the shared sheet, which calls back into `seed`, `isDraftValid`,
 * `startSave` and `firstField`. Each edit of a field copies its text into `m_draft` and
 * re-evaluates the confirm button, so the draft always mirrors the fields and is what the model
 * gets on saving.
 */
#include "UI/ProjectEditor/LabelEditorView.h"

#include "Model/Color.h"
#include "UI/ProjectEditor/ColorField.h"
#include "UI/Settings/SettingsSection.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The base is initialised before `m_model`, so `model` can still be read for its arguments and is
// moved from only afterwards.
LabelEditorView::LabelEditorView(const AppContext& context, std::unique_ptr<LabelEditorModel> model, QWidget* parent)
    : StructureEditor(context, model.get(), model->label().has_value(), QSize(420, 260), parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("tagEditor.sheet"));
    setWindowTitle(m_model->label() ? tr("Edit Tag") : tr("New Tag"));
    cancelButton()->setObjectName(QStringLiteral("tagEditor.cancel"));
    confirmButton()->setObjectName(QStringLiteral("tagEditor.confirm"));

    auto* section = new SettingsSection(QString(), this);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("tagEditor.name"));
    m_name->setAccessibleName(tr("Name"));
    section->addRow(tr("Name"), m_name);
    m_color = new ColorField;
    section->addRow(tr("Colour"), m_color);
    formLayout()->addWidget(section);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        refreshConfirm();
    });
    connect(m_color, &ColorField::textChanged, this, [this](const QString& text) {
        m_draft.hexColor = text;
        refreshConfirm();
    });
    // A new draft has no title, so the button starts disabled.
    refreshConfirm();
}

LabelEditorView::~LabelEditorView() = default;

bool LabelEditorView::isValid(const LabelDraft& draft)
{
    return !draft.title.trimmed().isEmpty() && VikunjaHexField::isValid(draft.hexColor);
}

// Runs on the first showing. Setting the fields fills the draft through their change signals, so
// nothing is copied into it here; a new tag leaves both empty.
void LabelEditorView::seed()
{
    const std::optional<VikunjaLabel>& label = m_model->label();
    if (!label)
        return;
    m_name->setText(label->title);
    m_color->setText(label->hexColor);
}

QWidget* LabelEditorView::firstField() const
{
    return m_name;
}

void LabelEditorView::startSave()
{
    m_model->save(m_draft);
}
