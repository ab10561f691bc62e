#pragma once

#include "Model/ProjectTree.h"
#include "Model/VikunjaModels.h"
#include "UI/Settings/SettingsSection.h"

#include <QHash>
#include <QPointer>

#include <functional>

class BusyIndicator;
class DisclosureGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TaskDraftHolder;

// "Organization": the project picker and the label and assignee groups. The lists offered, the search flag and the
// query come from the sheet; the user's edits of the query go back through a callback.
class TaskOrganizationSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskOrganizationSection(TaskDraftHolder* holder, QWidget* parent = nullptr);

    void setProjects(const QList<ProjectPath>& projects);
    void setLabels(const QList<VikunjaLabel>& labels);
    void setAssignees(const QList<VikunjaUser>& assignees);
    void setLoadingAssignees(bool isLoading);
    void setAssigneeQuery(const QString& query);
    void setAssigneeQueryEdited(std::function<void(const QString&)> edited) { m_queryEdited = std::move(edited); }

    QComboBox* projectPicker() const { return m_project; }
    DisclosureGroup* labelGroup() const { return m_labelGroup; }
    DisclosureGroup* assigneeGroup() const { return m_assigneeGroup; }
    QLineEdit* assigneeSearch() const { return m_search; }
    BusyIndicator* assigneeProgress() const { return m_progress; }
    // The switch of a label or user, once built; null otherwise.
    QCheckBox* labelSwitch(qint64 id) const { return m_labelSwitches.value(id); }
    QCheckBox* assigneeSwitch(qint64 id) const { return m_assigneeSwitches.value(id); }
    QLabel* labelsEmptyText() const { return m_labelsEmpty; }
    QLabel* assigneesEmptyText() const { return m_assigneesEmpty; }

    // "None", or the count in plain digits.
    static QString countText(qsizetype count);

private:
    void refresh();
    void rebuildLabelSwitches();
    void rebuildAssigneeSwitches();
    void refreshAssigneeEmptyText();

    QPointer<TaskDraftHolder> m_holder;
    QList<ProjectPath> m_projects;
    QList<VikunjaLabel> m_labels;
    QList<VikunjaUser> m_assignees;
    QString m_query;
    std::function<void(const QString&)> m_queryEdited;
    bool m_labelSwitchesBuilt = false;

    QComboBox* m_project = nullptr;
    DisclosureGroup* m_labelGroup = nullptr;
    QWidget* m_labelList = nullptr;
    QLabel* m_labelsEmpty = nullptr;
    QHash<qint64, QCheckBox*> m_labelSwitches;
    DisclosureGroup* m_assigneeGroup = nullptr;
    QLineEdit* m_search = nullptr;
    BusyIndicator* m_progress = nullptr;
    QLabel* m_assigneesEmpty = nullptr;
    QWidget* m_assigneeList = nullptr;
    QHash<qint64, QCheckBox*> m_assigneeSwitches;
};
