/*
 * Cleans up, checks and parses colour text written as six hex digits. The strict check and the
 * lenient clean-up walk the text one grapheme at a time and share one digit table that also takes
 * full-width forms. The parser accepts ASCII digits only, so text that passes the check may still
 * need the clean-up before it can be parsed.
 */
#include "Model/Color.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

// Counts user-perceived characters.
qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The ASCII form of a hexadecimal digit (ASCII or full-width), or 0.
char16_t asciiHexDigit(char16_t c)
{
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
        return c;
    if (c >= 0xFF10 && c <= 0xFF19)
        return char16_t(u'0' + (c - 0xFF10));
    if (c >= 0xFF21 && c <= 0xFF26)
        return char16_t(u'A' + (c - 0xFF21));
    if (c >= 0xFF41 && c <= 0xFF46)
        return char16_t(u'a' + (c - 0xFF41));
    // Zero can mean "no digit" because even the character '0' is 0x30.
    return 0;
}

bool isAlphanumeric(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    // Marks count as alphanumeric, so trimming stops at a combining mark instead of stripping it.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QString VikunjaHex::normalized(const QString& text)
{
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (out.size() < 6 && finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        // A digit that carries a combining mark is another character, not a digit.
        if (end - start == 1) {
            if (const char16_t digit = asciiHexDigit(text.at(start).unicode()))
                out.append(QChar(digit));
        }
        start = end;
    }
    return out;
}

bool VikunjaHexField::isValid(const QString& text)
{
    if (text.isEmpty())
        return true;
    if (graphemeCount(text) != 6)
        return false;
    // Six characters: each must be one hex digit with nothing combined onto it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end - start != 1 || asciiHexDigit(text.at(start).unicode()) == 0)
            return false;
        start = end;
    }
    return true;
}

Color Color::fromVikunjaHex(const QString& hex, const Color& fallback)
{
    // Trim non-alphanumeric code points from both ends ("#", spaces, quotes); inside the text they stay.
    const QList<uint> scalars = hex.toUcs4();
    qsizetype first = 0;
    qsizetype last = scalars.size();
    // Text with nothing alphanumeric ends with first == last, so the trimmed string is empty and
    // the fallback is returned.
    while (first < last && !isAlphanumeric(scalars[first]))
        ++first;
    while (last > first && !isAlphanumeric(scalars[last - 1]))
        --last;
    const QString trimmed =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData() + first), last - first);
    if (graphemeCount(trimmed) != 6)
        return fallback;

    quint32 value = 0;
    // Six graphemes can hold more than six units, but an extra unit is no ASCII digit and ends in
    // the fallback. Only six digits get through, so the value fits in 24 bits.
    for (QChar c : trimmed) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return fallback;
        value = value * 16 + quint32(digit);
    }
    // "ff8800" gives 0xFF8800: red 255/255 = 1, green 136/255, about 0.533, and blue 0.
    return Color{double((value >> 16) & 0xFF) / 255.0, double((value >> 8) & 0xFF) / 255.0,
                 double(value & 0xFF) / 255.0, 1.0};
}
