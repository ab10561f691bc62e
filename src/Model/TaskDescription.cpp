/*
 * Converts task descriptions between HTML and plain text, and maps the description format to and
 * from its wire name. Going to plain text, regular expressions first turn or strip the tags, then
 * HTMLEntities::decode resolves the entities, looking up each candidate through
 * HTMLEntities::character. Going the other way, typed text is escaped so that it shows literally
 * as HTML. In both directions the order of the replacements matters, because the output of one
 * step can look like the input of another.
 */
#include "Model/TaskDescription.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <charconv>

// Format

QString TaskDescriptionFormatWire::rawValue(TaskDescriptionFormat format)
{
    // The html case leaves the switch to share the final return, which also gives a value outside
    // the enumerators a wire name.
    switch (format) {
    case TaskDescriptionFormat::html:
        break;
    case TaskDescriptionFormat::markdown:
        return QStringLiteral("markdown");
    }
    return QStringLiteral("html");
}

std::optional<TaskDescriptionFormat> TaskDescriptionFormatWire::fromRawValue(QStringView text)
{
    if (text == u"html")
        return TaskDescriptionFormat::html;
    if (text == u"markdown")
        return TaskDescriptionFormat::markdown;
    return std::nullopt;
}

TaskDescriptionFormat JsonReader<TaskDescriptionFormat>::read(const JsonValue& value)
{
    const QString text = value.toString();
    // An unknown name fails the decoding instead of falling back to html.
    if (const auto format = TaskDescriptionFormatWire::fromRawValue(text))
        return *format;
    throw DecodingError(DecodingError::Kind::DataCorrupted,
                        QStringLiteral("Cannot initialize TaskDescriptionFormat from invalid String value ") + text);
}

// Entities

namespace {

// Built once, read-only afterwards.
const QHash<QString, QString>& namedEntities()
{
    // Names are looked up exactly as spelled, so "amp" is found and "AMP" is not.
    static const QHash<QString, QString> table{
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        // An ordinary space, so that the plain text wraps and trims like any other.
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))},
    };
    return table;
}

// An optional single sign, then one or more ASCII digits of the base, the value within 32 unsigned bits.
std::optional<quint32> parseUInt32(QStringView text, int base)
{
    // The sign is taken off by hand because std::from_chars accepts no plus sign, nor a minus for
    // an unsigned value.
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::string digits;
    digits.reserve(size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = base == 16 ? ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))
                                   : (u >= u'0' && u <= u'9');
        if (!ok)
            return std::nullopt;
        // Only ASCII digits and hex letters get this far, so narrowing to char loses nothing.
        digits.push_back(char(u));
    }
    quint32 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A value past 32 bits, such as 4294967296, is reported as an error and gives none.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // "-0" still reads as 0, while "-5" gives none.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

// Boundaries of the user-perceived characters of `text`, starting with 0 and ending with its length.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        bounds.append(finder.position());
    // Callers rely on the last entry being the text's length. Empty text keeps the single entry 0,
    // which stands for no characters.
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

} // namespace

// The name comes without its ampersand and semicolon. None means it is not an entity, and decode
// then keeps the source text as it stands.
std::optional<QString> HTMLEntities::character(QStringView name)
{
    if (name.startsWith(u'#')) {
        QStringView rest = name.mid(1);
        if (rest.isEmpty())
            return std::nullopt;
        // The base is decimal unless an x follows: "#65" and "#x41" both give "A".
        int base = 10;
        if (rest.front() == u'x' || rest.front() == u'X') {
            base = 16;
            rest = rest.mid(1);
        }
        const auto value = parseUInt32(rest, base);
        // Surrogates and values above 0x10FFFF are not Unicode scalar values, so they cannot
        // become a character.
        if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF))
            return std::nullopt;
        const char32_t scalar = *value;
        // Built with an explicit length: U+0000 must stay a character, not end the text.
        return QString::fromUcs4(&scalar, 1);
    }
    const auto& table = namedEntities();
    const auto it = table.constFind(name.toString());
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

QString HTMLEntities::decode(const QString& text)
{
    if (!text.contains(u'&'))
        return text;

    // Work on user-perceived characters: an "&" or ";" carrying a combining mark is not one.
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    // There is one more boundary than there are characters. isChar reads entry i + 1, so i must
    // stay below this count.
    const qsizetype count = bounds.size() - 1;
    const auto isChar = [&](qsizetype i, char16_t c) {
        return bounds[i + 1] - bounds[i] == 1 && text.at(bounds[i]).unicode() == c;
    };

    QString out;
    out.reserve(text.size());
    // Everything before this character is already in the output. Unchanged stretches are copied in
    // one piece when a replacement follows or the text ends.
    qsizetype copiedUpTo = 0; // index into `bounds`
    qsizetype i = 0;
    while (i < count) {
        if (!isChar(i, u'&')) {
            ++i;
            continue;
        }
        qsizetype semicolon = -1;
        // The semicolon must be among the ten characters after the ampersand, which limits a name
        // to nine and keeps a stray ampersand from scanning the whole text.
        for (qsizetype j = i + 1; j < count && j <= i + 10; ++j) {
            if (isChar(j, u';')) {
                semicolon = j;
                break;
            }
        }
        if (semicolon < 0) {
            ++i;
            continue;
        }
        const QStringView name = QStringView(text).mid(bounds[i + 1], bounds[semicolon] - bounds[i + 1]);
        const auto replacement = character(name);
        // Only the ampersand is stepped over, since another may start before the semicolon: in
        // "&&amp;" the first finds the unknown name "&amp", and the second then decodes.
        if (!replacement) {
            ++i;
            continue;
        }
        out.append(QStringView(text).mid(bounds[copiedUpTo], bounds[i] - bounds[copiedUpTo]));
        out.append(*replacement);
        // Resuming after the semicolon keeps a replacement from being decoded again: "&amp;lt;"
        // becomes "&lt;", not "<".
        copiedUpTo = semicolon + 1;
        i = semicolon + 1;
    }
    // If an entity ended the text, the index points at the final boundary and this appends
    // nothing.
    out.append(QStringView(text).mid(bounds[copiedUpTo]));
    return out;
}

// Plain text

QString TaskDescription::htmlToPlainText(const QString& html)
{
    using RE = QRegularExpression;
    // Each thread compiles these patterns once and reuses them in later calls.
    thread_local const RE lineBreak(QStringLiteral("<br\\s*/?>"),
                                    RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption);
    thread_local const RE blockEnd(QStringLiteral("</(p|div|li|h[1-6])\\s*>"),
                                   RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption);
    // The lookahead requires a blank or the closing bracket after "li", so a link tag is not taken
    // for a list item.
    thread_local const RE listItem(QStringLiteral("<li(?=[\\s>])[^>]*>"),
                                   RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption);
    thread_local const RE anyTag(htmlTagPattern.toString());

    QString text = html;
    // Tags that shape the layout are replaced before the general pattern removes what is left. Two
    // list items "a" and "b" become the lines "- a" and "- b", and the last newline falls to the
    // trim.
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n"));
    text.replace(listItem, QStringLiteral("- "));
    text.replace(anyTag, QString());
    // Decoding comes after the tags are gone, so an escaped "&lt;b&gt;" survives as visible text.
    // Trimming comes last to catch blanks that entities such as "&nbsp;" produced.
    return HTMLEntities::decode(text).trimmed();
}

QString TaskDescription::fromTypedText(const QString& typed, TaskDescriptionFormat format)
{
    // Markdown is sent just as typed, with nothing escaped.
    if (format != TaskDescriptionFormat::html)
        return typed;
    // Ampersands first, so that the entities and the line breaks put in afterwards are not escaped again.
    QString html = typed;
    html.replace(u'&', QStringLiteral("&amp;"));
    html.replace(u'<', QStringLiteral("&lt;"));
    html.replace(u'>', QStringLiteral("&gt;"));
    // "a & b" followed by a newline and "c" ends as "a &amp; b<br>c", which htmlToPlainText turns
    // back into the typed text.
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}
