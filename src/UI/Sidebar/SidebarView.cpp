/*
 * Draws the sidebar tree and keeps its highlight, expansion and scroll position in step with the
 * session and the stored settings. Data comes in through signals of the sidebar model: a change
 * runs `refresh`, which hands new rows to the item model, and a rebuild then puts back the header
 * widgets, expansion, highlight and scroll position. The user's input goes out as a session
 * selection, a stored set of collapsed projects, a sheet to present or a menu action. Both
 * directions share `m_applying`, which is set while the code itself moves the selection or
 * expansion, so that the handlers of user input ignore the signals this causes.
 */
#include "UI/Sidebar/SidebarView.h"

#include "Core/EffectiveLocale.h"
#include "Session/AppSession.h"
#include "Session/StoredSetting.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Sidebar/OfflineStatusBar.h"
#include "UI/Sidebar/SidebarItemModel.h"
#include "UI/Sidebar/SidebarModel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Lengths in points before the zoom.
constexpr double headerPadding = 4;
constexpr double indentation = 12;

QString menuText(const QString& text)
{
    // A "&" in a menu text would mark a shortcut.
    QString escaped = text;
    // "R&D" becomes "R&&D", which the menu draws as "R&D".
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The order at the end matters: the headers must exist before `applyMetrics` sets their margins,
// and both the button icons and the margins must be in place before the first `refresh`, because
// `afterRebuild` takes the height of the header rows from the headers' size hints.
SidebarView::SidebarView(const AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_collapsedProjects(new StoredSetting(context.defaults, collapsedProjectsKey, QString(), this))
    , m_model(new SidebarModel(context, this))
    , m_list(new SidebarListView(this))
    , m_itemModel(new SidebarItemModel(this))
    , m_status(new OfflineStatusBar(context, this))
{
    m_list->setObjectName(QStringLiteral("sidebar.list"));
    m_list->setAccessibleName(tr("Sidebar"));
    m_list->setModel(m_itemModel);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->header()->hide();
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The header rows get a height of their own in `afterRebuild`, so the view may not assume one
    // height for all rows.
    m_list->setUniformRowHeights(false);
    m_list->setRootIsDecorated(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    // Made without icon and text because both depend on whether archived projects are shown;
    // `updateHeaderButtons` fills them in.
    m_archiveToggle = makeButton(QStringLiteral("sidebar.showArchived"), QString(), QString());
    m_newProject = makeButton(QStringLiteral("sidebar.newProject"), QStringLiteral("plus"), tr("New Project"));
    m_newTag = makeButton(QStringLiteral("sidebar.newTag"), QStringLiteral("plus"), tr("New Tag"));
    connect(m_archiveToggle, &QToolButton::clicked, this,
            [this] { m_model->setShowsArchivedProjects(!m_model->showsArchivedProjects()); });
    connect(m_newProject, &QToolButton::clicked, this,
            [this] { m_context.session->present(AppPresentation::newProject(std::nullopt)); });
    connect(m_newTag, &QToolButton::clicked, this,
            [this] { m_context.session->present(AppPresentation::plain(AppPresentation::Kind::newLabel)); });
    m_projectsHeader = makeHeader(tr("Projects"), {m_archiveToggle, m_newProject});
    m_tagsHeader = makeHeader(tr("Tags"), {m_newTag});

    // A burst of changes of what the rows read gives one refresh on the next turn of the event loop.
    connect(m_model, &SidebarModel::changed, this, [this] { refresh(false); });
    connect(m_model, &SidebarModel::selectionChanged, this, [this] { showSelection(true); });
    connect(m_model, &SidebarModel::archivedShownChanged, this, &SidebarView::updateHeaderButtons);
    // This also runs for a change that `userExpanded` wrote itself; `restoreExpansion` sets
    // `m_applying`, so the two do not call each other in a loop.
    connect(m_collapsedProjects, &StoredSetting::changed, this, &SidebarView::restoreExpansion);

    // Connected after `setModel`, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::userChose);
    connect(m_list, &QTreeView::expanded, this, [this](const QModelIndex& index) { userExpanded(index, true); });
    connect(m_list, &QTreeView::collapsed, this, [this](const QModelIndex& index) { userExpanded(index, false); });
    connect(m_list, &SidebarListView::menuRequested, this, [this](const QModelIndex& index, const QPoint& at) {
        if (QMenu* menu = makeContextMenu(index)) {
            // `popup` returns at once, so nobody here waits to delete the menu; it has to go by
            // itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });

    updateHeaderButtons();
    applyMetrics();
    refresh(true);
}

// Once this destructor has finished, the override of `hideEvent` is no longer reached, so a load
// still running is cancelled here.
SidebarView::~SidebarView()
{
    stopLoading();
}

QToolButton* SidebarView::makeButton(const QString& objectName, const QString& systemImage, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    if (!systemImage.isEmpty()) {
        button->setIcon(IconTable::icon(SidebarRows::iconForSymbol(systemImage)));
        button->setProperty("systemImage", systemImage);
    }
    if (!text.isEmpty()) {
        button->setAccessibleName(text);
        button->setToolTip(text.toHtmlEscaped());
    }
    return button;
}

// The header has no parent until `afterRebuild` gives it to the list, which is why the colour is
// looked up from this view. The buttons move from the view into the header, while the members keep
// pointing at them. Margins are left to `applyMetrics`, since they follow the zoom.
QWidget* SidebarView::makeHeader(const QString& title, QList<QToolButton*> buttons)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    auto* label = new QLabel(header);
    // Our own fixed text: the markup for its weight is safe.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    label->setAccessibleName(title);
    TextStyles::apply(label, TextStyle::subheadline);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewColors::secondary(this));
    label->setPalette(palette);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    for (QToolButton* button : buttons) {
        button->setParent(header);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return header;
}

void SidebarView::updateHeaderButtons()
{
    const bool shown = m_model->showsArchivedProjects();
    const QString text = SidebarRows::archiveToggleText(shown);
    const QString symbol = SidebarRows::archiveToggleSymbol(shown);
    m_archiveToggle->setIcon(IconTable::icon(SidebarRows::iconForSymbol(symbol)));
    m_archiveToggle->setProperty("systemImage", symbol);
    m_archiveToggle->setAccessibleName(text);
    m_archiveToggle->setToolTip(text.toHtmlEscaped());
}

// Goes by way of the model: the rows change when its `changed` signal runs `refresh(false)`.
void SidebarView::refreshNow()
{
    m_model->flushChange();
}

// Builds the rows from the model's present state, which makes a change still waiting for its turn
// superfluous. `forceRebuild` is for cases where the rows may compare equal but look different,
// such as a new font or number format. Without a rebuild the header widgets, expansion and
// highlight are left as they are.
void SidebarView::refresh(bool forceRebuild)
{
    m_model->cancelChange();
    const QLocale locale = effectiveLocale(this->locale());
    // Read before `setRows`, because a rebuild can move the scroll bar.
    const int scroll = m_list->verticalScrollBar()->value();
    // Rows going and coming move Qt's own selection: none of that is the user's choice.
    const bool applying = std::exchange(m_applying, true);
    const bool rebuilt = m_itemModel->setRows(m_model->rows(locale), locale, forceRebuild);
    // Puts back the earlier value instead of false, so that a call nested in another guarded step
    // does not lift the outer guard.
    m_applying = applying;
    if (rebuilt)
        afterRebuild(scroll);
}

void SidebarView::afterRebuild(int scroll)
{
    // A rebuild keeps the scroll position, the expansion and the highlight.
    for (auto [section, header] : {std::pair{SidebarRow::Section::projects, m_projectsHeader},
                                   std::pair{SidebarRow::Section::tags, m_tagsHeader}}) {
        const QModelIndex index = m_itemModel->headerIndex(section);
        // The view deletes a widget that is replaced at an index, so a header already in place is
        // not set again.
        if (m_list->indexWidget(index) != header)
            m_list->setIndexWidget(index, header);
        // Set on every rebuild, as the header's height may have changed with the font or the
        // margins.
        m_itemModel->setData(index, QSize(0, header->sizeHint().height()), Qt::SizeHintRole);
    }
    for (const QModelIndex& index : m_itemModel->allIndexes()) {
        if (SidebarItemModel::row(index).kind != SidebarRow::Kind::loading)
            continue;
        auto* loading = new QWidget;
        auto* row = new QHBoxLayout(loading);
        row->setContentsMargins(AppScaledSurface::scaled(6, this), 0, 0, 0);
        row->addWidget(new BusyIndicator(0, loading));
        auto* label = new QLabel(SidebarItemModel::row(index).title, loading);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        loading->setAccessibleName(label->text());
        // The list takes ownership of the widget, so no member keeps it.
        m_list->setIndexWidget(index, loading);
    }
    restoreExpansion();
    showSelection(false);
    // The layout must be done before the scroll value is set: a scroll bar clamps to its range, so
    // restoring 300 while the maximum is still 0 would give 0.
    m_list->doItemsLayout();
    m_list->verticalScrollBar()->setValue(scroll);
}

// A project missing from the stored set is opened, so new parents start expanded. With "3,7"
// stored, projects 3 and 7 are closed and 9 is open.
void SidebarView::restoreExpansion()
{
    // Restoring writes nothing: only the user's expanding and collapsing change the stored set.
    const QSet<qint64> collapsed = SidebarRows::decodeCollapsed(m_collapsedProjects->stringValue());
    const bool applying = std::exchange(m_applying, true);
    for (const QModelIndex& index : m_itemModel->allIndexes()) {
        const SidebarRow row = SidebarItemModel::row(index);
        if (row.kind == SidebarRow::Kind::project && m_itemModel->hasChildren(index))
            m_list->setExpanded(index, !collapsed.contains(row.project->id));
    }
    m_applying = applying;
}

// Reads the stored set afresh and changes a single id, so the ids of other projects survive even
// if they have no row now. With "3,7" stored, collapsing 5 writes "3,5,7", and expanding 3 after
// that writes "5,7".
void SidebarView::userExpanded(const QModelIndex& index, bool expanded)
{
    if (m_applying)
        return;
    const SidebarRow row = SidebarItemModel::row(index);
    if (!row.project)
        return;
    QSet<qint64> collapsed = SidebarRows::decodeCollapsed(m_collapsedProjects->stringValue());
    if (expanded)
        collapsed.remove(row.project->id);
    else
        collapsed.insert(row.project->id);
    m_collapsedProjects->setValue(SidebarRows::encodeCollapsed(collapsed));
}

// Makes the highlight match the model's selection; without a selection, or without a row for it,
// the highlight is cleared. `reveal` scrolls to the first match and is false after a rebuild,
// which keeps the scroll position instead.
void SidebarView::showSelection(bool reveal)
{
    const bool applying = std::exchange(m_applying, true);
    QItemSelectionModel* selection = m_list->selectionModel();
    const std::optional<SidebarSelection> current = m_model->selection();
    const QModelIndexList matches = current ? m_itemModel->indexesFor(*current) : QModelIndexList();
    QItemSelection wanted;
    // One destination may have several rows, and all of them are highlighted. The view's single
    // selection mode limits only the user's input, not a selection set directly on the selection
    // model.
    for (const QModelIndex& index : matches)
        wanted.select(index, index);
    if (selection->selection() != wanted) {
        selection->clearSelection();
        selection->select(wanted, QItemSelectionModel::Select);
    }
    // If the current row is already one of the matches it stays, so the keyboard goes on from the
    // row the user picked. `NoUpdate` moves the current index without touching the highlight just
    // set.
    if (!matches.isEmpty() && !matches.contains(m_list->currentIndex()))
        selection->setCurrentIndex(matches.first(), QItemSelectionModel::NoUpdate);
    if (reveal && !matches.isEmpty())
        m_list->scrollTo(matches.first());
    m_applying = applying;
}

void SidebarView::userChose()
{
    if (m_applying)
        return;
    const QModelIndex current = m_list->currentIndex();
    const std::optional<SidebarSelection> chosen = current.isValid() && m_list->selectionModel()->isSelected(current)
                                                       ? SidebarItemModel::row(current).selection
                                                       : std::nullopt;
    if (chosen && chosen != m_model->selection()) {
        // The highlight is not settled here: it follows the session when the model emits
        // `selectionChanged`.
        m_context.session->select(*chosen);
        return;
    }
    // Nothing to write (the same destination, or a press beside the rows): show the session's choice again.
    QTimer::singleShot(0, this, [this] { showSelection(false); });
}

// Returns null for rows without a menu, such as headers and smart lists; the caller must check for
// it.
QMenu* SidebarView::makeContextMenu(const QModelIndex& index)
{
    const SidebarRow row = SidebarItemModel::row(index);
    QList<SidebarMenuEntry> entries;
    if (row.kind == SidebarRow::Kind::project && row.project)
        entries = SidebarMenus::projectMenu(*row.project);
    else if (row.kind == SidebarRow::Kind::label && row.label)
        entries = SidebarMenus::tagMenu();
    else
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebar.menu"));
    for (const SidebarMenuEntry& entry : std::as_const(entries)) {
        if (entry.action == SidebarMenuEntry::Action::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(menuText(entry.title));
        action->setEnabled(entry.enabled);
        action->setData(int(entry.action));
        if (!entry.systemImage.isEmpty()) {
            action->setIcon(IconTable::icon(SidebarRows::iconForSymbol(entry.systemImage)));
            action->setProperty("systemImage", entry.systemImage);
        }
        // The rows may be rebuilt while the menu is open, so the action keeps a copy of the row
        // instead of its index, and a guarded pointer in case the session goes first.
        const QPointer<AppSession> session = m_context.session;
        connect(action, &QAction::triggered, menu, [session, row, kind = entry.action] {
            if (session)
                SidebarMenus::perform(*session, kind, row);
        });
    }
    return menu;
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They start no load here and cancel none in `hideEvent`.
    if (event->spontaneous())
        return;
    // Every showing asks; the session loads only when no list was loaded yet.
    stopLoading();
    m_loading = std::make_unique<CancellationSource>();
    m_context.session->loadTasks(false, m_loading->token());
}

void SidebarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        stopLoading();
}

// Can be called at any time and repeatedly: with no load under way it does nothing. The source is
// cancelled before it is released, so that holders of its token learn of it.
void SidebarView::stopLoading()
{
    if (m_loading)
        m_loading->cancel();
    m_loading.reset();
}

// Works from the unscaled constants each time, so repeated calls do not add up.
void SidebarView::applyMetrics()
{
    m_list->setIndentation(AppScaledSurface::scaled(indentation, this));
    for (QWidget* header : {m_projectsHeader, m_tagsHeader})
        header->layout()->setContentsMargins(AppScaledSurface::scaled(headerPadding, this),
                                             AppScaledSurface::scaled(headerPadding, this), 0, 0);
}

void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // Margins come first, because the forced rebuild measures the headers with them.
        applyMetrics();
        refresh(true);
        break;
    // A count of 1234 may read "1,234" or "1.234" while the row's value stays equal, so the
    // rebuild has to be forced.
    case QEvent::LocaleChange:
        // Badges and spoken counts follow the new number format.
        refresh(true);
        break;
    default:
        break;
    }
}
