/*
 * Edits the project, labels and assignees of the draft held by TaskDraftHolder. A user's choice
 * updates the holder, whose draftChanged signal calls refresh, and refresh brings the widgets back
 * in line with the draft. The lists on offer come from the owner through the setters, which do
 * nothing when a list is unchanged. Label switches are built when their group first opens,
 * assignee switches whenever their list changes.
 */
#include "UI/TaskEditor/TaskOrganizationSection.h"

#include "Session/TaskDraftHolder.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/TaskEditor/DisclosureGroup.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double labelDotPoints = 10;

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    QLabel* label = plainTextLabel(text, parent);
    // A palette role instead of a fixed colour, so the text follows the theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Deletes the widgets at once, which also takes them out of their layout, and then drops the
// pointers left in the hash.
void clearSwitches(QHash<qint64, QCheckBox*>& switches)
{
    qDeleteAll(switches);
    switches.clear();
}

} // namespace

TaskOrganizationSection::TaskOrganizationSection(TaskDraftHolder* holder, QWidget* parent)
    : SettingsSection(tr("Organization"), parent)
    , m_holder(holder)
{
    m_project = TaskEditorControls::picker(this, QStringLiteral("project"), tr("Project"));
    addRow(tr("Project"), m_project);

    m_labelGroup = new DisclosureGroup(tr("Labels"), this);
    TaskEditorControls::name(m_labelGroup->headerButton(), QStringLiteral("labels"), tr("Labels"));
    m_labelsEmpty = secondaryText(tr("No labels are available."), m_labelGroup->content());
    m_labelGroup->contentLayout()->addWidget(m_labelsEmpty);
    m_labelList = new QWidget(m_labelGroup->content());
    auto* labelLayout = new QVBoxLayout(m_labelList);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    m_labelGroup->contentLayout()->addWidget(m_labelList);
    addControl(m_labelGroup);

    m_assigneeGroup = new DisclosureGroup(tr("Assignees"), this);
    TaskEditorControls::name(m_assigneeGroup->headerButton(), QStringLiteral("assignees"), tr("Assignees"));
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_assigneeGroup->content());
    TaskEditorControls::name(m_search, QStringLiteral("assigneeSearch"), tr("Search Assignees"));
    m_search->setPlaceholderText(tr("Search Assignees"));
    searchRow->addWidget(m_search, 1);
    m_progress = new BusyIndicator(0, m_assigneeGroup->content());
    m_progress->setObjectName(QStringLiteral("taskEditor.assigneeProgress"));
    m_progress->hide();
    searchRow->addWidget(m_progress);
    m_assigneeGroup->contentLayout()->addLayout(searchRow);
    m_assigneesEmpty = secondaryText({}, m_assigneeGroup->content());
    m_assigneeGroup->contentLayout()->addWidget(m_assigneesEmpty);
    m_assigneeList = new QWidget(m_assigneeGroup->content());
    auto* assigneeLayout = new QVBoxLayout(m_assigneeList);
    assigneeLayout->setContentsMargins(0, 0, 0, 0);
    m_assigneeGroup->contentLayout()->addWidget(m_assigneeList);
    addControl(m_assigneeGroup);

    // `activated` fires only for the user's choice, so selecting a row from code in refresh does
    // not come back as an edit. The row's data is the project id stored by setProjects.
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_project->itemData(index).toLongLong();
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.projectID = id; });
    });
    // Many labels: their switches are built when the group first opens.
    connect(m_labelGroup, &DisclosureGroup::expanding, this, [this] {
        if (!m_labelSwitchesBuilt)
            rebuildLabelSwitches();
    });
    // `textEdited` too is sent only for typing, not for setText. The query is stored first, so the
    // empty text already fits it before the owner answers with a new list.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_query = text;
        refreshAssigneeEmptyText();
        if (m_queryEdited)
            m_queryEdited(text);
    });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskOrganizationSection::refresh);
    // Run even with no assignees yet, because it also sets the text for the empty list.
    rebuildAssigneeSwitches();
    refresh();
}

QString TaskOrganizationSection::countText(qsizetype count)
{
    return count == 0 ? tr("None") : QString::number(count);
}

void TaskOrganizationSection::setProjects(const QList<ProjectPath>& projects)
{
    // The sheet sends the list on every refresh; rebuilding an equal one would reset the picker
    // while it is in use.
    if (projects == m_projects)
        return;
    m_projects = projects;
    // Clearing and filling move the current row, which must not be announced as a change.
    const QSignalBlocker blocker(m_project);
    m_project->clear();
    for (const ProjectPath& path : projects)
        m_project->addItem(path.path, QVariant::fromValue(path.id()));
    // Clearing lost the chosen row; this selects it again from the draft's project id.
    refresh();
}

void TaskOrganizationSection::setLabels(const QList<VikunjaLabel>& labels)
{
    if (labels == m_labels)
        return;
    m_labels = labels;
    // Until the group has been opened the list is only stored, and the first opening builds from
    // it.
    if (m_labelSwitchesBuilt)
        rebuildLabelSwitches();
    m_labelsEmpty->setVisible(m_labels.isEmpty());
}

void TaskOrganizationSection::setAssignees(const QList<VikunjaUser>& assignees)
{
    if (assignees == m_assignees)
        return;
    m_assignees = assignees;
    rebuildAssigneeSwitches();
}

void TaskOrganizationSection::setLoadingAssignees(bool isLoading)
{
    m_progress->setVisible(isLoading);
}

void TaskOrganizationSection::setAssigneeQuery(const QString& query)
{
    m_query = query;
    // A field with the focus keeps its text, so that an older query does not overwrite what is
    // being typed. The stored query is replaced either way.
    if (m_search->text() != query && !m_search->hasFocus()) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(query);
    }
    refreshAssigneeEmptyText();
}

void TaskOrganizationSection::rebuildLabelSwitches()
{
    // From here on setLabels rebuilds the switches itself, and later openings of the group find
    // them ready.
    m_labelSwitchesBuilt = true;
    clearSwitches(m_labelSwitches);
    // One icon per colour: five labels in two colours draw two dots, not five.
    QHash<QRgb, QIcon> icons;
    const QSet<qint64> chosen = m_holder ? m_holder->draft().labelIDs : QSet<qint64>();
    for (const VikunjaLabel& label : std::as_const(m_labels)) {
        auto* toggle = new QCheckBox(TaskEditorControls::escapedMnemonic(label.title), m_labelList);
        toggle->setObjectName(QStringLiteral("taskEditor.label"));
        // The accessible name takes the plain title; only the visible text needs "&" escaped.
        toggle->setAccessibleName(label.title);
        const QColor color = TaskEditorControls::dotColor(label.hexColor, this);
        auto icon = icons.find(color.rgb());
        if (icon == icons.end())
            icon = icons.insert(color.rgb(), TaskEditorControls::dotIcon(color, labelDotPoints, this));
        toggle->setIcon(*icon);
        toggle->setChecked(chosen.contains(label.id));
        const qint64 id = label.id;
        // `clicked` reports the user's action only, so setChecked from code never writes to the
        // draft.
        connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) {
            if (m_holder)
                m_holder->update([&](TaskDraft& draft) {
                    if (on)
                        draft.labelIDs.insert(id);
                    else
                        draft.labelIDs.remove(id);
                });
        });
        m_labelList->layout()->addWidget(toggle);
        // A child created after its parent was shown starts out hidden.
        toggle->setVisible(true);
        // Ids must be unique in the list: a second switch with the same id would replace the first
        // one here, and clearSwitches would no longer find that one.
        m_labelSwitches.insert(id, toggle);
    }
    m_labelsEmpty->setVisible(m_labels.isEmpty());
}

void TaskOrganizationSection::rebuildAssigneeSwitches()
{
    clearSwitches(m_assigneeSwitches);
    const QSet<qint64> chosen = m_holder ? m_holder->draft().assigneeIDs : QSet<qint64>();
    for (const VikunjaUser& user : std::as_const(m_assignees)) {
        // A user without a name is shown by username: an empty name and the username "sam" give
        // "sam".
        const QString shown = user.name.isEmpty() ? user.username : user.name;
        auto* toggle = new QCheckBox(TaskEditorControls::escapedMnemonic(shown), m_assigneeList);
        toggle->setObjectName(QStringLiteral("taskEditor.assignee"));
        toggle->setAccessibleName(shown);
        toggle->setChecked(chosen.contains(user.id));
        const qint64 id = user.id;
        connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) {
            if (m_holder)
                m_holder->update([&](TaskDraft& draft) {
                    if (on)
                        draft.assigneeIDs.insert(id);
                    else
                        draft.assigneeIDs.remove(id);
                });
        });
        m_assigneeList->layout()->addWidget(toggle);
        toggle->setVisible(true);
        m_assigneeSwitches.insert(id, toggle);
    }
    refreshAssigneeEmptyText();
}

void TaskOrganizationSection::refreshAssigneeEmptyText()
{
    // An empty query means that nobody is on offer at all; otherwise the search found no one. The
    // text is kept up to date while hidden, so it is right as soon as the list runs empty.
    m_assigneesEmpty->setText(m_query.isEmpty() ? tr("No users can be assigned in this project.")
                                                : tr("No matching users."));
    m_assigneesEmpty->setVisible(m_assignees.isEmpty());
}

void TaskOrganizationSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();
    // A project that is not offered shows no chosen row; the draft keeps its id.
    TaskEditorControls::select(m_project, draft.projectID);
    // The counts come from the draft, not from the switches. With labels 3 and 9 chosen and only 3
    // on offer, the header still says "2".
    m_labelGroup->setValue(countText(draft.labelIDs.size()));
    m_assigneeGroup->setValue(countText(draft.assigneeIDs.size()));
    for (auto it = m_labelSwitches.cbegin(); it != m_labelSwitches.cend(); ++it) {
        // Only a switch that disagrees with the draft is flipped. After a click it normally agrees
        // already; the flip matters when the draft was changed elsewhere.
        if (it.value()->isChecked() != draft.labelIDs.contains(it.key())) {
            const QSignalBlocker blocker(it.value());
            it.value()->setChecked(!it.value()->isChecked());
        }
    }
    for (auto it = m_assigneeSwitches.cbegin(); it != m_assigneeSwitches.cend(); ++it) {
        if (it.value()->isChecked() != draft.assigneeIDs.contains(it.key())) {
            // Blocked, so that bringing the switch in line sends no signal of its own.
            const QSignalBlocker blocker(it.value());
            it.value()->setChecked(!it.value()->isChecked());
        }
    }
}
