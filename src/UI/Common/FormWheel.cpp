#include "UI/Common/FormWheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

bool isField(const QObject* object)
{
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object) ||
           (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

// The nearest scroll area the widget is in, within its window.
QAbstractScrollArea* scrollAreaAround(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            return area;
    }
    return nullptr;
}

// Watches every widget of a form (not its pop-ups, which are windows of their own) to find the fields added later:
// a widget shown for the first time is announced to its parent, fully built.
class WheelGuard : public QObject
{
public:
    explicit WheelGuard(QWidget* form)
        : QObject(form)
    {
        setObjectName(QStringLiteral("formWheelGuard"));
        watch(form);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (child && !child->isWindow())
                watch(child);
        } else if (event->type() == QEvent::Wheel && isField(watched)) {
            auto* field = static_cast<QWidget*>(watched);
            if (!field->hasFocus()) {
                pass(field, static_cast<QWheelEvent*>(event));
                return true;
            }
        }
        return false;
    }

private:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        // A field given focus by the wheel would take the same turn of it.
        if (isField(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        for (QObject* child : widget->children()) {
            auto* childWidget = qobject_cast<QWidget*>(child);
            if (childWidget && !childWidget->isWindow())
                watch(childWidget);
        }
    }

    // To the scroll area around the field; without one, left to travel up to the field's parents.
    static void pass(QWidget* field, QWheelEvent* wheel)
    {
        QAbstractScrollArea* area = scrollAreaAround(field);
        if (!area) {
            wheel->ignore();
            return;
        }
        QWidget* viewport = area->viewport();
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &scroll);
        wheel->accept();
    }
};

} // namespace

void FormWheel::guard(QWidget* form)
{
    if (!form->findChild<QObject*>(QStringLiteral("formWheelGuard"), Qt::FindDirectChildrenOnly))
        new WheelGuard(form);
}
