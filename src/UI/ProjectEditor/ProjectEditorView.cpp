/*
 * Builds the project form on the shared sheet and keeps a `ProjectDraft` in step with it. Title,
 * identifier, colour, parent and archived state enter the draft through change signals; the
 * description stays in its editor and is read only when `payload` is put together for saving.
 * `seed` fills the fields on first showing and remembers the description both as stored and as
 * shown, so that an untouched one can go back exactly as it came. The parent list and the archived
 * footer are also refreshed later, when the model announces a change.
 */
#include "UI/ProjectEditor/ProjectEditorView.h"

#include "Model/Color.h"
#include "Session/AppearanceSettings.h"
#include "UI/ProjectEditor/ColorField.h"
#include "UI/Settings/SettingsSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int parentIDRole = Qt::UserRole;

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is two units but counts as one. The finder starts at position 0 and reports the end of each
// character, so "AB" stops at 1 and 2 and gives 2, and an empty text gives 0.
qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

ProjectEditorView::ProjectEditorView(const AppContext& context, std::unique_ptr<ProjectEditorModel> model,
                                     QWidget* parent)
    : StructureEditor(context, model.get(), model->project().has_value(), QSize(460, 420), parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("projectEditor.sheet"));
    setWindowTitle(isEditing() ? tr("Edit Project") : tr("New Project"));
    cancelButton()->setObjectName(QStringLiteral("projectEditor.cancel"));
    confirmButton()->setObjectName(QStringLiteral("projectEditor.confirm"));

    auto* basics = new SettingsSection(QString(), this);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("projectEditor.name"));
    m_name->setAccessibleName(tr("Name"));
    basics->addRow(tr("Name"), m_name);
    m_parent = new QComboBox;
    m_parent->setObjectName(QStringLiteral("projectEditor.inside"));
    m_parent->setAccessibleName(tr("Inside"));
    m_parent->setModel(new QStandardItemModel(m_parent));
    // Sizes the picker by the fixed length below rather than by its longest entry, so a deep
    // project path cannot widen the sheet.
    m_parent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_parent->setMinimumContentsLength(16);
    basics->addRow(tr("Inside"), m_parent);
    formLayout()->addWidget(basics);

    auto* description = new SettingsSection(tr("Description"), this);
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("projectEditor.description"));
    m_description->setAccessibleName(tr("Description"));
    // Tab moves on to the next field instead of typing a tab into the description.
    m_description->setTabChangesFocus(true);
    const double zoom = context.appearance ? context.appearance->interfaceZoom() : 1.0;
    m_description->setMinimumHeight(int(std::lround(100 * zoom)));
    description->addControl(m_description);
    description->setFooter(tr("Shown to anyone who opens this project's info."));
    formLayout()->addWidget(description);

    auto* identity = new SettingsSection(QString(), this);
    m_identifier = new QLineEdit;
    m_identifier->setObjectName(QStringLiteral("projectEditor.identifier"));
    m_identifier->setAccessibleName(tr("Short Identifier"));
    m_identifier->setPlaceholderText(tr("WORK"));
    identity->addRow(tr("Short Identifier"), m_identifier);
    m_color = new ColorField;
    identity->addRow(tr("Colour"), m_color);
    identity->setFooter(tr("The short identifier prefixes task numbers, like WORK-42. Leave it empty to number tasks "
                           "#1, #2, and so on."));
    formLayout()->addWidget(identity);

    // A new project has no archived row, so `m_archived` and `m_archivedSection` stay null. Code
    // that uses them must run only when editing, as the branch in `seed` and the guarded
    // connection below do.
    if (isEditing()) {
        m_archivedSection = new SettingsSection(QString(), this);
        m_archivedSection->setObjectName(QStringLiteral("projectEditor.archivedSection"));
        m_archived = new QCheckBox(tr("Archived"));
        m_archived->setObjectName(QStringLiteral("projectEditor.archived"));
        m_archivedSection->addControl(m_archived);
        formLayout()->addWidget(m_archivedSection);
        connect(m_archived, &QCheckBox::toggled, this, [this](bool on) { m_draft.isArchived = on; });
        refreshArchivedFooter();
    }

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        refreshConfirm();
    });
    connect(m_identifier, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.identifier = text;
        refreshConfirm();
    });
    connect(m_color, &ColorField::textChanged, this, [this](const QString& text) {
        m_draft.hexColor = text;
        refreshConfirm();
    });
    // An index of -1 means that nothing is chosen; the draft then keeps its parent. The confirm
    // button needs no refresh, as the parent plays no part in `isValid`.
    connect(m_parent, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_draft.parentProjectID = m_parent->itemData(index, parentIDRole).toLongLong();
    });

    connect(m_model.get(), &ProjectEditorModel::parentChoicesChanged, this, &ProjectEditorView::refreshParents);
    if (m_archivedSection)
        connect(m_model.get(), &ProjectEditorModel::workspaceChanged, this, &ProjectEditorView::refreshArchivedFooter);
    // Fills the picker before the first showing; `seed` repeats this once the draft holds the real
    // parent.
    refreshParents();
    refreshConfirm();
}

ProjectEditorView::~ProjectEditorView() = default;

bool ProjectEditorView::isValid(const ProjectDraft& draft)
{
    return !draft.title.trimmed().isEmpty() && graphemeCount(draft.identifier) <= 10 &&
           VikunjaHexField::isValid(draft.hexColor);
}

QString ProjectEditorView::wireDescription(const QString& shown, const QString& seededShown, const QString& storedWire,
                                           TaskDescriptionFormat format)
{
    // Converting an untouched text would lose what the plain view does not show: stored
    // "<b>Hi</b>" is shown as "Hi" under HTML. Text that was changed and then typed back to the
    // seeded form counts as untouched too.
    if (shown == seededShown)
        return storedWire;
    return TaskDescription::fromTypedText(shown, format);
}

ProjectDraft ProjectEditorView::payload() const
{
    // Works on a copy, because no field handler writes the description into `m_draft`; code that
    // needs the description to be saved must take it from here, not from `draft()`.
    ProjectDraft payload = m_draft;
    payload.description = wireDescription(descriptionText(), m_originalShownDescription, m_originalWireDescription,
                                          m_model->descriptionFormat());
    return payload;
}

void ProjectEditorView::seed()
{
    if (const std::optional<Project>& project = m_model->project()) {
        const TaskDescriptionFormat format = m_model->descriptionFormat();
        // Set directly: the favourite state has no field in the sheet and would otherwise not
        // reach the saved draft, and the picker is matched to the parent only at the end.
        m_draft.parentProjectID = project->parentProjectID;
        m_draft.isFavorite = project->isFavorite;
        m_originalWireDescription = project->description;
        m_description->setPlainText(format == TaskDescriptionFormat::html
                                        ? TaskDescription::htmlToPlainText(project->description)
                                        : project->description);
        m_name->setText(project->title);
        m_identifier->setText(project->identifier);
        m_color->setText(project->hexColor);
        m_archived->setChecked(project->isArchived);
        // `toggled` fires only on a change, so seeding an unarchived project into the unchecked
        // box would not reach the draft without this line.
        m_draft.isArchived = project->isArchived;
    } else {
        // 0 is the id that the "Top Level" entry carries, so a new project without a given parent
        // starts there.
        m_draft.parentProjectID = m_model->initialParentID().value_or(0);
    }
    // The editor's own reading of what it was given, read as every later reading is.
    m_originalShownDescription = descriptionText();
    // Must follow the parent set above, which decides the entry that gets selected.
    refreshParents();
}

QWidget* ProjectEditorView::firstField() const
{
    return m_name;
}

void ProjectEditorView::startSave()
{
    m_model->save(payload());
}

// Rebuilds the picker from the model's current choices and selects the draft's parent again. The
// draft is only read, so a change in the session while the sheet is open never alters the user's
// choice.
void ProjectEditorView::refreshParents()
{
    m_parents = m_model->parentChoices();
    auto* model = static_cast<QStandardItemModel*>(m_parent->model());
    // Clearing and refilling moves the current index. Unblocked, the handler would take the first
    // entry and write 0 into the draft, moving the project to the top level. Only the picker's own
    // signals are held back; it still follows its model.
    const QSignalBlocker blocker(m_parent);
    model->clear();
    QList<QStandardItem*> items;
    items.reserve(m_parents.size() + 1);
    auto* top = new QStandardItem(tr("Top Level"));
    top->setData(qint64(0), parentIDRole);
    items.append(top);
    for (const ProjectPath& path : m_parents) {
        // Titles are data, shown as they are.
        auto* item = new QStandardItem(path.path);
        item->setData(path.id(), parentIDRole);
        items.append(item);
    }
    // One call for the whole list, so the picker handles a single insertion however many projects
    // there are.
    model->invisibleRootItem()->appendRows(items);
    // A parent that is not offered shows as no choice and stays until the user picks one.
    m_parent->setCurrentIndex(m_parent->findData(m_draft.parentProjectID, parentIDRole));
}

void ProjectEditorView::refreshArchivedFooter()
{
    // Called from the constructor and on `workspaceChanged`, in both cases only when the section
    // exists, so it is used without a null check.
    m_archivedSection->setFooter(
        m_model->isLocalWorkspace()
            ? tr("An archived project is hidden by default; turn on Show Archived Projects in the sidebar to find "
                 "it again. Its tasks stay hidden even then — unarchive it to see them.")
            : tr("An archived project is hidden by default and read-only; turn on Show Archived Projects in the "
                 "sidebar to find it again."));
}

QString ProjectEditorView::descriptionText() const
{
    // `toPlainText` would turn no-break spaces into ordinary ones. The raw text keeps them but
    // separates paragraphs with U+2029, so "a", Return, "b" needs the replacement below to read
    // "a\nb". Seeding and saving both read through here, which is what makes their comparison in
    // `wireDescription` meaningful.
    QString text = m_description->document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return text;
}
