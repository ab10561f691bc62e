#pragma once

#include <QString>

// The short upper-case label printed under a star or body: trimmed, then cut to `maximumLength` user-perceived
// characters with "…" as the last one. The length is counted before upper-casing, which may lengthen a text.
// A maximum below 1 counts as 1.
QString constellationLabelText(const QString& text, int maximumLength);
