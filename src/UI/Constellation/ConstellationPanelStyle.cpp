/*
 * Shared building blocks for the chart's detail panels: a label that tints itself and can cut its
 * text to a number of lines, layout metrics that follow the zoom, a dark palette and small widget
 * and menu helpers. TintedLabel keeps the full text apart from the shown one and cuts again on a
 * change of size, font, text or limit. keepMetrics attaches an event filter to the layout's
 * widget, which sets the spacing at once and again on style or parent changes.
 */
#include "UI/Constellation/ConstellationPanelStyle.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace ConstellationPanelStyle {

// The first four tints depend on the widget passed in; red and orange are the same everywhere.
QColor color(Tint tint, const QWidget* paletteSource)
{
    switch (tint) {
    case Tint::primary:
        return ViewColors::primary(paletteSource);
    case Tint::secondary:
        return ViewColors::secondary(paletteSource);
    case Tint::tertiary:
        return ViewColors::tertiary(paletteSource);
    case Tint::accent:
        return ViewColors::accent(paletteSource);
    case Tint::red:
        return ViewColors::red();
    case Tint::orange:
        return ViewColors::orange();
    }
    // Reached only by a value outside the enum; the switch has no default.
    return ViewColors::primary(paletteSource);
}

TintedLabel::TintedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_tint(tint)
{
    // Names come from the server: never markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    TextStyles::apply(this, style);
    applyTint();
}

void TintedLabel::setTint(Tint tint)
{
    m_tint = tint;
    applyTint();
}

void TintedLabel::setMaximumLines(int lines)
{
    // Zero or less means no limit. With a limit, the accessible name carries the full text,
    // because the shown text may be cut.
    m_maximumLines = lines;
    setWordWrap(lines > 0);
    setAccessibleName(lines > 0 ? m_fullText : QString());
    applyCut(width());
    updateGeometry();
}

void TintedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    if (m_maximumLines > 0) {
        setAccessibleName(text);
        applyCut(width());
    } else {
        setText(text);
    }
    updateGeometry();
}

// Wraps the text as a layout would, counting lines up to the limit. Text that fits, or a width or
// limit of zero or less, comes back unchanged.
QString TintedLabel::cutToLines(const QString& text, const QFont& font, int width, int lines)
{
    if (lines <= 0 || width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    int count = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A valid line beyond the limit proves that text is left over: with a limit of 3, the
        // fourth line sets `more` and is not laid out. `lastStart` still marks where the third
        // began.
        if (count == lines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    if (!more)
        return text;
    const QFontMetrics metrics(font);
    // The last line keeps what fits with the ellipsis; the line break before it stays where wrapping put it.
    QString last = text.mid(lastStart).simplified();
    // `last` holds all the text from the last allowed line on, so eliding it normally ends in an
    // ellipsis. Collapsed white space can make it fit after all; the second pass then appends the
    // ellipsis itself and elides again if that is too wide.
    QString cut = metrics.elidedText(last, Qt::ElideRight, width);
    if (!cut.endsWith(QChar(0x2026)))
        cut = metrics.elidedText(last + QChar(0x2026), Qt::ElideRight, width);
    return text.left(lastStart) + cut;
}

bool TintedLabel::hasHeightForWidth() const
{
    return m_maximumLines > 0 || QLabel::hasHeightForWidth();
}

int TintedLabel::heightForWidth(int width) const
{
    if (m_maximumLines <= 0)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // Layouts ask for the same width repeatedly, and wrapping is costly, so the last answer is
    // kept. The values it depends on are compared here; a new input to the calculation must join
    // both this test and the stored Measured.
    if (m_measured.width == width && m_measured.lines == m_maximumLines && m_measured.margins == margins &&
        m_measured.text == m_fullText && m_measured.font == font())
        return m_measured.height;
    // Cuts the full text for the width asked about, since the shown text was cut for the label's
    // current width.
    const QString cut = cutToLines(m_fullText, font(), width, m_maximumLines);
    // The rectangle is made very tall so that only its width limits the wrapping.
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, cut);
    // With a limit of 3 and a line spacing of 18 the text takes at most 54 pixels, to which the
    // margins are added.
    const int height =
        std::min(bounds.height(), fontMetrics().lineSpacing() * m_maximumLines) + margins.top() + margins.bottom();
    m_measured = Measured{width, m_fullText, font(), m_maximumLines, margins, height};
    return height;
}

QSize TintedLabel::minimumSizeHint() const
{
    if (m_maximumLines <= 0)
        return QLabel::minimumSizeHint();
    // Any width will do: the text is cut to it.
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) * 3, fontMetrics().height());
}

void TintedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new parent or palette can change the colour that the tint resolves to.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        applyTint();
    if (event->type() == QEvent::FontChange)
        applyCut(width());
}

void TintedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    applyCut(width());
}

void TintedLabel::applyTint()
{
    // setPalette below raises a PaletteChange, which leads back here through changeEvent.
    if (m_applying)
        return;
    m_applying = true;
    // The parent's palette is the source because the label's own text colour already holds the
    // tint set earlier.
    const QWidget* source = parentWidget() ? parentWidget() : this;
    // Only the text colour is set: every other role still comes from the parent.
    QPalette own;
    own.setColor(QPalette::WindowText, color(m_tint, source));
    // Skips needless palette changes. The attribute test still sets the palette once when the
    // inherited colour happens to match, so the label holds the colour as its own.
    if (palette().color(QPalette::WindowText) != own.color(QPalette::WindowText) || !testAttribute(Qt::WA_SetPalette))
        setPalette(own);
    m_applying = false;
}

void TintedLabel::applyCut(int width)
{
    if (m_maximumLines <= 0)
        return;
    const QString cut = cutToLines(m_fullText, font(), width, m_maximumLines);
    // Setting the text updates the label's geometry, and this also runs on resize; skipping equal
    // text keeps the two from chasing each other.
    if (cut != text())
        setText(cut);
}

namespace {

// Runs `apply` now and whenever `owner` hears of a change of style (the surface's zoom).
class MetricsKeeper : public QObject
{
public:
    // A layout must sit in its widget first.
    MetricsKeeper(QWidget* owner, std::function<void(double zoom)> apply)
        : QObject(owner)
        , m_owner(owner)
        , m_apply(std::move(apply))
    {
        // Being a child of the owner, the keeper is deleted with it, so nobody needs to hold a
        // pointer to it. The first run gives the layout its metrics right away.
        owner->installEventFilter(this);
        run();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner && (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange))
            run();
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (m_owner)
            m_apply(AppScaledSurface::zoomFactor(m_owner));
    }

    QPointer<QWidget> m_owner;
    std::function<void(double)> m_apply;
};

int px(double points, double zoom)
{
    // Rounds to the nearest pixel, halves away from zero: 9 points at zoom 1.5 are 13.5, so 14.
    return int(std::lround(points * zoom));
}

} // namespace

void keepMetrics(QBoxLayout* layout, double spacing, double margin)
{
    // The keeper lives as long as the widget, but the layout may be deleted sooner; the guarded
    // pointer then makes the callback do nothing.
    QPointer<QBoxLayout> guarded(layout);
    new MetricsKeeper(layout->parentWidget(), [guarded, spacing, margin](double zoom) {
        if (!guarded)
            return;
        guarded->setSpacing(px(spacing, zoom));
        const int m = px(margin, zoom);
        guarded->setContentsMargins(m, m, m, m);
    });
}

void keepMetrics(QGridLayout* layout, double horizontalSpacing, double verticalSpacing)
{
    QPointer<QGridLayout> guarded(layout);
    // The layout's parent widget must exist by now, as the keeper installs its filter on it at
    // once.
    new MetricsKeeper(layout->parentWidget(), [guarded, horizontalSpacing, verticalSpacing](double zoom) {
        if (!guarded)
            return;
        guarded->setHorizontalSpacing(px(horizontalSpacing, zoom));
        guarded->setVerticalSpacing(px(verticalSpacing, zoom));
        guarded->setContentsMargins(0, 0, 0, 0);
    });
}

QPalette darkPalette(const QPalette& base)
{
    // Starts from a copy, so roles not set below, such as the highlight and link colours, stay
    // those of `base`.
    QPalette dark = base;
    const QColor text(0xf2, 0xf2, 0xf7);
    const QColor ground(0x1c, 0x1c, 0x1e);
    const QColor raised(0x3a, 0x3a, 0x3c);
    // Active and inactive get the same colours, so the panel looks alike when its window loses
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::BrightText, Qt::white);
        dark.setColor(group, QPalette::Window, ground);
        dark.setColor(group, QPalette::Base, ground);
        dark.setColor(group, QPalette::AlternateBase, raised);
        dark.setColor(group, QPalette::Button, raised);
        dark.setColor(group, QPalette::Light, raised.lighter(130));
        dark.setColor(group, QPalette::Midlight, raised.lighter(115));
        dark.setColor(group, QPalette::Mid, raised.darker(120));
        dark.setColor(group, QPalette::Dark, ground.darker(130));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::ToolTipBase, raised);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    }
    // Disabled text is grey, and a disabled button sinks to the ground colour instead of standing
    // out.
    const QColor faded(0x8e, 0x8e, 0x93);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    dark.setColor(QPalette::Disabled, QPalette::Text, faded);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    dark.setColor(QPalette::Disabled, QPalette::Button, ground);
    dark.setColor(QPalette::Disabled, QPalette::Window, ground);
    dark.setColor(QPalette::Disabled, QPalette::Base, ground);
    return dark;
}

void retire(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden and detached at once, so it leaves its layout and a successor can take its place. The
    // deletion waits for the event loop, which lets a widget be retired from within one of its own
    // signals.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QString menuText(const QString& text)
{
    QString escaped = text;
    // Menus read a single ampersand as a shortcut mark: "R&D" becomes "R&&D", which is shown as
    // "R&D".
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace ConstellationPanelStyle
