/*
 * Fills the side card for one selected task: a header, rows of facts, a strip of labels and the
 * action buttons. The constructor calls `rebuild`, which replaces the whole content and records
 * what it drew in `m_shownFacts`, `m_actionBlock` and `m_toggle`. `setValues` compares later
 * values with what is shown; when nothing visible but the done flag differs, the widgets stay and
 * the toggle is dressed anew, otherwise it rebuilds too. Clicks go out through the closures in
 * `m_actions`, and session signals come in through `updateActions`, which shows, hides or disables
 * the action block.
 */
#include "UI/Constellation/ConstellationTaskPanel.h"

#include "Model/Calendar.h"
#include "Model/LocalizedNumberFormat.h"
#include "Model/TaskDates.h"
#include "Session/AppSession.h"
#include "UI/Common/LabelChip.h"
#include "UI/Constellation/ConstellationPanelHeader.h"
#include "UI/Constellation/ConstellationPanelRow.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Style/IconTable.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ConstellationPanelStyle;

namespace {

// `secondary` leaves the switch instead of returning, so a value outside the enum also ends up
// with the quiet tint. There is no default case, which lets the compiler warn when a new tint is
// added.
Tint labelTint(ConstellationTaskPanel::Fact::Tint tint)
{
    switch (tint) {
    case ConstellationTaskPanel::Fact::Tint::red:
        return Tint::red;
    case ConstellationTaskPanel::Fact::Tint::orange:
        return Tint::orange;
    case ConstellationTaskPanel::Fact::Tint::secondary:
        break;
    }
    return Tint::secondary;
}

// The symbol a control shows, kept by name so that it can be read back.
constexpr char symbolProperty[] = "kovraSymbol";

} // namespace

// The session may be null: the panel then still shows the task, but `canModify` and `isMutating`
// both answer false, so the action block stays hidden. The connections end with the panel, as it
// is their receiver.
ConstellationTaskPanel::ConstellationTaskPanel(AppSession* session, Values values, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_values(std::move(values))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("constellation.taskPanel"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_session) {
        // What `canModifyConstellationTask` and the in-flight set read.
        for (const auto signal : {&AppSession::mutatingTaskIDsChanged, &AppSession::writableProjectIDsChanged,
                                  &AppSession::phaseChanged, &AppSession::isConnectingServerChanged})
            connect(m_session, signal, this, &ConstellationTaskPanel::updateActions);
    }
    rebuild();
}

// Compares before it stores: `m_values` must still hold the shown task when `showsAlike` runs. The
// new values are kept even when nothing visible changed, because the view's closures read the task
// back through `values()` and would otherwise send an outdated one.
void ConstellationTaskPanel::setValues(Values values)
{
    // Done or not changes only the toggle's look.
    Values asShown = values;
    // `showsAlike` compares `done` too, so the old flag is copied in first. A task going from open
    // to done with all else equal then counts as alike, and the panel keeps its widgets and their
    // keyboard focus.
    asShown.task.done = m_values.task.done;
    // Facts are compared with those last drawn, not with facts worked out again from the old task:
    // a due date can pass from today to overdue while the task itself stays the same.
    const bool alike = showsAlike(asShown, m_values) && factsNow(values.task) == m_shownFacts;
    m_values = std::move(values);
    if (!alike || !m_toggle) {
        rebuild();
        return;
    }
    dressToggle(m_toggle);
    updateActions();
}

// Has to cover what `rebuild` draws outside the fact rows; a field left out would stay stale on
// screen. Priority is compared although it can be a fact, since a step between two levels below
// high gives no fact but moves the check mark in the priority menu.
bool ConstellationTaskPanel::showsAlike(const Values& a, const Values& b)
{
    const VikunjaTask& x = a.task;
    const VikunjaTask& y = b.task;
    return x.id == y.id && x.title == y.title && x.identifier == y.identifier && x.hexColor == y.hexColor &&
           x.done == y.done && x.priority == y.priority && x.labels == y.labels && a.projectTitle == b.projectTitle &&
           a.buckets == b.buckets && a.acceptsBucketMoves == b.acceptsBucketMoves &&
           a.currentBucketID == b.currentBucketID;
}

// Used by both `setValues` and `rebuild`, so that the comparison and the drawn rows rest on the
// same clock. Without a session the system's UTC time is used.
QList<ConstellationTaskPanel::Fact> ConstellationTaskPanel::factsNow(const VikunjaTask& task) const
{
    return facts(task, m_session ? m_session->now() : Instant::fromDateTime(QDateTime::currentDateTimeUtc()),
                 Calendar::system());
}

bool ConstellationTaskPanel::canModify() const
{
    return m_session && m_session->canModifyConstellationTask(m_values.task);
}

bool ConstellationTaskPanel::isMutating() const
{
    return m_session && m_session->mutatingTaskIDs().contains(m_values.task.id);
}

// Depends on `now` and `calendar` as well as the task, so a second call may differ for an
// unchanged task. A fact that does not apply adds no line, and an empty list is a valid result.
QList<ConstellationTaskPanel::Fact> ConstellationTaskPanel::facts(const VikunjaTask& task, Instant now,
                                                                  const Calendar& calendar, const QLocale& locale)
{
    QList<Fact> facts;
    if (task.dueDate) {
        Fact due{tr("Due"), DueDateFormat::shortText(*task.dueDate, now, calendar, locale)};
        switch (DueDateStatus(*task.dueDate, now, calendar)) {
        case DueDateStatus::overdue:
            due.tint = Fact::Tint::red;
            break;
        case DueDateStatus::today:
            due.tint = Fact::Tint::orange;
            break;
        case DueDateStatus::upcoming:
            break;
        }
        facts.append(due);
    }
    // The fact goes by the clamped level, while the priority menu in `rebuild` compares the raw
    // number. A level below high adds no line, high is orange and those above it are red.
    const TaskPriority priority = TaskPriority::clamping(task.priority);
    if (priority >= TaskPriority::high)
        facts.append(Fact{tr("Priority"), priority.title(),
                          priority == TaskPriority::high ? Fact::Tint::orange : Fact::Tint::red});
    if (task.percentDone > 0)
        facts.append(Fact{tr("Progress"), LocalizedNumberFormat::percent(task.percentDone, locale)});
    if (!task.assignees.isEmpty()) {
        QStringList names;
        for (const VikunjaUser& user : task.assignees)
            names.append(user.name.isEmpty() ? user.username : user.name);
        facts.append(Fact{tr("Assignees"), names.join(QStringLiteral(", ")), Fact::Tint::secondary, 2});
    }
    const QList<VikunjaTask> blockers = task.relatedTasks.value(QStringLiteral("blocked"));
    if (!blockers.isEmpty()) {
        QStringList titles;
        for (const VikunjaTask& blocker : blockers)
            titles.append(blocker.title);
        facts.append(Fact{tr("Blocked By"), titles.join(QStringLiteral(", ")), Fact::Tint::secondary, 2});
    }
    return facts;
}

QToolButton* ConstellationTaskPanel::actionButton(const QString& objectName, const QString& title,
                                                  const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    dress(button, title, symbol);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TextStyles::apply(button, TextStyle::caption);
    return button;
}

void ConstellationTaskPanel::dress(QToolButton* button, const QString& title, const QString& symbol)
{
    button->setText(menuText(title));
    button->setAccessibleName(title);
    button->setIcon(IconTable::symbolIcon(symbol));
    button->setProperty(symbolProperty, symbol);
}

void ConstellationTaskPanel::dressToggle(QToolButton* button) const
{
    if (m_values.task.done)
        dress(button, tr("Reopen"), QStringLiteral("arrow.uturn.backward"));
    else
        dress(button, tr("Complete"), QStringLiteral("checkmark.circle"));
}

// Gives up the old content and builds a new one from `m_values`. It ends with `updateActions`,
// because a new action block starts out shown and enabled whatever the session says.
void ConstellationTaskPanel::rebuild()
{
    retire(m_content);
    m_actionBlock = nullptr;
    m_content = new QWidget(this);
    m_stack->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    keepMetrics(stack, 14);
    const VikunjaTask& task = m_values.task;

    stack->addWidget(new ConstellationPanelHeader(
        task.title, task.identifier.isEmpty() ? m_values.projectTitle : task.identifier.toString(), task.hexColor,
        [this] {
            // A closure that was not handed in is skipped; calling an empty std::function would
            // throw. The buttons below check theirs the same way.
            if (m_actions.onClose)
                m_actions.onClose();
        },
        m_content));

    // Kept for the next `setValues`. The rows below are made from this very list, so record and
    // screen agree.
    m_shownFacts = factsNow(task);
    const QList<Fact>& shownFacts = m_shownFacts;
    if (!shownFacts.isEmpty()) {
        auto* details = new QWidget(m_content);
        details->setObjectName(QStringLiteral("constellation.panel.facts"));
        auto* rows = new QVBoxLayout(details);
        keepMetrics(rows, 6);
        for (const Fact& fact : shownFacts) {
            auto* value = new TintedLabel(fact.value, TextStyle::caption, labelTint(fact.tint));
            value->setObjectName(QStringLiteral("constellation.panel.fact.value"));
            value->setAlignment(Qt::AlignRight | Qt::AlignTop);
            if (fact.maximumLines > 0)
                value->setMaximumLines(fact.maximumLines);
            value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            rows->addWidget(new ConstellationPanelRow(fact.title, value, details));
        }
        stack->addWidget(details);
    }

    if (!task.labels.isEmpty()) {
        auto* strip = new QScrollArea(m_content);
        strip->setObjectName(QStringLiteral("constellation.panel.labels"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(true);
        strip->viewport()->setAutoFillBackground(false);
        auto* chips = new QWidget;
        auto* row = new QHBoxLayout(chips);
        keepMetrics(row, 5);
        for (const VikunjaLabel& label : task.labels)
            row->addWidget(new LabelChip(label.title, label.hexColor, chips), 0, Qt::AlignVCenter);
        row->addStretch(1);
        strip->setWidget(chips);
        // The scroll area fills its widget's background: the chips sit on the card.
        chips->setAutoFillBackground(false);
        // Measured once the chips are in the row, since the hint follows the tallest one.
        strip->setFixedHeight(chips->sizeHint().height());
        stack->addWidget(strip);
    }

    // The actions that change the task share one widget, so that `updateActions` can hide or
    // disable them in one go. Open Task is added to the content instead and stays usable for a
    // task that may not be changed.
    m_actionBlock = new QWidget(m_content);
    m_actionBlock->setObjectName(QStringLiteral("constellation.panel.actions"));
    auto* lines = new QVBoxLayout(m_actionBlock);
    keepMetrics(lines, 8);
    auto* first = new QHBoxLayout;
    lines->addLayout(first);
    keepMetrics(first, 8);
    QToolButton* toggle =
        actionButton(QStringLiteral("constellation.panel.toggleDone"), QString(), QString(), m_actionBlock);
    dressToggle(toggle);
    m_toggle = toggle;
    connect(toggle, &QToolButton::clicked, this, [this] {
        if (m_actions.onToggleDone)
            m_actions.onToggleDone();
    });
    first->addWidget(toggle);
    QToolButton* postpone = actionButton(QStringLiteral("constellation.panel.postpone"), tr("Postpone a Day"),
                                         QStringLiteral("calendar.badge.clock"), m_actionBlock);
    connect(postpone, &QToolButton::clicked, this, [this] {
        if (m_actions.onPostponeOneDay)
            m_actions.onPostponeOneDay();
    });
    first->addWidget(postpone);
    first->addStretch(1);

    auto* second = new QHBoxLayout;
    lines->addLayout(second);
    keepMetrics(second, 8);
    QToolButton* priority = actionButton(QStringLiteral("constellation.panel.priority"), tr("Priority"),
                                         QStringLiteral("exclamationmark"), m_actionBlock);
    auto* priorityMenu = new QMenu(priority);
    priorityMenu->setObjectName(QStringLiteral("constellation.panel.priority.menu"));
    for (const TaskPriority level : TaskPriority::allCases()) {
        QAction* item = priorityMenu->addAction(menuText(level.title()));
        // Compared as stored: a priority beyond the scale marks no item.
        item->setCheckable(true);
        item->setChecked(level.rawValue() == task.priority);
        connect(item, &QAction::triggered, this, [this, level] {
            if (m_actions.onSetPriority)
                m_actions.onSetPriority(level);
        });
    }
    priority->setMenu(priorityMenu);
    priority->setPopupMode(QToolButton::InstantPopup);
    second->addWidget(priority);
    // No button is made without orbits to choose from, since its menu would be empty. A task with
    // no current bucket marks no item.
    if (m_values.acceptsBucketMoves && !m_values.buckets.isEmpty()) {
        QToolButton* orbit = actionButton(QStringLiteral("constellation.panel.orbit"), tr("Orbit"),
                                          QStringLiteral("circle.dashed"), m_actionBlock);
        auto* orbitMenu = new QMenu(orbit);
        orbitMenu->setObjectName(QStringLiteral("constellation.panel.orbit.menu"));
        for (const Bucket& bucket : m_values.buckets) {
            // Bucket titles come from the server: shown as typed.
            QAction* item = orbitMenu->addAction(menuText(bucket.title));
            item->setCheckable(true);
            item->setChecked(m_values.currentBucketID == bucket.id);
            connect(item, &QAction::triggered, this, [this, bucket] {
                if (m_actions.onMove)
                    m_actions.onMove(bucket);
            });
        }
        orbit->setMenu(orbitMenu);
        orbit->setPopupMode(QToolButton::InstantPopup);
        second->addWidget(orbit);
    }
    second->addStretch(1);
    stack->addWidget(m_actionBlock);

    QToolButton* open = actionButton(QStringLiteral("constellation.panel.openTask"), tr("Open Task"),
                                     QStringLiteral("arrow.up.forward.square"), m_content);
    connect(open, &QToolButton::clicked, this, [this] {
        if (m_actions.onOpen)
            m_actions.onOpen();
    });
    stack->addWidget(open, 0, Qt::AlignLeft);
    updateActions();
}

// There are three outcomes: a task that may be changed shows the block enabled; one that may not,
// but has a change in flight, shows it disabled; otherwise the block is hidden. Staying visible
// during a change keeps the card from shrinking and growing back.
void ConstellationTaskPanel::updateActions()
{
    if (!m_actionBlock)
        return;
    const bool modifiable = canModify();
    m_actionBlock->setVisible(modifiable || isMutating());
    m_actionBlock->setEnabled(modifiable);
}
