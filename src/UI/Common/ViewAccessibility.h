#pragma once

#include <QString>

// What assistive technology is told about the shared views that Qt's own descriptions miss: the completion
// toggle's value, and the project dot being hidden. Installed once per process, on first use of such a view.
class QWidget;

namespace ViewAccessibility {
void install();
// Keeps a decorative widget (a symbol beside its text) away from assistive technology.
void hide(QWidget* widget);
// Gives a button the value assistive technology reads besides its name.
void setValue(QWidget* widget, const QString& value);
} // namespace ViewAccessibility
