/*
 * Shortens a label by whole graphemes, so a cut never splits an emoji or a combined accent.
 */
#include "Constellation/ConstellationLabelText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString constellationLabelText(const QString& text, int maximumLength)
{
    const QString trimmed = text.trimmed();
    const int maximum = std::max(maximumLength, 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    qsizetype cut = 0; // where the first maximum - 1 characters end
    while (finder.toNextBoundary() != -1) {
        ++count;
        // For a maximum of 1 this never matches, so cut stays 0 and a longer text becomes just
        // "…".
        if (count == maximum - 1)
            cut = finder.position();
        // With a maximum of 4, "abcdef" has cut at 3 and returns "ABC…" on reaching the fifth
        // character.
        if (count > maximum)
            return (trimmed.left(cut) + QChar(0x2026)).toUpper();
    }
    return trimmed.toUpper();
}
