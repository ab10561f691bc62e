/*
 * Builds the launcher sheet and keeps three things in step: the typed query, the rows the launcher
 * model answers for it, and the one selected row. Typing and the model's changed signal both lead
 * to rebuildRows, which stores the rows, hands them to the item model and then settles the
 * selection. Keys arrive through an event filter on the search field and pointer moves through the
 * list's signals. The selection is held as a row's kind, not its index, so it survives reordering.
 * The header must exist before the first rebuildRows and applyMinimumSize, which use the search
 * field and the clear button.
 */
#include "UI/Launcher/CommandLauncherView.h"

#include "UI/Common/ContentUnavailableView.h"
#include "UI/Launcher/LauncherModel.h"
#include "UI/Launcher/LauncherRowDelegate.h"
#include "UI/Launcher/LauncherRowItemModel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The search row's rounded, faintly filled background.
class SearchBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ViewColors::tertiary(this);
        // Scales the alpha the colour already has instead of replacing it: 0.6 becomes 0.21.
        fill.setAlphaF(fill.alphaF() * 0.35f);
        QPainterPath path;
        const double radius = AppScaledSurface::scaled(12, this);
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, fill);
    }
};

// A symbol drawn `points` wide at the zoom in force; hidden from assistive technology.
QLabel* symbolLabel(const QString& symbol, double points, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Only the name and size are stored here, as dynamic properties. The label stays blank until
    // applyMinimumSize finds these properties and sets a pixmap at the current zoom.
    label->setProperty("launcherSymbol", symbol);
    label->setProperty("launcherSymbolPoints", points);
    label->setAccessibleName(QString());
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// True when no modifier is held, or the keypad flag alone. Qt sets that flag for keypad keys, and
// on macOS for the arrow keys too, so a test for no modifiers at all would miss them. Shift+Down
// gives false and stays with the field.
bool plainKey(const QKeyEvent* event)
{
    return !(event->modifiers() & ~Qt::KeypadModifier);
}

} // namespace

QString CommandLauncherView::title(CommandLauncherMode mode)
{
    return mode == CommandLauncherMode::quickGoTo ? tr("Quick Go To") : tr("Command Palette");
}

QString CommandLauncherView::prompt(CommandLauncherMode mode)
{
    return mode == CommandLauncherMode::quickGoTo ? tr("Search lists and projects")
                                                  : tr("Search commands and destinations");
}

// Takes ownership of the model, which must not be null: the initialiser list already reads its
// mode. That works because m_launcher is declared before m_mode and so is set first.
CommandLauncherView::CommandLauncherView(std::unique_ptr<LauncherModel> model, QWidget* parent)
    : HostedScreen(parent)
    , m_launcher(std::move(model))
    , m_mode(m_launcher->mode())
{
    setWindowTitle(title(m_mode));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 0);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("launcher.close"));
    // One Return activates a row and nothing else.
    m_close->setAutoDefault(false);
    m_close->setDefault(false);
    m_close->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_close);
    bar->addStretch(1);
    layout->addLayout(bar);

    layout->addWidget(makeHeader());
    layout->addWidget(divider(this));

    m_results = new QStackedWidget(this);
    m_model = new LauncherRowItemModel(this);
    m_list = new QListView(m_results);
    m_list->setObjectName(QStringLiteral("launcher.results"));
    m_list->setModel(m_model);
    // The delegate gets the concrete item model because it reads whole rows and the selected row
    // from it, not item roles.
    m_delegate = new LauncherRowDelegate(m_model, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // The field keeps the focus; the list answers the pointer only.
    m_list->setFocusPolicy(Qt::NoFocus);
    // Qt's own selection stays off. The highlight comes from the row index that setSelected passes
    // to the item model.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, entered would arrive only while a mouse button is held, and hovering would
    // not move the selection.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAccessibleName(tr("Results"));
    m_results->addWidget(m_list);
    m_placeholder = new ContentUnavailableView(AppIcon::search, tr("No Results"), tr("Try another search."), m_results);
    m_placeholder->setObjectName(QStringLiteral("launcher.placeholder"));
    m_results->addWidget(m_placeholder);
    layout->addWidget(m_results, 1);

    layout->addWidget(divider(this));
    layout->addWidget(makeFooter());

    connect(m_close, &QPushButton::clicked, m_launcher.get(), &LauncherModel::dismiss);
    // Hovering selects without scrolling, since a scroll would slide other rows under the pointer.
    // A disabled row leaves the selection where it was.
    connect(m_list, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_rows.size() && m_rows.at(index.row()).isEnabled)
            setSelected(m_rows.at(index.row()).kind, false);
    });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= m_rows.size())
            return;
        // A copy, not a reference into m_rows, so the row stays valid through activate even if
        // rebuildRows replaces the list meanwhile.
        const LauncherRow row = m_rows.at(index.row());
        if (!row.isEnabled)
            return;
        setSelected(row.kind, false);
        activate(row);
    });

    connect(m_launcher.get(), &LauncherModel::changed, this, &CommandLauncherView::rebuildRows);

    // Called by hand because the empty field has sent no textChanged yet. This fills the list and
    // selects the first enabled row.
    rebuildRows();
    applyMinimumSize();
}

// Defined here, where LauncherModel is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CommandLauncherView::~CommandLauncherView() = default;

QWidget* CommandLauncherView::makeHeader()
{
    auto* outer = new QWidget(this);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 16, 16, 16);
    auto* header = new SearchBackground(outer);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 18, header));

    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("launcher.search"));
    m_search->setFrame(false);
    m_search->setAccessibleName(tr("Search"));
    m_search->setPlaceholderText(prompt(m_mode));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The line edit paints its field with the Base colour, so a transparent one lets the rounded
    // background show through.
    QPalette clearBase = m_search->palette();
    clearBase.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clearBase);
    TextStyles::apply(m_search, TextStyle::title3);
    // Lets eventFilter see the field's keys before the line edit handles them.
    m_search->installEventFilter(this);
    row->addWidget(m_search, 1);

    m_clear = new QToolButton(header);
    m_clear->setObjectName(QStringLiteral("launcher.clear"));
    m_clear->setIcon(IconTable::symbolIcon(u"xmark.circle.fill"));
    m_clear->setAutoRaise(true);
    m_clear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clear->setAccessibleName(tr("Clear Search"));
    m_clear->setToolTip(tr("Clear Search"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    // Hidden because the field starts empty; queryChanged shows it once there is text.
    m_clear->hide();
    row->addWidget(m_clear);

    // Uses textChanged, not textEdited, so a query set through setQuery rebuilds the rows as well.
    connect(m_search, &QLineEdit::textChanged, this, &CommandLauncherView::queryChanged);
    connect(m_clear, &QToolButton::clicked, this, [this] { setQuery(QString()); });
    outerLayout->addWidget(header);
    return outer;
}

QWidget* CommandLauncherView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    // Wraps symbol and caption in a widget of their own, so the 4 pixel gap holds the pair
    // together while the footer's 16 separates one hint from the next.
    const auto hintLabel = [footer](const QString& symbol, const QString& text) {
        auto* hint = new QWidget(footer);
        auto* layout = new QHBoxLayout(hint);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(symbolLabel(symbol, 12, hint));
        auto* label = new QLabel(text, hint);
        label->setTextFormat(Qt::PlainText);
        TextStyles::apply(label, TextStyle::caption);
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, ViewColors::secondary(label));
        label->setPalette(secondary);
        layout->addWidget(label);
        return hint;
    };
    row->addWidget(hintLabel(QStringLiteral("arrow.up.arrow.down"), tr("Navigate")));
    row->addWidget(hintLabel(QStringLiteral("return"), tr("Open")));
    row->addStretch(1);
    auto* close = new QLabel(QStringLiteral("esc ") + tr("Close"), footer);
    close->setTextFormat(Qt::PlainText);
    TextStyles::apply(close, TextStyle::caption);
    QPalette secondary = close->palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(close));
    close->setPalette(secondary);
    row->addWidget(close);
    return footer;
}

QString CommandLauncherView::query() const
{
    return m_search->text();
}

// The line edit signals only when the text differs, so setting the same query again does nothing.
// Otherwise queryChanged has already rebuilt the rows when this returns.
void CommandLauncherView::setQuery(const QString& query)
{
    m_search->setText(query);
}

void CommandLauncherView::queryChanged()
{
    m_clear->setVisible(!m_search->text().isEmpty());
    rebuildRows();
}

void CommandLauncherView::rebuildRows()
{
    QList<LauncherRow> rows = m_launcher->rows(m_search->text());
    // Equal, non-empty rows leave the list and selection untouched. An empty answer goes through
    // even when m_rows is empty too, so the very first rebuild can still switch to the
    // placeholder.
    if (rows == m_rows && m_model->rowCount() == m_rows.size() && !m_rows.isEmpty())
        return;
    m_rows = std::move(rows);
    m_model->setRows(m_rows);
    m_results->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_list);
    // Must come after m_rows and the item model hold the new rows, since the selection is looked
    // up in the one and written as an index to the other.
    reconcileSelection();
}

// Keeps the selected kind while an enabled row still has it, else takes the first enabled row,
// else none. A selected task in third place stays selected when a new query ranks it first; if the
// query drops it or its row is now disabled, the first enabled row takes over.
void CommandLauncherView::reconcileSelection()
{
    if (m_selectedID) {
        for (const LauncherRow& row : std::as_const(m_rows)) {
            if (row.kind == *m_selectedID && row.isEnabled) {
                // Set again although the kind is the same, because its index may have moved and
                // the item model is told only an index.
                setSelected(m_selectedID, false);
                return;
            }
        }
    }
    for (const LauncherRow& row : std::as_const(m_rows)) {
        if (row.isEnabled) {
            setSelected(row.kind, false);
            return;
        }
    }
    setSelected(std::nullopt, false);
}

// The single place that writes m_selectedID, which keeps the kind and the painted index in step.
// If two rows had the same kind, the first would be highlighted.
void CommandLauncherView::setSelected(std::optional<LauncherRowKind> kind, bool scrollIntoView)
{
    m_selectedID = std::move(kind);
    // Means no highlight: no row the delegate paints has index -1.
    int selected = -1;
    if (m_selectedID) {
        for (qsizetype index = 0; index < m_rows.size(); ++index) {
            if (m_rows.at(index).kind == *m_selectedID) {
                selected = int(index);
                break;
            }
        }
    }
    m_model->setSelectedRow(selected);
    // Only a move by the arrows scrolls, and by the least that shows the row.
    if (scrollIntoView && selected >= 0)
        m_list->scrollTo(m_model->index(selected), QAbstractItemView::EnsureVisible);
}

void CommandLauncherView::moveSelection(int step)
{
    // Holds the row indexes that can be selected, so disabled rows cost no step: with rows 0, 2
    // and 3 enabled, Down from row 0 lands on row 2.
    QList<qsizetype> enabled;
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).isEnabled)
            enabled.append(index);
    }
    if (enabled.isEmpty()) {
        setSelected(std::nullopt, false);
        return;
    }
    qsizetype position = -1;
    if (m_selectedID) {
        for (qsizetype i = 0; i < enabled.size(); ++i) {
            if (m_rows.at(enabled.at(i)).kind == *m_selectedID) {
                position = i;
                break;
            }
        }
    }
    const qsizetype count = enabled.size();
    // Wraps at both ends. The remainder of a negative number is negative in C++, so count is added
    // before the second remainder: with 5 enabled rows, a step of -1 from position 0 gives -1,
    // then 4, the last row. A step of 1 from position 4 gives 0. With no current position, either
    // arrow goes to the first enabled row.
    const qsizetype next = position < 0 ? 0 : ((position + step) % count + count) % count;
    setSelected(m_rows.at(enabled.at(next)).kind, true);
}

// Looks the selected kind up in the current rows, and does nothing when there is no selection, no
// such row, or the row is disabled.
void CommandLauncherView::activateSelection()
{
    if (!m_selectedID)
        return;
    for (const LauncherRow& row : std::as_const(m_rows)) {
        if (row.kind == *m_selectedID) {
            if (row.isEnabled)
                activate(row);
            return;
        }
    }
}

// Public, so it tests isEnabled itself although the click and Return paths have done so. What
// activation does is left to the model.
void CommandLauncherView::activate(const LauncherRow& row)
{
    if (row.isEnabled)
        m_launcher->activate(row);
}

// Takes one step per press: text in the field is cleared and the sheet stays; an empty field
// closes it. The text is not trimmed, so a query of spaces counts as text.
void CommandLauncherView::handleEscape()
{
    if (!m_search->text().isEmpty()) {
        setQuery(QString());
        return;
    }
    m_launcher->dismiss();
}

bool CommandLauncherView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool handled =
            plainKey(key) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
                              key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape);
        // Letters, editing keys and keys with modifiers go on to the line edit as usual.
        if (!handled)
            return HostedScreen::eventFilter(watched, event);
        // Claimed before any shortcut or the dialog's own Escape and Return can take it.
        event->accept();
        // Qt sends this event ahead of the KeyPress for the same key. Accepting it makes Qt
        // deliver the key as a KeyPress instead of firing a shortcut; acting here too would move
        // the selection twice for one press.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        switch (key->key()) {
        case Qt::Key_Down:
            moveSelection(1);
            break;
        case Qt::Key_Up:
            moveSelection(-1);
            break;
        case Qt::Key_Escape:
            handleEscape();
            break;
        // Return and Enter, the only handled keys left.
        default:
            activateSelection();
            break;
        }
        return true;
    }
    return HostedScreen::eventFilter(watched, event);
}

void CommandLauncherView::showEvent(QShowEvent* event)
{
    HostedScreen::showEvent(event);
    applyMinimumSize();
    // Asked for at once and again on the next event-loop turn. The timer has this view as its
    // context, so it does nothing if the view is gone by then.
    m_search->setFocus(Qt::OtherFocusReason);
    // Once the sheet is on screen, so that the window that shows it does not take the focus back.
    QTimer::singleShot(0, this, [this] { m_search->setFocus(Qt::OtherFocusReason); });
}

void CommandLauncherView::changeEvent(QEvent* event)
{
    HostedScreen::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        applyMinimumSize();
}

// Also redraws the symbols, whose pixmaps have a fixed size and would not follow the zoom by
// themselves. At a zoom of 1.25 the minimum is 700 by 600, and an 18 point symbol is 22.5, rounded
// to 23 pixels.
void CommandLauncherView::applyMinimumSize()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    setSheetMinimumSize(QSize(qCeil(560 * zoom), qCeil(480 * zoom)));
    // Searches the whole tree under the view, so text labels turn up as well. They lack the
    // launcherSymbol property, read as an empty string and are skipped.
    const auto labels = findChildren<QLabel*>();
    for (QLabel* label : labels) {
        const QString symbol = label->property("launcherSymbol").toString();
        if (symbol.isEmpty())
            continue;
        const int side = qRound(label->property("launcherSymbolPoints").toDouble() * zoom);
        label->setPixmap(IconTable::symbolIcon(symbol).pixmap(side, side));
    }
    m_clear->setIconSize(QSize(qRound(16 * zoom), qRound(16 * zoom)));
}
