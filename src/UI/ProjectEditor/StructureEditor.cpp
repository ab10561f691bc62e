#include "UI/ProjectEditor/StructureEditor.h"

#include "Session/AppearanceSettings.h"
#include "UI/Common/FormWheel.h"
#include "UI/ProjectEditor/StructureEditorModel.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

StructureEditor::StructureEditor(const AppContext& context, StructureEditorModel* model, bool isEditing, QSize minimum,
                                 QWidget* parent)
    : HostedScreen(parent)
    , m_context(context)
    , m_model(model)
    , m_minimum(minimum)
{
    auto* layout = new QVBoxLayout(this);
    m_form = new QVBoxLayout;
    layout->addLayout(m_form);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(isEditing ? tr("Save") : tr("Create"), QDialogButtonBox::AcceptRole);
    m_cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
    layout->addWidget(buttons);

    // The editors' own fields come after this: the guard finds them when they are first shown.
    FormWheel::guard(this);

    connect(m_cancel, &QPushButton::clicked, this, &HostedScreen::dismissRequested);
    connect(m_confirm, &QPushButton::clicked, this, &StructureEditor::confirm);
    connect(m_model, &StructureEditorModel::isSavingChanged, this, &StructureEditor::refreshConfirm);
    connect(m_model, &StructureEditorModel::saved, this, &HostedScreen::dismissRequested);
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this,
                &StructureEditor::applyMinimumSize);
    applyMinimumSize();
}

void StructureEditor::confirm()
{
    refreshConfirm();
    if (m_confirm->isEnabled())
        startSave();
}

void StructureEditor::refreshConfirm()
{
    m_confirm->setEnabled(isDraftValid() && !m_model->isSaving());
}

void StructureEditor::showEvent(QShowEvent* event)
{
    HostedScreen::showEvent(event);
    if (m_hasLoaded)
        return;
    // Once per sheet: later showings never overwrite what was typed.
    m_hasLoaded = true;
    seed();
    refreshConfirm();
    // The buttons come first in the focus chain, and the window would give the cursor to "Cancel". Once the sheet
    // is on screen, so that the window that shows it does not take the focus back.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* field = firstField(); field && field->isEnabled())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void StructureEditor::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (event->key() == Qt::Key_Escape && plain) {
        emit dismissRequested();
        event->accept();
        return;
    }
    // The description keeps Return for its lines and never passes it on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        confirm();
        event->accept();
        return;
    }
    HostedScreen::keyPressEvent(event);
}

void StructureEditor::applyMinimumSize()
{
    // Read from the settings: the sheet sizes its dialog before the screen sits in its surface.
    const double zoom = m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
    setSheetMinimumSize(QSize(int(std::lround(m_minimum.width() * zoom)), int(std::lround(m_minimum.height() * zoom))));
}
