/*
 * Shows a task's relations as rows and offers the controls for adding one. State comes in through
 * the setters, and user actions go out through optional callbacks; nothing here alters the task's
 * relations itself. Setters that affect the choice of the other task end in refreshChooser, which
 * derives button texts and enabled states from the stored id, candidates and adding flag.
 */
#include "UI/TaskEditor/TaskRelationsSection.h"

#include "Core/EffectiveLocale.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rows change only when a relation, its kind or the other task's title does.
bool sameRows(const QList<RelatedTaskItem>& a, const QList<RelatedTaskItem>& b)
{
    // Equal sizes let the loop use one index for both lists. Items are compared by position, so
    // the same relations in another order count as a change and the rows are rebuilt in the new
    // order.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].task.id != b[i].task.id || a[i].task.title != b[i].task.title)
            return false;
    }
    return true;
}

} // namespace

TaskRelationsSection::TaskRelationsSection(QWidget* parent)
    : SettingsSection(tr("Relations"), parent)
{
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    // Starts hidden because there are no rows yet; rebuildRows shows it once there is one.
    m_list->hide();
    addControl(m_list);

    m_kind = TaskEditorControls::picker(this, QStringLiteral("relationKind"), tr("Relation"));
    // The kind travels as a qint64 in the item data, and the activated handler casts it back to
    // the enum.
    for (TaskRelationKind kind : TaskEditorValues::selectableRelationKinds())
        m_kind->addItem(displayName(kind), QVariant::fromValue(qint64(kind)));
    // The signal activated is emitted for user choices only, so this starting kind isn't reported
    // through kindChosen.
    TaskEditorControls::select(m_kind, qint64(TaskRelationKind::related));
    addRow(tr("Relation"), m_kind);

    m_search = new QLineEdit(this);
    TaskEditorControls::name(m_search, QStringLiteral("relationSearch"), tr("Find an open task"));
    m_search->setPlaceholderText(tr("Find an open task"));
    addControl(m_search);

    m_other = new QToolButton(this);
    TaskEditorControls::name(m_other, QStringLiteral("otherTask"), tr("Other Task"));
    m_other->setPopupMode(QToolButton::InstantPopup);
    m_other->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menu = new QMenu(m_other);
    m_menu->setObjectName(QStringLiteral("taskEditor.candidates"));
    m_other->setMenu(m_menu);
    addRow(tr("Other Task"), m_other);

    m_id = new QLineEdit(this);
    TaskEditorControls::name(m_id, QStringLiteral("otherTaskID"), tr("Or enter a task ID"));
    m_id->setPlaceholderText(tr("Or enter a task ID"));
    addControl(m_id);

    m_add = new QPushButton(IconTable::symbolIcon(u"link.badge.plus"), tr("Add Relation"), this);
    // In a dialog a push button is an auto-default button unless told otherwise, and Return
    // pressed in one of the text fields could then add a relation.
    m_add->setAutoDefault(false);
    TaskEditorControls::name(m_add, QStringLiteral("addRelation"), tr("Add Relation"));
    addControl(m_add, Qt::AlignLeft);

    setFooter(tr("Relation changes are saved immediately, even if you cancel other task edits."));

    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        if (kindChosen)
            kindChosen(TaskRelationKind(m_kind->itemData(index).toLongLong()));
    });
    // Unlike textChanged, textEdited isn't emitted by setText, so text set through setSearchText
    // doesn't come back as a user edit. The ID field below relies on the same difference.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (searchEdited)
            searchEdited(text);
    });
    connect(m_id, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A whole number in the user's locale, group separators allowed; anything else chooses no task.
        bool ok = false;
        // In an English locale "1,234" gives 1234, while "12a" and an empty field leave ok false
        // and report nullopt.
        const qint64 id = effectiveLocale().toLongLong(text.trimmed(), &ok);
        if (otherTaskIDEdited)
            otherTaskIDEdited(ok ? std::optional<qint64>(id) : std::nullopt);
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (onAdd)
            onAdd();
    });
    // Sets the first label and enabled states; with no candidates and no chosen id, both buttons
    // start disabled.
    refreshChooser();
}

QString TaskRelationsSection::selectedTaskLabel() const
{
    return TaskEditorValues::selectedTaskLabel(m_otherTaskID, m_candidates);
}

QToolButton* TaskRelationsSection::removeButton(const QString& itemID) const
{
    // An id without a row yields null here, and the method then returns null instead of searching.
    QWidget* found = m_rows.value(itemID);
    return found ? found->findChild<QToolButton*>(QStringLiteral("taskEditor.removeRelation")) : nullptr;
}

void TaskRelationsSection::setTask(const VikunjaTask& task)
{
    // Both comparisons need the previous task, so they must come before m_task is overwritten.
    const bool relationsChanged = !(task.relatedTasks == m_task.relatedTasks);
    const bool idChanged = task.id != m_task.id;
    m_task = task;
    if (relationsChanged) {
        QList<RelatedTaskItem> items = TaskEditorValues::relatedTasks(task);
        // A change in other data of a related task leaves the existing widgets in place.
        if (!sameRows(items, m_items)) {
            m_items = std::move(items);
            rebuildRows();
        } else {
            // The rows stay as they are, but relatedTasks() has to hand out the new items.
            m_items = std::move(items);
        }
    }
    // The add button compares the chosen id with the task's own, so a new task id can change
    // whether it is enabled.
    if (idChanged)
        refreshChooser();
}

void TaskRelationsSection::rebuildRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const RelatedTaskItem& item : std::as_const(m_items)) {
        const QString id = item.id();
        // Of two rows with one identity the first is shown.
        if (m_rows.contains(id))
            continue;
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("taskEditor.relationRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(plainTextLabel(item.task.title, row));
        QLabel* kind = plainTextLabel(displayName(item.kind), row);
        TextStyles::apply(kind, TextStyle::caption);
        kind->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(kind);
        layout->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("taskEditor.removeRelation"));
        remove->setAccessibleName(tr("Remove Relation"));
        remove->setToolTip(tr("Remove Relation"));
        remove->setIcon(IconTable::symbolIcon(u"trash"));
        remove->setAutoRaise(true);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        // The handler keeps its own copy because item refers into m_items, which a later setTask
        // may replace.
        const RelatedTaskItem copy = item;
        connect(remove, &QToolButton::clicked, this, [this, copy] {
            if (onDelete)
                onDelete(copy);
        });
        m_listLayout->addWidget(row);
        m_rows.insert(id, row);
    }
    // With no rows left, the empty container is hidden so that it takes no room in the section.
    m_list->setVisible(!m_rows.isEmpty());
}

void TaskRelationsSection::setRelationKind(TaskRelationKind kind)
{
    TaskEditorControls::select(m_kind, qint64(kind));
}

void TaskRelationsSection::setOtherTaskID(std::optional<qint64> id)
{
    // Compared before the assignment, as the refresh at the end depends on whether the id really
    // changed.
    const bool changed = id != m_otherTaskID;
    m_otherTaskID = id;
    // The field being typed in keeps the user's text.
    if (!m_id->hasFocus()) {
        bool ok = false;
        const qint64 shown = effectiveLocale().toLongLong(m_id->text().trimmed(), &ok);
        // Text that already reads as the id is left as it was typed. For id 1234 both "1234" and
        // "1,234" can stay in an English locale, while "99" or unreadable text is replaced.
        if (!id)
            m_id->clear();
        else if (!ok || shown != *id)
            m_id->setText(effectiveLocale().toString(*id));
    }
    if (changed)
        refreshChooser();
}

// Setting the text again would move the cursor to the end and drop the undo history even if it
// were equal, hence the comparison.
void TaskRelationsSection::setSearchText(const QString& text)
{
    // While the user types, the text already is theirs; a chosen candidate or a cleared search replaces it.
    if (m_search->text() != text)
        m_search->setText(text);
}

void TaskRelationsSection::setCandidates(const QList<VikunjaTask>& candidates)
{
    // Equal candidates leave the menu untouched, so a repeated result doesn't clear it while it
    // may be open.
    if (candidates == m_candidates)
        return;
    m_candidates = candidates;
    // The menu owns the actions made by addAction, so clearing it deletes them along with their
    // connections.
    m_menu->clear();
    for (const VikunjaTask& candidate : std::as_const(m_candidates)) {
        // The identifier sits at the trailing side of the entry.
        QString text = TaskEditorControls::escapedMnemonic(candidate.title);
        // Qt menus draw what follows a tab in the shortcut column. Both parts are escaped
        // separately, since an ampersand would otherwise be taken as a mnemonic marker.
        if (!candidate.identifier.isEmpty())
            text += QLatin1Char('\t') + TaskEditorControls::escapedMnemonic(candidate.identifier);
        QAction* action = m_menu->addAction(text);
        const VikunjaTask copy = candidate;
        connect(action, &QAction::triggered, this, [this, copy] {
            if (candidateChosen)
                candidateChosen(copy);
        });
    }
    // The candidates feed the chosen task's label and decide whether the button can be opened.
    refreshChooser();
}

void TaskRelationsSection::setAdding(bool adding)
{
    if (adding == m_adding)
        return;
    m_adding = adding;
    refreshChooser();
}

void TaskRelationsSection::setCanModify(bool canModify)
{
    // Disabling the section disables its child widgets too, while refreshChooser's own enabled
    // states are kept for when it is enabled again.
    setEnabled(canModify);
}

void TaskRelationsSection::refreshChooser()
{
    m_other->setText(TaskEditorControls::escapedMnemonic(selectedTaskLabel()));
    // Without candidates the menu has nothing to pick, though the ID field can still choose a
    // task.
    m_other->setEnabled(!m_candidates.isEmpty());
    m_add->setText(m_adding ? tr("Adding Relation…") : tr("Add Relation"));
    // Needs a chosen id other than the task's own and no addition under way. For task 7, id 7
    // keeps the button off and id 8 turns it on, until setAdding(true) disables it again.
    m_add->setEnabled(m_otherTaskID && *m_otherTaskID != m_task.id && !m_adding);
}
