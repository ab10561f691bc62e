#include "UI/Capture/QuickEntryView.h"

#include "Core/EffectiveLocale.h"
#include "UI/Capture/CapturePreview.h"
#include "UI/Common/FormWheel.h"
#include "UI/Common/RescheduleTargetLook.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

QuickEntryView::QuickEntryView(QuickEntryModel* model, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onFinish(std::move(onFinish))
{
    setAutoFillBackground(true);

    m_layout = new QVBoxLayout(this);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("quickEntry.title"));
    m_title->setPlaceholderText(tr("What needs doing?"));
    m_title->setAccessibleName(tr("What needs doing?"));
    m_title->setFrame(false);
    TextStyles::apply(m_title, TextStyle::title2);
    m_layout->addWidget(m_title);

    // Keeps one line of height whether or not anything is understood, so that the panel does not jump.
    m_previewHolder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(m_previewHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(m_previewHolder);
    m_preview->setObjectName(QStringLiteral("quickEntry.preview"));
    m_preview->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_preview, TextStyle::footnote);
    QPalette secondary = m_preview->palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(m_preview));
    m_preview->setPalette(secondary);
    m_preview->installEventFilter(this);
    m_preview->hide();
    holderLayout->addWidget(m_preview);
    m_layout->addWidget(m_previewHolder);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(divider);

    m_row = new QHBoxLayout;
    m_project = new QComboBox(this);
    m_project->setObjectName(QStringLiteral("quickEntry.project"));
    m_project->setAccessibleName(tr("Project"));
    // Wide enough for its project's name, up to its maximum width.
    m_project->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_row->addWidget(m_project);
    m_due = new QComboBox(this);
    m_due->setObjectName(QStringLiteral("quickEntry.due"));
    m_due->setAccessibleName(tr("Due"));
    for (RescheduleTarget target : RescheduleTarget::allCases())
        m_due->addItem(RescheduleTargetLook::title(target), int(target.value()));
    m_due->setCurrentIndex(m_due->findData(int(RescheduleTarget::clear)));
    // Follows its entries: "No Date" shows the line's date when there is one.
    m_due->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_row->addWidget(m_due);
    m_row->addStretch(1);
    m_add = new QPushButton(tr("Add"), this);
    m_add->setObjectName(QStringLiteral("quickEntry.add"));
    m_add->setDefault(true);
    m_row->addWidget(m_add);
    m_layout->addLayout(m_row);

    connect(m_title, &QLineEdit::textChanged, this, [this] {
        refreshPreview();
        refreshState();
    });
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        m_projectID = m_project->itemData(index).toLongLong();
        // Picked by hand, even the project the panel had chosen itself: it wins over one typed with "+".
        m_reconciledProjectID = 0;
        refreshPreview();
        refreshState();
    });
    connect(m_due, &QComboBox::activated, this, [this](int index) {
        m_dueDate = RescheduleTarget::Value(m_due->itemData(index).toInt());
        refreshPreview();
    });
    connect(m_add, &QPushButton::clicked, this, &QuickEntryView::submit);
    connect(m_model, &CaptureModel::magicChanged, this, &QuickEntryView::refreshPreview);
    connect(m_model, &QuickEntryModel::tokenChanged, this, &QuickEntryView::resetForPresentation);
    connect(m_model, &CaptureModel::writableProjectsChanged, this, [this] {
        fillProjectPicker();
        refreshPreview();
    });
    connect(m_model, &CaptureModel::labelCatalogChanged, this, &QuickEntryView::refreshPreview);
    connect(m_model, &CaptureModel::isSavingTaskChanged, this, &QuickEntryView::refreshState);

    FormWheel::guard(this);
    fillProjectPicker();
    refreshPreview();
    refreshState();
    applyLengths();
}

QuickEntryView::~QuickEntryView() = default;

QString QuickEntryView::title() const
{
    return m_title->text();
}

bool QuickEntryView::canSubmit() const
{
    return !title().trimmed().isEmpty() && m_projectID != 0 && !m_model->isSavingTask();
}

void QuickEntryView::submit()
{
    if (!canSubmit())
        return;
    const Instant now = m_model->now();
    // Called back only while the view exists; the project stays for the next capture.
    m_model->submit(input(now, Calendar::system()), now, this, [this](bool created) {
        if (!created)
            return;
        m_title->clear();
        m_dueDate = RescheduleTarget::clear;
        m_due->setCurrentIndex(m_due->findData(int(RescheduleTarget::clear)));
        refreshPreview();
        if (m_onFinish)
            m_onFinish();
    });
}

void QuickEntryView::resetForPresentation()
{
    m_projectID =
        QuickAddSubmission::resolvedProjectID(m_projectID, m_model->writableProjectIDs(), m_model->defaultProjectID());
    m_reconciledProjectID = m_projectID;
    refreshPreview();
    refreshState();
    m_title->setFocus(Qt::OtherFocusReason);
    // Again once the panel is on screen and active: a hidden window does not keep the focus it was given.
    QTimer::singleShot(0, m_title, [title = QPointer<QLineEdit>(m_title)] {
        if (title && title->window()->isVisible())
            title->setFocus(Qt::OtherFocusReason);
    });
}

void QuickEntryView::fillProjectPicker()
{
    const QSignalBlocker blocker(m_project);
    m_project->clear();
    for (const ProjectPath& path : m_model->writableProjectPaths())
        m_project->addItem(path.path, QVariant::fromValue(path.id()));
    showProjectChoice();
}

QuickAddInput QuickEntryView::input(Instant now, const Calendar& calendar) const
{
    QuickAddInput input;
    input.line = title();
    input.projectID = m_projectID;
    input.reconciledProjectID = m_reconciledProjectID;
    input.due = QuickAddDueChoice::panel(m_dueDate, now, calendar);
    input.reveal = false;
    input.isMagicEnabled = m_model->isMagicEnabled();
    return input;
}

void QuickEntryView::showProjectChoice()
{
    // The project the task will go to: the line's while the panel's own choice stands.
    const QSignalBlocker blocker(m_project);
    m_project->setCurrentIndex(m_project->findData(QVariant::fromValue(m_outcome.projectID)));
}

void QuickEntryView::refreshPreview()
{
    m_parsed.reset();
    const Instant now = m_model->now();
    const Calendar calendar = Calendar::system();
    m_parsed = m_model->understood(title(), now, calendar);
    m_outcome = QuickAddSubmission::outcome(input(now, calendar), m_parsed ? &*m_parsed : nullptr);
    CapturePreview::show(m_preview, m_parsed, m_outcome, now, calendar);
    // Hidden also takes it out of what assistive technology reads.
    m_preview->setVisible(m_parsed.has_value());
    showProjectChoice();

    // "No Date" leaves the date to the line: the entry then shows the line's date.
    const int clear = m_due->findData(int(RescheduleTarget::clear));
    if (m_outcome.dueFromLine && m_outcome.dueDate) {
        m_due->setItemText(clear, DueDateFormat::shortText(*m_outcome.dueDate, now, calendar, effectiveLocale()));
        m_due->setItemIcon(clear, IconTable::icon(AppIcon::magic));
        m_due->setItemData(clear, tr("From the typed line"), Qt::ToolTipRole);
    } else {
        m_due->setItemText(clear, RescheduleTargetLook::title(RescheduleTarget::clear));
        m_due->setItemIcon(clear, QIcon());
        m_due->setItemData(clear, QVariant(), Qt::ToolTipRole);
    }
    fitDuePicker();
}

void QuickEntryView::fitDuePicker()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    // 140 points hold the picker's own entries; a date taken from the line may use what the row has left, so that
    // it is not cut short (the time's AM or PM with it).
    const QMargins margins = m_layout->contentsMargins();
    const int room = qRound(baseWidth * zoom) - margins.left() - margins.right() -
                     std::min(m_project->sizeHint().width(), m_project->maximumWidth()) - m_add->sizeHint().width() -
                     2 * m_row->spacing();
    m_due->setMaximumWidth(std::max(qRound(140 * zoom), std::min(m_due->sizeHint().width(), room)));
}

void QuickEntryView::refreshState()
{
    m_add->setEnabled(canSubmit());
}

void QuickEntryView::applyLengths()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    const auto points = [zoom](double length) { return qRound(length * zoom); };
    m_layout->setContentsMargins(points(20), points(20), points(20), points(20));
    m_layout->setSpacing(points(12));
    m_row->setSpacing(points(10));
    m_project->setMaximumWidth(points(240));
    setFixedWidth(points(baseWidth));
    fitDuePicker();
    m_previewHolder->setFixedHeight(m_preview->fontMetrics().height());
}

void QuickEntryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hasBeenShown)
        return;
    m_hasBeenShown = true;
    // The first presentation raised the token before this view existed.
    applyLengths();
    resetForPresentation();
}

void QuickEntryView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onFinish)
            m_onFinish();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The default button reacts to Return only inside a dialog.
        submit();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickEntryView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        applyLengths();
}

bool QuickEntryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_preview && event->type() == QEvent::FontChange)
        m_previewHolder->setFixedHeight(m_preview->fontMetrics().height());
    return QWidget::eventFilter(watched, event);
}
