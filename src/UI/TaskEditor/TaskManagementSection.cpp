/*
 * Shows the two buttons that act on the whole task and turns their clicks into the onDuplicate and
 * onDelete callbacks, leaving the work to whoever set them. The owner also calls setState, which
 * alone decides the texts, what is enabled and the footer.
 */
#include "UI/TaskEditor/TaskManagementSection.h"

#include "UI/Style/IconTable.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QPushButton>

TaskManagementSection::TaskManagementSection(QWidget* parent)
    : SettingsSection(tr("Management"), parent)
{
    m_duplicate = new QPushButton(IconTable::symbolIcon(u"doc.on.doc"), tr("Duplicate Task"), this);
    m_duplicate->setAutoDefault(false);
    TaskEditorControls::name(m_duplicate, QStringLiteral("duplicateTask"), tr("Duplicate Task"));
    addControl(m_duplicate, Qt::AlignLeft);

    m_delete = new QPushButton(IconTable::symbolIcon(u"trash"), tr("Delete Task…"), this);
    m_delete->setAutoDefault(false);
    TaskEditorControls::name(m_delete, QStringLiteral("deleteTask"), tr("Delete Task…"));
    // Destructive: the text in red.
    QPalette red = m_delete->palette();
    red.setColor(QPalette::ButtonText, ViewColors::red());
    m_delete->setPalette(red);
    addControl(m_delete, Qt::AlignLeft);

    // The callbacks are looked up at the click, so they can be set after construction; without one
    // the click does nothing.
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        if (onDuplicate)
            onDuplicate();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    setState(false, true, true, false);
}

void TaskManagementSection::setState(bool isDuplicating, bool canDuplicate, bool canDelete, bool hasUnsavedChanges)
{
    m_duplicate->setText(isDuplicating ? tr("Duplicating…") : tr("Duplicate Task"));
    // A running duplication blocks only this button; Delete follows canDelete alone.
    m_duplicate->setEnabled(!isDuplicating && canDuplicate);
    m_delete->setEnabled(canDelete);
    // An empty footer text takes back the hint once the edits are saved.
    setFooter(hasUnsavedChanges ? tr("Save your edits before duplicating or deleting this task.") : QString());
}
