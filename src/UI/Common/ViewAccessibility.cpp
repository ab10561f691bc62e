/*
 * Supplies Qt with accessibility descriptions for particular widgets through one factory function.
 * The factory chooses by dynamic properties first, which hide() and setValue() set, and by class
 * name second. Both functions install the factory before they mark a widget.
 */
#include "UI/Common/ViewAccessibility.h"

#include "UI/Common/ProjectDot.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Reads the toggle's value and enabled state at the time of each request, so nothing here has to
// be kept in step with the widget.
class ToggleAccessible : public QAccessibleWidget
{
public:
    explicit ToggleAccessible(TaskCompletionToggle* toggle)
        : QAccessibleWidget(toggle, QAccessible::Button)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return toggle()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        if (!toggle()->isEnabled())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& action) override
    {
        // Checked again here, since the toggle may have been disabled after the action names were
        // read.
        if (action == pressAction() && toggle()->isEnabled())
            toggle()->click();
    }

private:
    TaskCompletionToggle* toggle() const { return static_cast<TaskCompletionToggle*>(widget()); }
};

// Takes away the role and reports the widget as invisible to assistive technology, while it stays
// visible on screen.
class HiddenAccessible : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
};

// A button that also has a value (a related task's "Completed").
class ValueButtonAccessible : public QAccessibleWidget
{
public:
    explicit ValueButtonAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {}

    QString text(QAccessible::Text kind) const override
    {
        // The same property name as valueProperty below; the two spellings have to stay equal.
        if (kind == QAccessible::Value)
            return widget()->property("kovraAccessibleValue").toString();
        return QAccessibleWidget::text(kind);
    }
};

constexpr char hiddenProperty[] = "kovraAccessibilityHidden";
constexpr char valueProperty[] = "kovraAccessibleValue";

// The order matters: a widget marked hidden stays hidden even if it also has a value. Qt keeps the
// description it got for an object, so a widget should be marked before it is first asked about.
QAccessibleInterface* viewAccessible(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() && object->property(hiddenProperty).toBool())
        return new HiddenAccessible(static_cast<QWidget*>(object));
    // Tests that the property exists, not that it has text: an empty value still makes a value
    // button.
    if (object && object->isWidgetType() && object->property(valueProperty).isValid())
        return new ValueButtonAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("TaskCompletionToggle"))
        return new ToggleAccessible(static_cast<TaskCompletionToggle*>(object));
    if (className == QLatin1String("ProjectDot"))
        return new HiddenAccessible(static_cast<ProjectDot*>(object));
    // Leaves the object to Qt's other factories and its own descriptions.
    return nullptr;
}

} // namespace

namespace ViewAccessibility {

void install()
{
    // The initialiser of a static local runs once, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(viewAccessible);
        return true;
    }();
    (void)installed;
}

void hide(QWidget* widget)
{
    install();
    widget->setProperty(hiddenProperty, true);
}

void setValue(QWidget* widget, const QString& value)
{
    install();
    widget->setProperty(valueProperty, value);
}

} // namespace ViewAccessibility
