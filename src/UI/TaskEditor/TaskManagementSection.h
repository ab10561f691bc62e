#pragma once

#include "UI/Settings/SettingsSection.h"

#include <functional>

class QPushButton;

// "Management": duplicating and deleting the whole task, offered only while the draft has no unsaved edits.
class TaskManagementSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskManagementSection(QWidget* parent = nullptr);

    void setState(bool isDuplicating, bool canDuplicate, bool canDelete, bool hasUnsavedChanges);
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;

    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_delete = nullptr;
};
