#pragma once

class QWidget;

// A form's fields (spin boxes, date and time edits, combo boxes, sliders) take the mouse wheel only while they have
// keyboard focus: without it the wheel scrolls the scroll area around them, or goes on to the window, so that
// scrolling past a field never changes it. Covers the fields under `form` now and those added to it later; calling
// it again for the same form changes nothing.
namespace FormWheel {

void guard(QWidget* form);

} // namespace FormWheel
