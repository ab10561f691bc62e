/*
 * Shared helpers that build, name and fill the task editor's input widgets and draw its colour
 * dots. The picker builders name each control through name(). Values written by select() and
 * showInstant() go in with the widget's signals blocked, so handlers react to the user's edits and
 * not to a refresh. Dates make a round trip: showInstant() turns an instant into the calendar's
 * wall clock and pickedInstant() turns it back, so both need the same calendar.
 */
#include "UI/TaskEditor/TaskEditorControls.h"

#include "Core/EffectiveLocale.h"
#include "Session/TaskDraft.h"
#include "UI/Common/DateTimeEditFormat.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QPainter>
#include <QPixmap>

#include <cmath>

QString TaskEditorControls::escapedMnemonic(const QString& text)
{
    // Works on a copy, as the caller's text is const: "R&D" comes back as "R&&D".
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

void TaskEditorControls::name(QWidget* control, const QString& name, const QString& title)
{
    control->setObjectName(QStringLiteral("taskEditor.") + name);
    control->setAccessibleName(title);
}

QComboBox* TaskEditorControls::picker(QWidget* parent, const QString& name, const QString& title)
{
    auto* combo = new QComboBox(parent);
    TaskEditorControls::name(combo, name, title);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

void TaskEditorControls::select(QComboBox* combo, qint64 value)
{
    const QSignalBlocker blocker(combo);
    // findData() gives -1 for a missing value, and index -1 leaves the combo box without a current
    // item.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue(value)));
}

QDateTimeEdit* TaskEditorControls::datePicker(QWidget* parent, const QString& name, const QString& title)
{
    auto* edit = new QDateTimeEdit(parent);
    TaskEditorControls::name(edit, name, title);
    edit->setCalendarPopup(true);
    // The wall clock travels as if it were UTC, so that no gap of the machine's own zone can move it.
    edit->setTimeSpec(Qt::UTC);
    // Without this the edit would hold dates to its default minimum, in September 1752.
    edit->setMinimumDate(QDate(100, 1, 1));
    edit->setDisplayFormat(DateTimeEditFormat::forLocale(effectiveLocale()));
    return edit;
}

void TaskEditorControls::showInstant(QDateTimeEdit* edit, Instant instant, const Calendar& calendar)
{
    const QDateTime wall(calendar.date(instant), calendar.time(instant), Qt::UTC);
    // An equal value is left alone, so a refresh does not disturb the edit.
    if (edit->dateTime() == wall)
        return;
    const QSignalBlocker blocker(edit);
    edit->setDateTime(wall);
}

std::optional<Instant> TaskEditorControls::pickedInstant(const QDateTimeEdit* edit, const Calendar& calendar)
{
    const QDateTime wall = edit->dateTime();
    return calendar.instant(wall.date(), wall.time());
}

QColor TaskEditorControls::dotColor(const QString& hexColor, const QWidget* paletteSource)
{
    const std::optional<TaskHexColor::Components> color = TaskHexColor::color(hexColor);
    if (!color)
        return ViewColors::accent(paletteSource);
    return QColor::fromRgbF(float(color->red), float(color->green), float(color->blue));
}

QIcon TaskEditorControls::dotIcon(const QColor& color, double points, const QWidget* context)
{
    // Without a widget the application's ratio is used, which is the highest among the screens.
    const double ratio = context ? context->devicePixelRatioF() : qApp->devicePixelRatio();
    // Rounded up so that the dot is not cut: 9 points at zoom 1.25 are 11.25, so 12 logical
    // pixels, and 24 device pixels at ratio 2.
    const int side = int(std::ceil(points * AppScaledSurface::zoomFactor(context)));
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    ProjectDot::paint(painter, QRectF(0, 0, side, side), color);
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

bool TaskEditorControls::hasFocusWithin(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is false for the widget itself, hence the separate comparison.
    return focus && (focus == widget || widget->isAncestorOf(focus));
}
