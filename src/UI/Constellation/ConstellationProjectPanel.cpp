/*
 * Shows one project as a vertical stack: header, six figures, a note or failure row when needed,
 * the matching tasks and the button that enters the project. The constructor builds the fixed
 * widgets once; the header and the matches section are replaced when their data changes, and the
 * figures are rewritten in place. Loading begins when the panel is first shown, and startLoad
 * records the request so that the coroutine can tell, once its reply comes, whether the panel
 * still wants it. A change to the phase or the summary reaches the screen through updateFigures,
 * which has to follow it. User actions leave through the closures in m_actions, any of which may
 * be empty.
 */
#include "UI/Constellation/ConstellationProjectPanel.h"

#include "Model/Calendar.h"
#include "Model/LocalizedNumberFormat.h"
#include "Model/TaskDates.h"
#include "Session/AppSession.h"
#include "UI/Constellation/ConstellationPanelHeader.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Constellation/ConstellationStatCell.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/ViewColors.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ConstellationPanelStyle;

namespace {

const QString ellipsis = QString(QChar(0x2026));
const QString dash = QString(QChar(0x2014));

// What a cell shows while there is no summary to read: "…" during a load, "—" after one has
// failed.
QString pending(ConstellationProjectPanel::LoadPhase phase)
{
    return phase == ConstellationProjectPanel::LoadPhase::loading ? ellipsis : dash;
}

// A scanner match: the title on one line and the due text at the trailing edge, all of it one borderless button.
QPushButton* matchRow(const VikunjaTask& task, Instant now, const Calendar& calendar, QWidget* parent)
{
    // A plain-text QLabel lets mouse presses through to its parent, so a click on the title or the
    // due text counts as a click on the button.
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("constellation.panel.match"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    keepMetrics(row, 6);
    auto* title = new TintedLabel(task.title, TextStyle::caption, Tint::primary, button);
    title->setObjectName(QStringLiteral("constellation.panel.match.title"));
    title->setMaximumLines(1);
    // The title has all the stretch and the due text none, so spare width goes to the title and
    // the due text is pushed to the trailing edge.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    QString name = task.title;
    if (task.dueDate) {
        row->addSpacing(4);
        const QString text = DueDateFormat::shortText(*task.dueDate, now, calendar);
        Tint tint = Tint::secondary;
        switch (DueDateStatus(*task.dueDate, now, calendar)) {
        case DueDateStatus::overdue:
            tint = Tint::red;
            break;
        case DueDateStatus::today:
            tint = Tint::orange;
            break;
        case DueDateStatus::upcoming:
            break;
        }
        auto* due = new TintedLabel(text, TextStyle::caption, tint, button);
        due->setObjectName(QStringLiteral("constellation.panel.match.due"));
        row->addWidget(due, 0);
        name += QStringLiteral(", ") + text;
    }
    // The button has no text of its own, only child labels, so without this a screen reader would
    // have no name for it. A dated task reads as its title, a comma and the due text.
    button->setAccessibleName(name);
    return button;
}

} // namespace

// The order of the steps matters: rebuildHeader needs m_stack, rebuildMatches looks up the
// position of m_enter, and updateFigures writes to the cells, the note and the failure row.
ConstellationProjectPanel::ConstellationProjectPanel(AppSession* session, Project project, int childCount,
                                                     QList<VikunjaTask> matches, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_project(std::move(project))
    , m_childCount(childCount)
    , m_matches(std::move(matches))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("constellation.projectPanel"));
    m_stack = new QVBoxLayout(this);
    keepMetrics(m_stack, 14);

    rebuildHeader();

    // The figures: a grid of three equal columns, the note about completed work, the failure row.
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("constellation.panel.stats"));
    auto* gridLayout = new QGridLayout(grid);
    keepMetrics(gridLayout, 0, 10);
    // Titles, tints and the result of cellValues are matched by index. A new figure has to go in
    // at the same place in all three; with fewer values than cells, updateFigures would read past
    // the end.
    const QList<QString> titles{tr("Sub-projects"), tr("Tasks"), tr("Open"), tr("Done"), tr("Overdue"), tr("Due Soon")};
    const QList<ConstellationStatCell::Tint> tints{
        ConstellationStatCell::Tint::none, ConstellationStatCell::Tint::none, ConstellationStatCell::Tint::none,
        ConstellationStatCell::Tint::none, ConstellationStatCell::Tint::red,  ConstellationStatCell::Tint::orange};
    for (int i = 0; i < titles.size(); ++i) {
        auto* cell = new ConstellationStatCell(titles[i], QString(), tints[i], grid);
        m_cells.append(cell);
        // Fills the grid row by row: index 4, "Overdue", lands in row 4 / 3 = 1 and column 4 % 3 =
        // 1.
        gridLayout->addWidget(cell, i / 3, i % 3, Qt::AlignLeft | Qt::AlignTop);
    }
    for (int column = 0; column < 3; ++column)
        gridLayout->setColumnStretch(column, 1);
    m_stack->addWidget(grid);

    m_note = new TintedLabel(tr("This server doesn’t report completed work, so totals cover open tasks only."),
                             TextStyle::caption2, Tint::secondary, this);
    m_note->setObjectName(QStringLiteral("constellation.panel.note"));
    // This label has no line limit, and so no wrapping from that side; it is switched on here so
    // that the sentence does not claim its whole width on one line.
    m_note->setWordWrap(true);
    m_stack->addWidget(m_note);

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("constellation.panel.failure"));
    auto* failureRow = new QHBoxLayout(m_failure);
    keepMetrics(failureRow, 8);
    auto* failureText =
        new TintedLabel(tr("Project statistics could not be loaded."), TextStyle::caption, Tint::secondary, m_failure);
    failureRow->addWidget(failureText, 0);
    auto* retryButton = new QPushButton(tr("Retry"), m_failure);
    retryButton->setObjectName(QStringLiteral("constellation.panel.retry"));
    retryButton->setFlat(true);
    TextStyles::apply(retryButton, TextStyle::caption);
    retryButton->setForegroundRole(QPalette::Highlight);
    QPalette accent = retryButton->palette();
    accent.setColor(QPalette::ButtonText, ViewColors::accent(this));
    retryButton->setPalette(accent);
    connect(retryButton, &QPushButton::clicked, this, &ConstellationProjectPanel::retry);
    failureRow->addWidget(retryButton, 0);
    failureRow->addStretch(1);
    m_stack->addWidget(m_failure);

    m_enter = new QPushButton(IconTable::symbolIcon(u"sparkles"), tr("Enter Star System"), this);
    m_enter->setObjectName(QStringLiteral("constellation.panel.enterSystem"));
    m_enter->setDefault(true);
    QPalette prominent = m_enter->palette();
    prominent.setColor(QPalette::Button, ViewColors::accent(this));
    prominent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_enter->setPalette(prominent);
    connect(m_enter, &QPushButton::clicked, this, [this] {
        if (m_actions.onEnterSystem)
            m_actions.onEnterSystem();
    });
    // The alignment keeps the button at its own width instead of stretching it across the panel.
    m_stack->addWidget(m_enter, 0, Qt::AlignLeft);

    rebuildMatches();
    // No load has begun yet and the phase starts as loading, so five cells show "…" while the
    // sub-project count, which the caller handed in, is already there.
    updateFigures();
}

// The header gets its texts when it is made, so a change of title, identifier or colour means a
// new header in the same place. The first call comes from the constructor, when there is none to
// replace.
void ConstellationProjectPanel::rebuildHeader()
{
    auto* header = new ConstellationPanelHeader(
        m_project.title, m_project.identifier.isEmpty() ? std::nullopt : std::optional(m_project.identifier),
        m_project.hexColor,
        [this] {
            if (m_actions.onClose)
                m_actions.onClose();
        },
        this);
    if (m_header) {
        // The layout hands back the old header's item, which is ours to delete.
        delete m_stack->replaceWidget(m_header, header);
        retire(m_header);
    } else {
        m_stack->insertWidget(0, header);
    }
    m_header = header;
}

void ConstellationProjectPanel::setProject(Project project, int childCount, QList<VikunjaTask> matches)
{
    // Both comparisons must come before m_project is overwritten. Only the id makes it another
    // project: a renamed one gets a new header but keeps the figures it has loaded.
    const bool another = project.id != m_project.id;
    const bool headerChanged = another || project.title != m_project.title ||
                               project.identifier != m_project.identifier || project.hexColor != m_project.hexColor;
    m_project = std::move(project);
    m_childCount = childCount;
    if (headerChanged)
        rebuildHeader();
    setMatches(std::move(matches));
    // A panel that was never shown does not load here; showEvent does that later, for whichever
    // project is then current. For the same project the summary stays and just the sub-project
    // count may differ.
    if (another && m_started)
        startLoad();
    else
        updateFigures();
}

void ConstellationProjectPanel::setMatches(QList<VikunjaTask> matches)
{
    // An unchanged list keeps its row widgets. An empty list has no section, so it goes on to
    // rebuildMatches, which then has nothing to build.
    if (matches == m_matches && m_matchesSection)
        return;
    m_matches = std::move(matches);
    rebuildMatches();
}

void ConstellationProjectPanel::retry()
{
    // The new number sets this request apart from one still running for the same project: after
    // {7, 0} comes {7, 1}, and a late reply to {7, 0} no longer matches in load.
    ++m_loadAttempt;
    startLoad();
}

void ConstellationProjectPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding the panel and showing it again keeps what it has, a failure included; from then on a
    // load comes from Retry or another project.
    if (!m_started)
        startLoad();
}

// The request has to be in place before load runs, because load compares against it. Dropping the
// old summary first turns its figures into "…" and hides the note and the failure row.
void ConstellationProjectPanel::startLoad()
{
    m_started = true;
    m_request = SummaryRequest{m_project.id, m_loadAttempt};
    m_phase = LoadPhase::loading;
    m_summary.reset();
    updateFigures();
    load(this, m_request);
}

// Static, with its arguments by value, because the panel may be deleted while the reply is
// awaited: the coroutine keeps its own copies, and the QPointer turns null where `this` would
// dangle.
QCoro::Task<void> ConstellationProjectPanel::load(QPointer<ConstellationProjectPanel> panel, SummaryRequest request)
{
    // Without a session nothing is awaited: the reply stays empty and the panel goes straight to
    // the failed phase.
    const QPointer<AppSession> session = panel ? panel->m_session : nullptr;
    std::optional<ConstellationSummary> reply;
    if (session)
        reply = co_await session->constellationSummary(request.projectID);
    // The session's call cannot be cancelled: a reply for another project or an older attempt is dropped here.
    if (!panel || panel->m_request != request)
        co_return;
    // An empty reply is the one sign of failure, so a summary is present exactly when the phase is
    // ready.
    panel->m_summary = reply;
    panel->m_phase = reply ? LoadPhase::ready : LoadPhase::failed;
    panel->updateFigures();
}

// Works from its arguments alone, without touching a widget. With 3 sub-projects and a summary of
// 10 tasks, 4 open, 1 overdue and 2 due soon that does not count done work, the cells read 3, —,
// 4, —, 1, 2. While loading they read 3 and five times "…".
QList<QString> ConstellationProjectPanel::cellValues(int childCount, const std::optional<ConstellationSummary>& summary,
                                                     LoadPhase phase)
{
    const auto number = [](qint64 value) { return QString::number(value); };
    const auto field = [&](qint64 ConstellationSummary::*member) {
        return summary ? number((*summary).*member) : pending(phase);
    };
    // Without completed work the total and the ratio would mislead: a dash.
    const auto ledger = [&](const std::function<QString(const ConstellationSummary&)>& text) {
        if (!summary)
            return pending(phase);
        return summary->countsDoneWork ? text(*summary) : dash;
    };
    return {QString::number(childCount),
            ledger([&](const ConstellationSummary& s) { return number(s.total); }),
            field(&ConstellationSummary::active),
            ledger([](const ConstellationSummary& s) { return LocalizedNumberFormat::percent(s.doneRatio); }),
            field(&ConstellationSummary::overdue),
            field(&ConstellationSummary::dueSoon)};
}

void ConstellationProjectPanel::updateFigures()
{
    const QList<QString> values = cellValues(m_childCount, m_summary, m_phase);
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setValue(values[i]);
    // The note needs a summary and a failed load has none, so the note and the failure row are
    // never shown together.
    m_note->setVisible(m_summary && !m_summary->countsDoneWork);
    m_failure->setVisible(m_phase == LoadPhase::failed);
}

void ConstellationProjectPanel::rebuildMatches()
{
    retire(m_matchesSection);
    // Cleared before the early return, so that an empty list does not leave a pointer to the
    // section just retired.
    m_matchesSection = nullptr;
    if (m_matches.isEmpty())
        return;
    m_matchesSection = new QWidget(this);
    m_matchesSection->setObjectName(QStringLiteral("constellation.panel.matches"));
    auto* list = new QVBoxLayout(m_matchesSection);
    keepMetrics(list, 6);
    auto* heading = new TintedLabel(tr("Scanner Matches"), TextStyle::caption, Tint::secondary, m_matchesSection);
    TextStyles::apply(heading, TextStyle::caption, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("constellation.panel.matches.heading"));
    list->addWidget(heading);
    // Read once for all the rows, so that two of them cannot fall on different sides of midnight.
    // The session's clock goes first; the system's serves when there is no session.
    const Instant now = m_session ? m_session->now() : Instant::fromDateTime(QDateTime::currentDateTimeUtc());
    const Calendar calendar = Calendar::system();
    // With 8 matches the first 5 get a row and the label below says "+3 more"; with exactly 5
    // there is no such label. std::min needs its type spelled out because the limit is an int and
    // the size a qsizetype.
    for (int i = 0; i < std::min<qsizetype>(shownMatchLimit, m_matches.size()); ++i) {
        // The closure keeps the id, not the index or a reference, as m_matches may have been
        // replaced by the time of the click.
        const qint64 id = m_matches[i].id;
        QPushButton* row = matchRow(m_matches[i], now, calendar, m_matchesSection);
        connect(row, &QPushButton::clicked, this, [this, id] {
            if (m_actions.onOpenTask)
                m_actions.onOpenTask(id);
        });
        list->addWidget(row);
    }
    if (m_matches.size() > shownMatchLimit) {
        auto* more = new TintedLabel(tr("+%1 more").arg(m_matches.size() - shownMatchLimit), TextStyle::caption2,
                                     Tint::secondary, m_matchesSection);
        more->setObjectName(QStringLiteral("constellation.panel.matches.more"));
        list->addWidget(more);
    }
    // Between the figures and the button.
    m_stack->insertWidget(m_stack->indexOf(m_enter), m_matchesSection);
}
