/*
 * Sets out how the relations section and its owner talk to each other: setters bring state in, and
 * public callbacks carry user actions out. The last task, candidates, chosen id and adding flag
 * are kept, so the setters for them can tell a real change from a repeated value.
 */
#pragma once

#include "UI/Settings/SettingsSection.h"
#include "UI/TaskEditor/TaskEditorValues.h"

#include <QHash>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// "Relations": the task's relations with their remove buttons, and the controls that choose a kind and another task
// for a new one. The sheet holds the chosen kind, task and search text; the section shows them and reports the
// user's edits.
class TaskRelationsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskRelationsSection(QWidget* parent = nullptr);

    void setTask(const VikunjaTask& task);
    void setRelationKind(TaskRelationKind kind);
    void setOtherTaskID(std::optional<qint64> id);
    void setSearchText(const QString& text);
    void setCandidates(const QList<VikunjaTask>& candidates);
    void setAdding(bool adding);
    void setCanModify(bool canModify);

    // The handlers look a callback up when the signal arrives, so it may be assigned after
    // construction, and one left unset is skipped.
    std::function<void(TaskRelationKind)> kindChosen;
    // Receives nullopt when the typed text isn't a whole number, an empty field included.
    std::function<void(std::optional<qint64>)> otherTaskIDEdited;
    std::function<void(const QString&)> searchEdited;
    std::function<void(const VikunjaTask&)> candidateChosen;
    std::function<void()> onAdd;
    std::function<void(const RelatedTaskItem&)> onDelete;

    // Refers to the section's own list, whose contents a later setTask may replace.
    const QList<RelatedTaskItem>& relatedTasks() const { return m_items; }
    QString selectedTaskLabel() const;
    QWidget* row(const QString& itemID) const { return m_rows.value(itemID); }
    QToolButton* removeButton(const QString& itemID) const;
    QComboBox* kindPicker() const { return m_kind; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* otherTaskButton() const { return m_other; }
    QMenu* candidateMenu() const { return m_menu; }
    QLineEdit* idField() const { return m_id; }
    QPushButton* addButton() const { return m_add; }

private:
    void rebuildRows();
    void refreshChooser();

    // Kept for comparison with the next task, and for its id, which can't be chosen as the other
    // task.
    VikunjaTask m_task;
    QList<RelatedTaskItem> m_items;
    std::optional<qint64> m_otherTaskID;
    QList<VikunjaTask> m_candidates;
    bool m_adding = false;
    bool m_menuBuilt = false;

    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    // Keyed by the item's id. Items sharing an id have one row, so this can hold fewer entries
    // than m_items.
    QHash<QString, QWidget*> m_rows;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_other = nullptr;
    QMenu* m_menu = nullptr;
    QLineEdit* m_id = nullptr;
    QPushButton* m_add = nullptr;
};
