#pragma once

#include "Session/QuickAddSubmission.h"

#include <QString>

class QLabel;

// The preview line of the capture forms. A part of the line that the form's own controls set aside (a typed
// project when one was picked by hand, a typed date when the form chose a date) is struck through, so that the
// preview and the controls never give two answers.
namespace CapturePreview {

// Shows `parsed` in `label` (nothing when it is none) and names it for assistive technology.
void show(QLabel* label, const std::optional<ParsedQuickAdd>& parsed, const QuickAddOutcome& outcome, Instant now,
          const Calendar& calendar);

} // namespace CapturePreview
