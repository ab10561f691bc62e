/*
 * Builds the New Task sheet and keeps three things in step: the draft the user edits, what the
 * typed line says, and what the controls show. An edit goes into m_draft, then refreshPreview
 * reads the line again, works out the outcome of line and draft together, and showOutcome writes
 * that back into the controls with their signals blocked. refreshState separately decides what is
 * enabled. A submission locks the sheet until the model calls back, then either closes it or
 * unlocks it with the draft untouched.
 */
#include "UI/Capture/QuickAddView.h"

#include "Core/EffectiveLocale.h"
#include "UI/Capture/CapturePreview.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Common/DateTimeEditFormat.h"
#include "UI/Common/FormWheel.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The label keeps an empty text, by which makeForm tells the symbol from the words beside it.
QLabel* iconLabel(AppIcon icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(IconTable::icon(icon).pixmap(size, size));
    label->setAccessibleName(QString());
    return label;
}

// A label with its symbol in front, for the rows of the options.
QWidget* labelWithSymbol(AppIcon icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(icon, 16, row));
    layout->addWidget(plainLabel(text, row));
    return row;
}

// Draws the dot through a widget that is never shown. It has no parent or layout, so the palette
// has to be copied from `context` and the size set by hand before the grab.
QIcon projectDotIcon(const QString& hexColor, const QWidget* context)
{
    ProjectDot dot(hexColor, 8);
    dot.setPalette(context->palette());
    dot.resize(dot.sizeHint());
    return QIcon(dot.grab());
}

// The date and time an instant has in `calendar`, as the date field needs them. The field's change
// handler goes the other way, through Calendar::instant.
QDateTime wallClock(Instant instant, const Calendar& calendar)
{
    return QDateTime(calendar.date(instant), calendar.time(instant));
}

} // namespace

QuickAddView::QuickAddView(std::unique_ptr<CaptureModel> model, QWidget* parent)
    : HostedScreen(parent)
    , m_model(std::move(model))
{
    setWindowTitle(tr("New Task"));
    // Set before makeForm, which puts this date into the date field.
    m_draft.dueDate = m_model->now();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_content = new QStackedWidget(this);
    m_form = makeForm();
    m_content->addWidget(m_form);
    m_placeholder =
        new ContentUnavailableView(AppIcon::lock, tr("No Writable Projects"),
                                   tr("You need edit access to a project before you can create a task."), m_content);
    m_placeholder->setObjectName(QStringLiteral("newTask.placeholder"));
    m_content->addWidget(m_placeholder);
    layout->addWidget(m_content, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 10, 20, 16);
    buttons->setSpacing(8);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("newTask.cancel"));
    // Off for both buttons, so that a surrounding dialog does not let a focused button take Return
    // for itself; keyPressEvent decides what Return does.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_busy = new BusyIndicator(0, this);
    m_busy->setAccessibleName(QString());
    m_busy->hide();
    buttons->addWidget(m_busy);
    m_add = new QPushButton(tr("Add Task"), this);
    m_add->setObjectName(QStringLiteral("newTask.add"));
    m_add->setAutoDefault(false);
    m_add->setAccessibleName(tr("Add Task"));
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    // Tests the flag itself as well, so that closing during a submission does not depend on the
    // button being disabled in time.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_isSubmitting)
            emit dismissRequested();
    });
    connect(m_add, &QPushButton::clicked, this, &QuickAddView::submit);
    connect(m_model.get(), &CaptureModel::magicChanged, this, &QuickAddView::refreshPreview);
    connect(m_model.get(), &CaptureModel::writableProjectsChanged, this, &QuickAddView::projectsChanged);
    connect(m_model.get(), &CaptureModel::labelCatalogChanged, this, &QuickAddView::refreshPreview);
    connect(m_model.get(), &CaptureModel::isSavingTaskChanged, this, &QuickAddView::refreshState);

    // Under a platform theme whose button keys include Return (GNOME's), a group box takes Return from the fields
    // inside it, checkable or not: the sheet hears it first.
    const auto groups = m_form->findChildren<QGroupBox*>();
    for (QGroupBox* group : groups)
        group->installEventFilter(this);
    FormWheel::guard(this);

    // The entries have to be there first: reconcileProject ends in showOutcome, which looks the
    // project's id up among them.
    fillProjectPicker();
    reconcileProject();
    refreshPreview();
    applyMinimumSize();
}

// Hands Return and Enter to the sheet's own keyPressEvent before a group box can use them. When
// that accepts the key, returning true keeps it from the group box and ends its way up through the
// parents, so one press cannot submit twice. Ctrl+Return, for one, is not taken as plain there and
// goes on to the base class.
bool QuickAddView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QGroupBox*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return key->isAccepted();
        }
    }
    return HostedScreen::eventFilter(watched, event);
}

QuickAddView::~QuickAddView() = default;

QWidget* QuickAddView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(14);
    row->addWidget(iconLabel(AppIcon::add, 34, header), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* heading = plainLabel(tr("What needs doing?"), header);
    TextStyles::apply(heading, TextStyle::title2);
    auto* subheading = plainLabel(tr("Capture the essentials now. You can refine the task later."), header);
    TextStyles::apply(subheading, TextStyle::subheadline);
    QPalette secondary = subheading->palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(subheading));
    subheading->setPalette(secondary);
    subheading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(subheading);
    row->addLayout(column, 1);
    // Read as one element.
    header->setAccessibleName(heading->text() + QLatin1Char(' ') + subheading->text());
    return header;
}

QWidget* QuickAddView::makeForm()
{
    auto* form = new QWidget(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 16, 20, 8);
    layout->setSpacing(12);

    auto* task = new QGroupBox(tr("Task"), form);
    auto* taskLayout = new QVBoxLayout(task);
    m_title = new QLineEdit(task);
    m_title->setObjectName(QStringLiteral("newTask.title"));
    m_title->setPlaceholderText(tr("What needs doing?"));
    m_title->setAccessibleName(tr("Task Title"));
    TextStyles::apply(m_title, TextStyle::title3);
    taskLayout->addWidget(m_title);
    m_previewRow = new QWidget(task);
    auto* previewLayout = new QHBoxLayout(m_previewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    previewLayout->addWidget(iconLabel(AppIcon::magic, 14, m_previewRow));
    m_preview = plainLabel(QString(), m_previewRow);
    m_preview->setTextInteractionFlags(Qt::NoTextInteraction);
    m_preview->setObjectName(QStringLiteral("newTask.preview"));
    TextStyles::apply(m_preview, TextStyle::footnote);
    QPalette secondary = m_preview->palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(m_preview));
    m_preview->setPalette(secondary);
    previewLayout->addWidget(m_preview, 1);
    m_previewRow->hide();
    taskLayout->addWidget(m_previewRow);
    layout->addWidget(task);

    auto* options = new QGroupBox(tr("Options"), form);
    auto* optionsLayout = new QFormLayout(options);
    m_project = new QComboBox(options);
    m_project->setObjectName(QStringLiteral("newTask.project"));
    m_project->setAccessibleName(tr("Project"));
    optionsLayout->addRow(labelWithSymbol(AppIcon::folder, tr("Project"), options), m_project);
    m_hasDueDate = new QCheckBox(tr("Due Date"), options);
    m_hasDueDate->setObjectName(QStringLiteral("newTask.hasDueDate"));
    m_hasDueDate->setIcon(IconTable::icon(AppIcon::calendar));
    optionsLayout->addRow(m_hasDueDate);
    m_dueLabel = plainLabel(tr("Due"), options);
    m_dueDate = new QDateTimeEdit(options);
    m_dueDate->setObjectName(QStringLiteral("newTask.dueDate"));
    m_dueDate->setAccessibleName(tr("Due"));
    m_dueDate->setCalendarPopup(true);
    m_dueDate->setDisplayFormat(DateTimeEditFormat::forLocale(effectiveLocale()));
    m_dueDate->setDateTime(wallClock(m_draft.dueDate, Calendar::system()));
    optionsLayout->addRow(m_dueLabel, m_dueDate);
    optionsLayout->setRowVisible(m_dueDate, false);
    m_dueSource = labelWithSymbol(AppIcon::magic, tr("From the typed line"), options);
    // The cast holds because labelWithSymbol lays its row out with a QHBoxLayout. The stretch
    // keeps symbol and words together at the start of the row.
    static_cast<QHBoxLayout*>(m_dueSource->layout())->addStretch(1);
    for (QLabel* note : m_dueSource->findChildren<QLabel*>()) {
        // The symbol is a QLabel too, with an empty text; only the words get the small secondary
        // style.
        if (note->text().isEmpty())
            continue;
        TextStyles::apply(note, TextStyle::footnote);
        QPalette secondary = note->palette();
        secondary.setColor(QPalette::WindowText, ViewColors::secondary(note));
        note->setPalette(secondary);
    }
    m_dueSource->setObjectName(QStringLiteral("newTask.dueSource"));
    optionsLayout->addRow(QString(), m_dueSource);
    optionsLayout->setRowVisible(m_dueSource, false);
    layout->addWidget(options);

    auto* notes = new QGroupBox(tr("Notes"), form);
    auto* notesLayout = new QVBoxLayout(notes);
    m_notes = new AutoGrowingTextEdit(3, 7, notes);
    m_notes->setObjectName(QStringLiteral("newTask.notes"));
    m_notes->setAccessibleName(tr("Notes"));
    m_notes->setPlaceholderText(tr("Add useful context (optional)"));
    notesLayout->addWidget(m_notes);
    layout->addWidget(notes);
    layout->addStretch(1);

    // Connected after the fields have their first values. A handler that ran earlier would reach
    // refreshState, which uses the buttons, and those are made only after makeForm has returned.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        refreshPreview();
        refreshState();
    });
    // `activated` comes from the user's choice only, not from setCurrentIndex, so showing the
    // line's project in the picker never counts as picking it by hand.
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        m_draft.pickProject(m_project->itemData(index).toLongLong());
        refreshPreview();
        refreshState();
    });
    m_optionsLayout = optionsLayout;
    // Only a click gets here, since showOutcome blocks the signal. Ticking or clearing the box can
    // change which date counts, so the outcome is worked out again.
    connect(m_hasDueDate, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.hasDueDate = on;
        refreshPreview();
    });
    // Signals blocked when the sheet shows the line's date: a change heard here is the user's own.
    connect(m_dueDate, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& wall) {
        // A date and time for which the calendar gives no instant leaves the draft at its last
        // good value.
        if (const std::optional<Instant> chosen = Calendar::system().instant(wall.date(), wall.time()))
            m_draft.dueDate = *chosen;
        // The field is visible with the toggle off only while the line supplies the date. The flag
        // is set in the draft, not on the box: refreshPreview goes on to showOutcome, which ticks
        // the box without a second signal.
        if (!m_draft.hasDueDate) {
            // Changing the date the line set makes it the sheet's own.
            m_draft.hasDueDate = true;
            refreshPreview();
        }
    });
    // Notes have no part in the preview, so they are only stored.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_draft.description = m_notes->toPlainText(); });
    return form;
}

// Asks the model for the projects on each call, so a project that has just become read-only counts
// at once. A save started elsewhere in the session blocks this sheet too.
bool QuickAddView::canSubmit() const
{
    return !m_isSubmitting && !m_model->isSavingTask() && m_draft.isValid(m_model->writableProjectPaths());
}

void QuickAddView::submit()
{
    // input() would turn a missing project into 0, so the draft is tested before it is built.
    if (!canSubmit() || !m_draft.projectID)
        return;
    // Locked before the call, so that a second Return or click finds canSubmit false, and a
    // `finish` that ran at once would still leave the sheet unlocked.
    setSubmitting(true);
    // Called back only while the sheet exists.
    m_model->submit(input(), m_model->now(), this, [this](bool created) {
        setSubmitting(false);
        if (created)
            emit dismissRequested();
    });
}

// The one place that changes the flag, so that the buttons, the form and the window's own closing
// follow it together.
void QuickAddView::setSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    setInteractiveDismissDisabled(submitting);
    refreshState();
}

void QuickAddView::projectsChanged()
{
    fillProjectPicker();
    reconcileProject();
    refreshPreview();
}

void QuickAddView::fillProjectPicker()
{
    const QList<ProjectPath> paths = m_model->writableProjectPaths();
    // Filling an empty combo box makes its first entry current. That is not a choice, so it is
    // kept silent; callers must run refreshPreview afterwards, through which showOutcome selects
    // the right entry.
    const QSignalBlocker blocker(m_project);
    m_project->clear();
    for (const ProjectPath& path : paths)
        m_project->addItem(projectDotIcon(path.project.hexColor, m_project), path.path, QVariant::fromValue(path.id()));
    // Without a writable project the form is only swapped out, not destroyed, so what was typed is
    // still there when a project becomes available.
    m_content->setCurrentWidget(paths.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_form);
}

// Lets the draft settle its project against the current default and list. The result affects both
// the outcome and whether the task can be added, hence both refreshes.
void QuickAddView::reconcileProject()
{
    m_draft.reconcileProjectSelection(m_model->defaultProjectID(), m_model->writableProjectPaths());
    refreshPreview();
    refreshState();
}

// Gathers the draft for the preview and the submission alike, so both judge the same values. A
// project ID of 0 stands for none.
QuickAddInput QuickAddView::input() const
{
    QuickAddInput input;
    input.line = m_draft.title;
    input.description = m_draft.description;
    input.projectID = m_draft.projectID.value_or(0);
    input.reconciledProjectID = m_draft.reconciledProjectID;
    input.due = QuickAddDueChoice::sheet(m_draft.hasDueDate, m_draft.dueDate);
    input.reveal = true;
    input.isMagicEnabled = m_model->isMagicEnabled();
    return input;
}

void QuickAddView::refreshPreview()
{
    m_parsed.reset();
    m_previewText.reset();
    // One moment serves the whole pass. Were the clock read twice around midnight, a line
    // understood as tomorrow at 23:59 could be worded a minute later as today.
    const Instant now = m_model->now();
    const Calendar calendar = Calendar::system();
    m_parsed = m_model->understood(m_draft.title, now, calendar);
    if (m_parsed)
        m_previewText = m_parsed->previewText(now, calendar, effectiveLocale());
    // Worked out even when nothing was understood, with a null pointer then: showOutcome needs the
    // project and date that come from the controls alone.
    m_outcome = QuickAddSubmission::outcome(input(), m_parsed ? &*m_parsed : nullptr);
    CapturePreview::show(m_preview, m_parsed, m_outcome, now, calendar);
    m_previewRow->setVisible(m_previewText.has_value());
    showOutcome();
}

// Writes the outcome into the controls but never into the draft, so the line's values vanish with
// the words that gave them. With the toggle off and "Friday" understood as the due date, the box
// is ticked and locked and both date rows appear; once the word is deleted, the box is clear and
// free again and the rows are hidden.
void QuickAddView::showOutcome()
{
    // The picker shows the project the task will go to, the line's while the sheet's own choice stands.
    {
        const QSignalBlocker blocker(m_project);
        const bool hasProject = m_draft.projectID.has_value();
        // An ID not among the entries gives -1 from findData as well, which leaves the picker
        // blank rather than on a wrong project.
        m_project->setCurrentIndex(hasProject ? m_project->findData(QVariant::fromValue(m_outcome.projectID)) : -1);
    }
    // The due date: the sheet's own while the toggle is on; the line's, shown ticked and held by the line, while
    // the line names one; none otherwise.
    const bool fromLine = m_outcome.dueFromLine;
    {
        // Unblocked, the tick would run the toggled handler, which would store the line's date as
        // the user's own choice and call refreshPreview from within itself.
        const QSignalBlocker blocker(m_hasDueDate);
        m_hasDueDate->setChecked(m_draft.hasDueDate || fromLine);
    }
    m_hasDueDate->setEnabled(!fromLine);
    m_hasDueDate->setToolTip(fromLine ? tr("Set by the date in the typed line; change the date below to set your own.")
                                      : QString());
    m_optionsLayout->setRowVisible(m_dueSource, fromLine);
    m_optionsLayout->setRowVisible(m_dueDate, m_draft.hasDueDate || fromLine);
    const Instant shown = fromLine && m_outcome.dueDate ? *m_outcome.dueDate : m_draft.dueDate;
    // Held to the end of the function: the change handler would otherwise copy the line's date
    // into the draft and switch the draft's due date on.
    const QSignalBlocker blocker(m_dueDate);
    m_dueDate->setDateTime(wallClock(shown, Calendar::system()));
}

void QuickAddView::refreshState()
{
    const bool hasProjects = !m_model->writableProjectPaths().isEmpty();
    // Disabling the whole form keeps the draft as it was submitted, so a failed creation gives
    // back the same fields.
    m_form->setEnabled(!m_isSubmitting);
    m_cancel->setEnabled(!m_isSubmitting);
    m_add->setVisible(hasProjects);
    m_add->setEnabled(!m_isSubmitting && canSubmit());
    m_add->setText(m_isSubmitting ? tr("Creating…") : tr("Add Task"));
    m_add->setAccessibleName(m_isSubmitting ? tr("Creating task") : tr("Add Task"));
    m_busy->setVisible(m_isSubmitting);
}

// Scales the least size with the zoom, rounded up so that nothing is cut: at 1.25 it is 600 by
// 625.
void QuickAddView::applyMinimumSize()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    setSheetMinimumSize(QSize(qCeil(480 * zoom), qCeil(500 * zoom)));
}

void QuickAddView::showEvent(QShowEvent* event)
{
    HostedScreen::showEvent(event);
    // A sheet that is hidden and shown again keeps its project and focus; the rest is for the
    // first showing only.
    if (m_hasBeenShown)
        return;
    m_hasBeenShown = true;
    applyMinimumSize();
    // The model has no signal for a changed default project, so one that changed since the
    // constructor ran is picked up here.
    reconcileProject();
    // Once the sheet is on screen, so that the focus is not taken back by the window that shows it.
    QTimer::singleShot(0, this, [this] {
        if (m_title->isEnabled())
            m_title->setFocus(Qt::OtherFocusReason);
    });
}

void QuickAddView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are let through, so Shift+Return and the keypad's Enter count as
    // plain, while Ctrl, Alt or Meta send the key to the base class.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (event->key() == Qt::Key_Escape && plain) {
        // Refused while a submission runs, as the window's close button is.
        if (!m_isSubmitting)
            emit dismissRequested();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        // The notes keep Return for their own lines; everywhere else it adds the task.
        if (m_add->isVisible() && m_add->isEnabled())
            submit();
        // Accepted even when nothing could be submitted, as with "Add Task" disabled, so that
        // Return does not travel on to the window around the sheet.
        event->accept();
        return;
    }
    HostedScreen::keyPressEvent(event);
}

void QuickAddView::changeEvent(QEvent* event)
{
    HostedScreen::changeEvent(event);
    // The zoom factor is read again after a style change, since the least size was worked out from
    // the earlier one.
    if (event->type() == QEvent::StyleChange)
        applyMinimumSize();
}
