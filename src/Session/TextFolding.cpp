/*
 * Reduces text to a form for searching and tests containment in it, with a shortcut for ASCII,
 * which has no accents or width variants to remove.
 */
#include "Session/TextFolding.h"

QString TextFolding::folded(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        // A surrogate pair is joined so that the category is that of the whole character; an
        // unpaired half is taken as it is.
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : char32_t(decomposed.at(i).unicode());
        const qsizetype units = code > 0xFFFF ? 2 : 1;
        // "É" decomposes into "E" and a combining accent; the accent is dropped here and the final
        // case folding leaves "e".
        if (QChar::category(code) != QChar::Mark_NonSpacing)
            kept.append(decomposed.sliced(i, units));
        // Steps over the second half of a pair, which was handled with the first.
        i += units - 1;
    }
    return kept.toCaseFolded();
}

bool TextFolding::isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool TextFolding::contains(QStringView text, const QString& foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return true;
    // An ASCII text folds to its lower case, so Qt's case-insensitive search finds the same.
    if (isAscii(text) && isAscii(foldedNeedle))
        return text.contains(foldedNeedle, Qt::CaseInsensitive);
    return folded(text).contains(foldedNeedle);
}
