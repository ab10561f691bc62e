#pragma once

#include <QString>

class QMessageBox;

// How a message box is dressed, in one place: the alert's own title as the bold heading, the message below it (both
// plain text, as they carry data), a width that keeps a short message on one or two lines, and the window title
// desktop message boxes carry for their kind ("Question — Kovra", "Warning — Kovra").
namespace AlertLook {

enum class Kind {
    // Asks before an action: confirmations.
    question,
    // Reports a failure.
    warning,
};

QString windowTitle(Kind kind);
void apply(QMessageBox* box, Kind kind, const QString& heading, const QString& message = QString());
// A heading that changes while the box is open keeps the width rule.
void setHeading(QMessageBox* box, const QString& heading);

} // namespace AlertLook
