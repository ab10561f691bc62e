#include "UI/ProjectEditor/LabelEditorView.h"

#include "Model/Color.h"
#include "Session/AppSession.h"
#include "UI/ProjectEditor/ColorField.h"
#include "UI/Settings/SettingsSection.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds no more than the sheet and the session: closing the sheet never stops the save.
QCoro::Task<void> saveLabel(QPointer<LabelEditorView> sheet, QPointer<AppSession> session, std::optional<qint64> id,
                            LabelDraft draft)
{
    bool saved = false;
    if (id)
        saved = co_await session->updateLabel(*id, std::move(draft));
    else
        saved = (co_await session->createLabel(std::move(draft))).has_value();
    if (saved && sheet)
        emit sheet->dismissRequested();
}

} // namespace

LabelEditorView::LabelEditorView(const AppContext& context, std::optional<VikunjaLabel> label, QWidget* parent)
    : StructureEditor(context, label.has_value(), QSize(420, 260), parent)
    , m_label(std::move(label))
{
    setObjectName(QStringLiteral("tagEditor.sheet"));
    setWindowTitle(m_label ? tr("Edit Tag") : tr("New Tag"));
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
    refreshConfirm();
}

bool LabelEditorView::isValid(const LabelDraft& draft)
{
    return !draft.title.trimmed().isEmpty() && VikunjaHexField::isValid(draft.hexColor);
}

void LabelEditorView::seed()
{
    if (!m_label)
        return;
    m_name->setText(m_label->title);
    m_color->setText(m_label->hexColor);
}

QWidget* LabelEditorView::firstField() const
{
    return m_name;
}

void LabelEditorView::startSave()
{
    if (!context().session)
        return;
    (void)saveLabel(this, context().session, m_label ? std::optional<qint64>(m_label->id) : std::nullopt, m_draft);
}
