/*
 * Shows a sideways-scrolling row of capsule chips: one for each fixed scanner mode, one that opens
 * a menu of labels and one that ends the scan. The chosen mode is not stored here: it is read
 * through m_mode.get and changed through m_mode.set, either of which may be empty. A click sets
 * the mode and then calls refresh, which reads it back and brings checks, badges, visibility and
 * height in line with it. A mode changed from elsewhere therefore reaches the chips at the next
 * refresh. Fixed chips are paired with ScannerMode::fixed() by index, so that list has to keep its
 * order and length.
 */
#include "UI/Constellation/ConstellationScannerBar.h"

#include "Core/EnglishPlural.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// In points, before the zoom.
constexpr double chipPaddingX = 10;
constexpr double chipPaddingY = 6;
constexpr double chipSpacing = 5;
constexpr double badgePaddingX = 5;
constexpr double badgePaddingY = 1;

// One capsule chip: symbol, title and, while it has one, the count badge. Checked when its mode is the bound one;
// a press never checks it by itself, the bound mode does.
class ScannerChip : public QAbstractButton
{
public:
    ScannerChip(const QString& title, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setCheckable(true);
        // Tab reaches the chip but a mouse click does not focus it, so the focus ring painted
        // below does not appear after a click.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setTitle(title);
        // The layout gives the chip exactly its size hint, which is why a change of title, badge
        // or font has to call updateGeometry.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setTitle(const QString& title)
    {
        // Label titles come from the server: drawn as text, and never a mnemonic.
        m_title = title;
        // This text is not what gets painted; paintEvent draws m_title. QAbstractButton would take
        // a single "&" as a shortcut, so "R&D" is handed over as "R&&D".
        setText(ConstellationPanelStyle::menuText(title));
        setAccessibleName(title);
        updateGeometry();
        update();
    }
    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    void setBadge(std::optional<QString> badge)
    {
        if (badge == m_badge)
            return;
        m_badge = std::move(badge);
        // Kept readable: the badge is only drawn.
        setProperty("kovraBadge", m_badge ? QVariant(*m_badge) : QVariant());
        updateGeometry();
        update();
    }
    std::optional<QString> badge() const { return m_badge; }

    // Adds up the same pieces that paintEvent lays out, and the two must stay in step or the title
    // or badge gets cut. At zoom 1, with a symbol of 12 and a title of 60, the width is 10 * 2 +
    // 12 + 5 + 60 = 97. A badge text of 8 adds 5 + 8 + 5 * 2 = 23, which makes 120.
    QSize sizeHint() const override
    {
        const Fonts f = fonts();
        const double zoom = AppScaledSurface::zoomFactor(this);
        const QFontMetrics title(f.title), small(f.small);
        int width = px(chipPaddingX, zoom) * 2 + iconSide() + px(chipSpacing, zoom) + title.horizontalAdvance(m_title);
        int height = std::max(title.height(), iconSide());
        if (m_badge) {
            width += px(chipSpacing, zoom) + small.horizontalAdvance(*m_badge) + px(badgePaddingX, zoom) * 2;
            height = std::max(height, small.height() + px(badgePaddingY, zoom) * 2);
        }
        return {width, height + px(chipPaddingY, zoom) * 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QAbstractButton would flip the check on each click. Left empty, a click just emits clicked
    // and refresh decides; otherwise opening the label menu would already mark its chip as active.
    void nextCheckState() override {}

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            updateGeometry();
        QAbstractButton::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double zoom = AppScaledSurface::zoomFactor(this);
        const bool active = isChecked();
        const QColor accent = ViewColors::accent(this);
        const QColor foreground = active ? accent : ViewColors::secondary(this);
        // A pen is centred on its path, so without this inset of half a pixel the outer half of
        // the border, 1 wide at zoom 1, would fall outside the widget.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = capsule.height() / 2;
        QColor fill = active ? accent : ViewColors::primary(this);
        // The quaternary fill at half opacity when inactive.
        fill.setAlphaF(active ? 0.22f : 0.09f);
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        painter.fillPath(path, fill);
        if (active) {
            QColor border = accent;
            border.setAlphaF(0.5f);
            QPen pen(border);
            pen.setWidthF(1.0 * zoom);
            painter.strokePath(path, pen);
        }
        // Painted after the active border and wider than it, so that focus still shows on an
        // active chip.
        if (hasFocus()) {
            QPen focus(accent);
            focus.setWidthF(1.5 * zoom);
            painter.strokePath(path, focus);
        }

        const Fonts f = fonts();
        // x moves from left to right past the symbol, the title and the badge, by the same rounded
        // lengths that sizeHint adds up.
        double x = px(chipPaddingX, zoom);
        const int side = iconSide();
        painter.drawPixmap(QPointF(x, (height() - side) / 2.0),
                           IconTable::tintedSymbol(m_symbol, side, foreground, devicePixelRatioF()));
        x += side + px(chipSpacing, zoom);
        painter.setFont(f.title);
        painter.setPen(foreground);
        const int titleWidth = QFontMetrics(f.title).horizontalAdvance(m_title);
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        x += titleWidth + px(chipSpacing, zoom);
        if (m_badge) {
            const QFontMetrics small(f.small);
            // Centred on the chip's height: with a chip of 27 and small text of 12, the pill
            // starts at 7.5 - 1 = 6.5 and is 14 high, which leaves 6.5 below it.
            const QRectF pill(x, (height() - small.height()) / 2.0 - px(badgePaddingY, zoom),
                              small.horizontalAdvance(*m_badge) + px(badgePaddingX, zoom) * 2,
                              small.height() + px(badgePaddingY, zoom) * 2);
            QColor ground = palette().color(QPalette::Window);
            ground.setAlphaF(0.35f);
            QPainterPath badgePath;
            badgePath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.fillPath(badgePath, ground);
            painter.setFont(f.small);
            // The pen still has the foreground colour set for the title, so the badge text matches
            // it.
            painter.drawText(pill, Qt::AlignCenter, *m_badge);
        }
    }

private:
    struct Fonts
    {
        QFont title;
        QFont small;
    };
    Fonts fonts() const
    {
        Fonts f{TextStyles::font(TextStyle::caption, font()), TextStyles::font(TextStyle::caption2, font())};
        // The weight follows the check, so the title's width, and with it the size hint, can
        // change when a chip becomes active.
        f.title.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        return f;
    }
    // The symbol is a square as high as a line of the small font, so it grows with the text.
    int iconSide() const { return QFontMetrics(fonts().small).height(); }
    // Each length is rounded by itself: at zoom 1.25, 10 points give 12.5 and become 13, while 5
    // give 6.25 and become 6. Measuring and painting both come through here, so their roundings
    // agree.
    static int px(double points, double zoom) { return int(std::lround(points * zoom)); }

    QString m_title;
    QString m_symbol;
    std::optional<QString> m_badge;
};

ScannerChip* asChip(QAbstractButton* button)
{
    // The cast is unchecked. It holds because the constructor puts nothing but ScannerChips into
    // the members that are passed here.
    return static_cast<ScannerChip*>(button);
}

} // namespace

ConstellationScannerBar::ConstellationScannerBar(QList<TaskLabelSummary> labels, qint64 matchCount, ModeBinding mode,
                                                 QWidget* parent)
    : QScrollArea(parent)
    , m_labels(std::move(labels))
    , m_matchCount(matchCount)
    , m_mode(std::move(mode))
{
    setObjectName(QStringLiteral("constellation.scanner"));
    setAccessibleName(tr("Scanner"));
    setFrameShape(QFrame::NoFrame);
    // Hidden, the horizontal bar still keeps the scroll position, and wheelEvent moves the chips
    // through it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is widened to the viewport when it is narrower, and the stretch at its end takes up
    // the rest, so the chips stay together at the leading edge.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);

    // Made without a parent, because setWidget below takes ownership of it.
    m_row = new QWidget;
    m_layout = new QHBoxLayout(m_row);
    for (const ScannerMode& fixed : ScannerMode::fixed()) {
        auto* chip = new ScannerChip(chipTitle(fixed), chipSymbol(fixed), m_row);
        chip->setObjectName(QStringLiteral("constellation.scanner.") + fixed.id());
        // The closure copies the mode, since `fixed` is a reference that ends with this turn of
        // the loop.
        connect(chip, &QAbstractButton::clicked, this, [this, fixed] { toggle(fixed); });
        m_fixedChips.append(chip);
        m_layout->addWidget(chip);
    }
    m_labelChip = new ScannerChip(tr("Labels"), QStringLiteral("tag"), m_row);
    m_labelChip->setObjectName(QStringLiteral("constellation.scanner.labels"));
    m_labelMenu = new QMenu(m_labelChip);
    m_labelMenu->setObjectName(QStringLiteral("constellation.scanner.labels.menu"));
    // Opens the menu with its corner at the chip's lower left. popup returns at once, so the click
    // is not held up in a nested event loop.
    connect(m_labelChip, &QAbstractButton::clicked, this,
            [this] { m_labelMenu->popup(m_labelChip->mapToGlobal(QPoint(0, m_labelChip->height()))); });
    m_layout->addWidget(m_labelChip);
    m_clearChip = new ScannerChip(tr("Clear Scan"), QStringLiteral("xmark"), m_row);
    m_clearChip->setObjectName(QStringLiteral("constellation.scanner.clear"));
    // Never shown as active.
    m_clearChip->setCheckable(false);
    connect(m_clearChip, &QAbstractButton::clicked, this, [this] {
        if (m_mode.set)
            m_mode.set(std::nullopt);
        // This hides the very chip that was clicked; it is not deleted, so doing so from its own
        // click is allowed.
        refresh();
    });
    m_layout->addWidget(m_clearChip);
    m_layout->addStretch(1);
    setWidget(m_row);
    // Has to come after setWidget, which turns the row's background fill on.
    m_row->setAutoFillBackground(false);

    // The menu is built first because refresh checks its entries. refresh comes last, when chips,
    // menu and margins are all in place to be measured.
    rebuildLabelMenu();
    applyMetrics();
    refresh();
}

QString ConstellationScannerBar::chipTitle(const ScannerMode& mode)
{
    // There is no default case, so a compiler can point out a kind that was left out. The return
    // below the switch serves a value outside the enumeration.
    switch (mode.kind()) {
    case ScannerMode::Kind::dueToday:
        return tr("Due Today");
    case ScannerMode::Kind::dueThisWeek:
        return tr("Due This Week");
    case ScannerMode::Kind::overdue:
        return tr("Overdue");
    case ScannerMode::Kind::highPriority:
        return tr("High Priority");
    case ScannerMode::Kind::assignedToMe:
        return tr("Assigned to Me");
    case ScannerMode::Kind::notCreatedByMe:
        return tr("Not Created by Me");
    case ScannerMode::Kind::blocked:
        return tr("Blocked");
    case ScannerMode::Kind::label:
        return tr("Label");
    }
    return QString();
}

QString ConstellationScannerBar::chipSymbol(const ScannerMode& mode)
{
    // A new kind needs an entry here as well as in chipTitle. The names are looked up in IconTable
    // when the chip is painted.
    switch (mode.kind()) {
    case ScannerMode::Kind::dueToday:
        return QStringLiteral("sun.max");
    case ScannerMode::Kind::dueThisWeek:
        return QStringLiteral("calendar");
    case ScannerMode::Kind::overdue:
        return QStringLiteral("exclamationmark.circle");
    case ScannerMode::Kind::highPriority:
        return QStringLiteral("exclamationmark");
    case ScannerMode::Kind::assignedToMe:
        return QStringLiteral("person");
    case ScannerMode::Kind::notCreatedByMe:
        return QStringLiteral("person.2");
    case ScannerMode::Kind::blocked:
        return QStringLiteral("hand.raised");
    case ScannerMode::Kind::label:
        return QStringLiteral("tag");
    }
    return QString();
}

void ConstellationScannerBar::setLabels(QList<TaskLabelSummary> labels)
{
    if (labels == m_labels)
        return;
    // The menu shows the labels' titles: a change of their counts alone, which every completion makes, keeps it.
    const bool sameMenu = std::equal(labels.cbegin(), labels.cend(), m_labels.cbegin(), m_labels.cend(),
                                     [](const TaskLabelSummary& a, const TaskLabelSummary& b) {
                                         return a.id == b.id && a.label.title == b.label.title;
                                     });
    // The comparison above takes both end iterators, so a label added, removed or moved counts as
    // a different menu. That keeps the entries in the order of m_labels, which refresh relies on
    // when it pairs them by index.
    m_labels = std::move(labels);
    if (!sameMenu)
        rebuildLabelMenu();
    refresh();
}

void ConstellationScannerBar::setMatchCount(qint64 matchCount)
{
    if (matchCount == m_matchCount)
        return;
    m_matchCount = matchCount;
    refresh();
}

// Asks the binding, not the chips, so the answer is right even when the mode was changed without a
// refresh. refresh uses this text as the bar's accessible description.
QString ConstellationScannerBar::status() const
{
    if (!m_mode.get || !m_mode.get())
        return tr("Scanner off");
    return countedPhrase(m_matchCount, tr("matching task"), tr("matching tasks"));
}

// Empty for a mode that is not a label, and also for a label that is no longer in m_labels. In
// that case the label chip goes back to "Labels" without a check, while the clear chip stays
// because a mode is still set.
std::optional<QString> ConstellationScannerBar::activeLabelTitle() const
{
    const std::optional<ScannerMode> mode = m_mode.get ? m_mode.get() : std::nullopt;
    if (!mode || mode->kind() != ScannerMode::Kind::label)
        return std::nullopt;
    for (const TaskLabelSummary& summary : m_labels) {
        if (summary.id == mode->labelID())
            return summary.label.title;
    }
    return std::nullopt;
}

QAbstractButton* ConstellationScannerBar::chip(const ScannerMode& mode) const
{
    const QList<ScannerMode> fixed = ScannerMode::fixed();
    const qsizetype at = fixed.indexOf(mode);
    // A mode outside the fixed list has no chip of its own and gives null.
    return at < 0 ? nullptr : m_fixedChips.at(at);
}

QAbstractButton* ConstellationScannerBar::labelChip() const
{
    return m_labels.isEmpty() ? nullptr : m_labelChip;
}

QAbstractButton* ConstellationScannerBar::clearChip() const
{
    // isVisibleTo asks whether the chip would show if the bar did, so the answer holds before the
    // bar is on screen, where isVisible would be false. The cast is there because it takes a
    // non-const parent.
    return m_clearChip->isVisibleTo(const_cast<ConstellationScannerBar*>(this)) ? m_clearChip : nullptr;
}

void ConstellationScannerBar::toggle(const ScannerMode& mode)
{
    const std::optional<ScannerMode> current = m_mode.get ? m_mode.get() : std::nullopt;
    // Choosing the current mode switches the scanner off and choosing another replaces it: from
    // overdue, overdue gives none and due today gives due today. There is never more than one mode
    // at a time.
    if (m_mode.set)
        m_mode.set(current == mode ? std::nullopt : std::optional(mode));
    refresh();
}

void ConstellationScannerBar::rebuildLabelMenu()
{
    // Deletes the old entries. The new ones start unchecked, so a refresh has to follow, as it
    // does in both callers.
    m_labelMenu->clear();
    for (const TaskLabelSummary& summary : std::as_const(m_labels)) {
        QAction* item = m_labelMenu->addAction(ConstellationPanelStyle::menuText(summary.label.title));
        item->setCheckable(true);
        const ScannerMode mode = ScannerMode::label(summary.id);
        // Connected to triggered and not to toggled: the setChecked calls in refresh emit toggled,
        // which would lead straight back into toggle. The mode holds the label's id, so two labels
        // with the same title stay apart.
        connect(item, &QAction::triggered, this, [this, mode] { toggle(mode); });
    }
    m_labelChip->setVisible(!m_labels.isEmpty());
}

void ConstellationScannerBar::refresh()
{
    const std::optional<ScannerMode> mode = m_mode.get ? m_mode.get() : std::nullopt;
    const QString badge = QLocale().toString(m_matchCount);
    const QList<ScannerMode> fixed = ScannerMode::fixed();
    for (int i = 0; i < fixed.size(); ++i) {
        auto* chip = asChip(m_fixedChips[i]);
        // An empty optional equals no mode, so with the scanner off all the fixed chips end up
        // unchecked and without a badge.
        const bool active = mode == fixed[i];
        chip->setChecked(active);
        // The check changes the weight of the title but does not announce a new size. The badge
        // comes and goes together with it, and setBadge does announce one.
        chip->setBadge(active ? std::optional(badge) : std::nullopt);
    }
    const std::optional<QString> labelTitle = activeLabelTitle();
    auto* labelChip = asChip(m_labelChip);
    labelChip->setTitle(labelTitle.value_or(tr("Labels")));
    labelChip->setChecked(labelTitle.has_value());
    labelChip->setBadge(labelTitle ? std::optional(badge) : std::nullopt);
    const QList<QAction*> items = m_labelMenu->actions();
    // A checkable entry flips itself when it is picked, so each one is set again here from the
    // bound mode.
    for (int i = 0; i < items.size() && i < m_labels.size(); ++i)
        items[i]->setChecked(mode == ScannerMode::label(m_labels[i].id));
    m_clearChip->setVisible(mode.has_value());
    setAccessibleDescription(status());
    // Last, because badges, weights and hidden chips change what the row needs. The bar is then
    // fixed to the row's height, so that it takes no more room than the chips.
    m_row->adjustSize();
    setFixedHeight(m_row->sizeHint().height());
}

void ConstellationScannerBar::applyMetrics()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    const auto px = [zoom](double points) { return int(std::lround(points * zoom)); };
    // At zoom 1.5 the spacing is 12 and the margins are 24 at the sides and 12 above and below.
    // The margins count towards the row's height, so the bar's height is set again afterwards.
    m_layout->setSpacing(px(8));
    m_layout->setContentsMargins(px(16), px(8), px(16), px(8));
    setFixedHeight(m_row->sizeHint().height());
}

void ConstellationScannerBar::wheelEvent(QWheelEvent* event)
{
    // A wheel that turns up and down scrolls the chips sideways.
    const QPoint delta = event->angleDelta();
    // Sideways movement wins where there is some. A usual wheel notch is 120 units, so turning
    // down gives -120 and adds 60 to the position, which brings the later chips into view; the
    // scroll bar itself stops at its ends.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even at the end of the row, so that the wheel does not also act on the widget
    // behind the bar.
    event->accept();
}

void ConstellationScannerBar::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // The zoom is looked up from this widget, so a new parent may bring another one, and the pixel
    // lengths have to be worked out again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyMetrics();
}
