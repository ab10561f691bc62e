#pragma once

#include <QString>
#include <QStringView>

// Search containment that ignores case, accents and character width: both sides are folded once (compatibility
// decomposition, non-spacing marks dropped, case folded) and then compared exactly.
namespace TextFolding {

QString folded(QStringView text);

// Whether every unit is ASCII: such a text folds to its lower-case form, so a cheaper test serves.
bool isAscii(QStringView text);

// Whether `text` contains `foldedNeedle` (already folded) once `text` is folded.
bool contains(QStringView text, const QString& foldedNeedle);

} // namespace TextFolding
