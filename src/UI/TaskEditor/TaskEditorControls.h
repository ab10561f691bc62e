#pragma once

#include "Core/Instant.h"
#include "Model/Calendar.h"

#include <QColor>
#include <QComboBox>
#include <QString>
#include <QVariant>

class QDateTimeEdit;
class QWidget;

// Small pieces shared by the task editor's sections.
namespace TaskEditorControls {

// Data shown in a button, check box or menu text: "&" doubled so that Qt shows it rather than taking a shortcut.
QString escapedMnemonic(const QString& text);

// Names a control: object name "taskEditor." + `name`, accessible name `title`.
void name(QWidget* control, const QString& name, const QString& title);

// A picker whose items carry the raw values.
QComboBox* picker(QWidget* parent, const QString& name, const QString& title);
template <class Option, class Titler> void fill(QComboBox* combo, const QList<Option>& options, Titler titleOf)
{
    for (const Option& option : options)
        combo->addItem(titleOf(option), QVariant::fromValue(qint64(option)));
}
// Selects the item whose value is `value`; none when no item has it. Signals stay blocked.
void select(QComboBox* combo, qint64 value);

// A date and time picker showing the date, hours and minutes of the calendar's wall clock.
QDateTimeEdit* datePicker(QWidget* parent, const QString& name, const QString& title);
// Shows `instant` on the calendar's wall clock; keeps seconds and milliseconds, so an untouched value stays exact.
void showInstant(QDateTimeEdit* edit, Instant instant, const Calendar& calendar);
// The instant the picker's wall-clock value stands for; daylight-saving gaps resolve as the calendar resolves them.
std::optional<Instant> pickedInstant(const QDateTimeEdit* edit, const Calendar& calendar);

// The colour of a colour text, or the palette's highlight colour when it has none.
QColor dotColor(const QString& hexColor, const QWidget* paletteSource);
// A round dot `points` wide (times the zoom) as an icon.
QIcon dotIcon(const QColor& color, double points, const QWidget* context);

// Keeps a widget's text, check state or value while it has the focus: the user's edit is never rebuilt under them.
bool hasFocusWithin(const QWidget* widget);

} // namespace TaskEditorControls
