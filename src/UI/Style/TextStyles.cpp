/*
 * Turns a text style into a font and keeps widgets in that style. The chosen style and optional
 * weight live as dynamic properties on the widget itself, and applyStored() derives the font from
 * them. It runs when a style is applied, when the widget changes parent and when refresh() walks a
 * tree.
 */
#include "UI/Style/TextStyles.h"

#include "UI/Style/AppScaledSurface.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char styleProperty[] = "kovraTextStyle";
constexpr char weightProperty[] = "kovraTextWeight";

struct StyleEntry
{
    TextStyle style;
    double points; // at a body size of 13
    QFont::Weight weight;
};

// Sizes count only relative to body: title at 22 gives 22 / 13, about 1.69 times the body text.
constexpr StyleEntry styles[] = {
    {TextStyle::largeTitle, 26, QFont::Normal}, {TextStyle::title, 22, QFont::Normal},
    {TextStyle::title2, 17, QFont::Normal},     {TextStyle::title3, 15, QFont::Normal},
    {TextStyle::headline, 13, QFont::Bold},     {TextStyle::body, 13, QFont::Normal},
    {TextStyle::callout, 12, QFont::Normal},    {TextStyle::subheadline, 11, QFont::Normal},
    {TextStyle::footnote, 10, QFont::Normal},   {TextStyle::caption, 10, QFont::Normal},
    {TextStyle::caption2, 10, QFont::Normal},
};

const StyleEntry& entryFor(TextStyle style)
{
    for (const StyleEntry& entry : styles) {
        if (entry.style == style)
            return entry;
    }
    // Index 5 is the body row, the answer for a value not in the table; reordering the rows would
    // change it.
    return styles[5];
}

// Body text where the widget sits: its surface's font, else the application's.
QFont baseFontFor(const QWidget* widget)
{
    if (const AppScaledSurface* surface = AppScaledSurface::enclosing(widget))
        return surface->font();
    return QApplication::font();
}

// Starts from the surface's or application's font, never from the widget's current one, so
// repeated calls don't compound the scaling. Widgets without a stored style are left alone.
void applyStored(QWidget* widget)
{
    const QVariant stored = widget->property(styleProperty);
    if (!stored.isValid())
        return;
    QFont wanted = TextStyles::font(TextStyle(stored.toInt()), baseFontFor(widget));
    const QVariant weight = widget->property(weightProperty);
    if (weight.isValid())
        wanted.setWeight(QFont::Weight(weight.toInt()));
    // Setting an equal font is skipped, which spares needless change events and layout work.
    if (widget->font() != wanted)
        widget->setFont(wanted);
}

// Re-applies a widget's style when it is moved under another parent (and so maybe into another surface).
class TextStyleFollower : public QObject
{
public:
    static TextStyleFollower* instance()
    {
        // One filter serves every styled widget. It is a child of the application object, which
        // must exist before the first style is applied.
        static TextStyleFollower* follower = new TextStyleFollower(qApp);
        return follower;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                applyStored(widget);
        }
        // The event is only observed; the widget still receives it.
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;
};

void keep(QWidget* widget, TextStyle style)
{
    // Read before the property is written, since afterwards every widget would look already styled
    // and the filter would not be installed.
    const bool first = !widget->property(styleProperty).isValid();
    widget->setProperty(styleProperty, int(style));
    if (first)
        widget->installEventFilter(TextStyleFollower::instance());
    applyStored(widget);
}

} // namespace

double TextStyles::ratio(TextStyle style)
{
    return entryFor(style).points / 13.0;
}

// Scales whichever size the base font carries, points or pixels. A 16 pixel base in footnote gives
// 16 * 10 / 13, about 12.3, rounded to 12; the minimum is 1. A style of normal weight keeps the
// base font's own weight.
QFont TextStyles::font(TextStyle style, const QFont& base)
{
    QFont result = base;
    const StyleEntry& entry = entryFor(style);
    if (base.pointSizeF() > 0)
        result.setPointSizeF(base.pointSizeF() * ratio(style));
    else if (base.pixelSize() > 0)
        result.setPixelSize(qMax(1, qRound(base.pixelSize() * ratio(style))));
    if (entry.weight != QFont::Normal)
        result.setWeight(entry.weight);
    return result;
}

void TextStyles::apply(QWidget* widget, TextStyle style)
{
    // Writing an invalid variant removes the property, so a weight from an earlier call does not
    // outlive it.
    if (widget->property(weightProperty).isValid())
        widget->setProperty(weightProperty, QVariant());
    keep(widget, style);
}

void TextStyles::apply(QWidget* widget, TextStyle style, QFont::Weight weight)
{
    // Stored before keep(), which applies the font at once and reads this property.
    widget->setProperty(weightProperty, int(weight));
    keep(widget, style);
}

void TextStyles::refresh(QWidget* root)
{
    applyStored(root);
    // The search is recursive and leaves out the root, which is handled separately above.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        applyStored(widget);
}
