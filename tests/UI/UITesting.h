#pragma once

// Small helpers of the widget tests: pictures for review in the build folder, never in the source tree.

#include "UI/Shell/ConfirmationPresenter.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QList>
#include <QScrollBar>
#include <QSpinBox>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>

#include <functional>

namespace UITesting {

// Saves what `widget` shows as pictures/<name>.png beside the test executable; answers the file's path.
inline QString savePicture(QWidget* widget, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Picks the entry `text` of `combo` as a user does: it is shown, then `activated` goes out. False when there is none.
inline bool choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return true;
}

// What a form field holds, whatever its kind; none for a widget that is no field.
inline QVariant fieldValue(QWidget* field)
{
    if (auto* edit = qobject_cast<QDateTimeEdit*>(field))
        return edit->dateTime();
    if (auto* box = qobject_cast<QSpinBox*>(field))
        return box->value();
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentIndex();
    if (auto* slider = qobject_cast<QAbstractSlider*>(field))
        return slider->value();
    return {};
}

// One notch of the wheel (120 up, -120 down) over the middle of `widget`, handed to it as the window hands it on.
inline void wheelOver(QWidget* widget, int delta)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Each shown field under `form` that lacks focus (spin boxes, date and time edits, combo boxes, sliders), by object
// name, followed by " changed" when a notch of the wheel up or down changed it.
inline QStringList wheelOverFieldsWithoutFocus(QWidget* form)
{
    QStringList out;
    const QList<QWidget*> widgets = form->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const bool field = qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
                           (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
        if (!field || !widget->isVisible() || widget->hasFocus() || widget->window() != form->window())
            continue;
        bool changed = false;
        for (int delta : {120, -120}) {
            const QVariant before = fieldValue(widget);
            wheelOver(widget, delta);
            changed = changed || fieldValue(widget) != before;
        }
        out.append(widget->objectName() + (changed ? QStringLiteral(" changed") : QString()));
    }
    return out;
}

// Answers confirmations and alerts in place of the dialogs: records each request and hands it to `script`, which
// answers now or keeps the answer for later. Without a script every request is dismissed at once.
class ScriptedPresenter : public ConfirmationPresenter
{
public:
    QList<ConfirmationRequest> requests;
    std::function<void(const ConfirmationRequest& request, Answer answer)> script;
    // The answer of the open request that the script kept.
    Answer open;
    int withdrawals = 0;

    void present(const ConfirmationRequest& request, Answer answer) override
    {
        requests.append(request);
        if (script)
            script(request, std::move(answer));
        else
            answer(false);
    }
    void withdraw() override
    {
        ++withdrawals;
        open = {};
    }
    bool isPresenting() const override { return bool(open); }
};

} // namespace UITesting
