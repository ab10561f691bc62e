/*
 * Lets the user edit the priority, progress and colour of a task draft. The priority and slider
 * handlers write through the holder's update, and draftChanged leads back to refresh, which copies
 * the draft into the widgets. With no holder the controls are still built, but refresh returns
 * early and the handlers do nothing.
 */
#include "UI/TaskEditor/TaskProgressSection.h"

#include "Core/EffectiveLocale.h"
#include "Model/LocalizedNumberFormat.h"
#include "Model/TaskPriority.h"
#include "Session/TaskDraftHolder.h"
#include "UI/TaskEditor/TaskColorEditor.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

TaskProgressSection::TaskProgressSection(TaskDraftHolder* holder, QWidget* parent)
    : SettingsSection(tr("Progress and Appearance"), parent)
    , m_holder(holder)
{
    m_priority = TaskEditorControls::picker(this, QStringLiteral("priority"), tr("Priority"));
    TaskEditorControls::fill(m_priority, TaskPriority::allCases(),
                             [](TaskPriority priority) { return priority.title(); });
    addRow(tr("Priority"), m_priority);

    auto* slider = new QWidget(this);
    auto* sliderLayout = new QHBoxLayout(slider);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    auto* minimum = plainTextLabel(QStringLiteral("0%"), slider);
    sliderLayout->addWidget(minimum);
    m_progress = new QSlider(Qt::Horizontal, slider);
    TaskEditorControls::name(m_progress, QStringLiteral("progress"), tr("Progress"));
    m_progress->setRange(0, 10);
    m_progress->setPageStep(1);
    m_progress->setTickPosition(QSlider::TicksBelow);
    sliderLayout->addWidget(m_progress, 1);
    auto* maximum = plainTextLabel(QStringLiteral("100%"), slider);
    sliderLayout->addWidget(maximum);
    addControl(slider);

    m_percent = addTextRow(tr("Progress"));
    m_percent->setObjectName(QStringLiteral("taskEditor.progressValue"));

    m_color = new TaskColorEditor(holder, this);
    addControl(m_color);

    connect(m_priority, &QComboBox::activated, this, [this](int index) {
        // The draft takes the number stored with the entry, not the entry's position in the list.
        const qint64 priority = m_priority->itemData(index).toLongLong();
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.priority = priority; });
    });
    // Refreshes set the slider with its signals blocked: a change here is the user's move.
    connect(m_progress, &QSlider::valueChanged, this, [this](int tenths) {
        // Slider positions 0 to 10 become a fraction from 0 to 1, so position 3 stores 0.3.
        if (m_holder)
            m_holder->update([&](TaskDraft& draft) { draft.percentDone = tenths / 10.0; });
    });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskProgressSection::refresh);
    // Connecting to draftChanged fills nothing by itself, so the present draft is shown once here.
    refresh();
}

QString TaskProgressSection::percentText() const
{
    return m_percent->text();
}

void TaskProgressSection::changeEvent(QEvent* event)
{
    // A new locale changes how the percentage is written although the draft stays the same, so the
    // text has to be formatted again.
    if (event->type() == QEvent::LocaleChange)
        refresh();
    SettingsSection::changeEvent(event);
}

void TaskProgressSection::refresh()
{
    if (!m_holder)
        return;
    const TaskDraft& draft = m_holder->draft();
    TaskEditorControls::select(m_priority, draft.priority);
    // The slider holds whole tenths; a stored 0.25 stays as it is until the slider is moved.
    const int tenths = int(std::lround(draft.percentDone * 10));
    // A stored 0.25 gives lround(2.5), so the slider stands at 3 while the label formats the exact
    // 0.25. During a drag the handle is left alone, so a refresh can't pull it away from the
    // pointer.
    if (m_progress->value() != tenths && !m_progress->isSliderDown()) {
        // Without the blocker, valueChanged would write the rounded position back and turn a
        // stored 0.25 into 0.3.
        const QSignalBlocker blocker(m_progress);
        m_progress->setValue(tenths);
    }
    m_percent->setText(LocalizedNumberFormat::percent(draft.percentDone, effectiveLocale(locale())));
}
