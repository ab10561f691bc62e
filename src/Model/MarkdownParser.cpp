/*
 * Turns Markdown text into display blocks and, separately, the text of a block into styled runs.
 * blocks() goes line by line, collecting paragraph and code lines until something ends them, and
 * asks heading() and listItem() about single lines. inlineText() decodes entities and hands the
 * result to an InlineParser, which cuts it into nodes in one scan, pairs delimiters and brackets
 * by node index, and assembles text and runs last. An InlineParser serves one text under a step
 * budget; when that runs out, the text comes back plain. MarkdownLinkPolicy is a separate check on
 * a URL's scheme.
 */
#include "Model/MarkdownParser.h"

#include "Core/IntegerParsing.h"
#include "Model/TaskDescription.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace {

// Space, tab and the other space separators; line breaks, vertical tab and form feed are not trimmed.
bool isHorizontalSpace(QChar c)
{
    // A tab is a control character by category, so it has to be named beside the space separators.
    return c == u'\t' || c == u' ' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text[from]))
        ++from;
    while (to > from && isHorizontalSpace(text[to - 1]))
        --to;
    // The result is a view into the caller's text and lives no longer than that text.
    return text.mid(from, to - from);
}

// Whether a prefix of `text` that is `length` units long ends between two user-perceived characters: a "#" that
// carries a combining mark is no "#". Only the neighbours of the boundary are looked at.
bool endsOnCharacter(QStringView text, qsizetype length)
{
    // Both ends of the text count as boundaries, which also keeps the indexing below in range.
    if (length <= 0 || length >= text.size())
        return true;
    qsizetype from = length - 1;
    if (from > 0 && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
        --from;
    qsizetype to = length + 1;
    if (to < text.size() && text[length].isHighSurrogate() && text[to].isLowSurrogate())
        ++to;
    // The window holds at most one code point on each side, four UTF-16 units, so the finder can
    // work in this buffer instead of allocating.
    unsigned char buffer[16];
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, to - from, buffer, sizeof buffer);
    finder.setPosition(length - from);
    return finder.isAtBoundary();
}

// For syntax markers: a plain startsWith() would also accept a marker whose last character carries
// a combining mark.
bool startsWithCharacters(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && endsOnCharacter(text, prefix.size());
}

} // namespace

// Blocks

std::optional<MarkdownBlock> MarkdownParser::heading(QStringView line)
{
    // "## a" gives count 2 and the text "a"; "##a" and seven "#" give no heading. Closing "#"
    // characters are not stripped, so "# a #" keeps its last one.
    qsizetype count = 0;
    while (count < line.size() && line[count] == u'#')
        ++count;
    // A "#" run that ends inside a character ends on a "#" with a mark, and that is followed by no space either.
    if (count == 0 || count > 6 || !endsOnCharacter(line, count))
        return std::nullopt;
    const QStringView rest = line.mid(count);
    if (rest.isEmpty() || rest.front() != u' ' || !endsOnCharacter(line, count + 1))
        return std::nullopt;
    return MarkdownBlock::heading(count, trimmed(rest).toString());
}

std::optional<MarkdownBlock> MarkdownParser::listItem(QStringView line)
{
    // Measured on the untrimmed line, since the indentation sets the depth: two columns make a
    // level and a tab counts as four. Four spaces or one tab give depth 2, and ten spaces are
    // capped at 3.
    qint64 width = 0;
    for (const QChar c : line) {
        if (c == u' ')
            width += 1;
        else if (c == u'\t')
            width += 4;
        else
            break;
    }
    const qint64 depth = std::min<qint64>(width / 2, 3);
    const QStringView t = trimmed(line);

    // The line is trimmed first, so a bullet with nothing after it has lost its space and is no
    // list item.
    for (const QStringView bullet : {u"- ", u"* ", u"+ "}) {
        if (!startsWithCharacters(t, bullet))
            continue;
        const QStringView rest = t.mid(2);
        struct Box
        {
            QStringView prefix;
            bool checked;
        };
        // The box needs its trailing space: "- [x] a" is a checked item with the text "a", while
        // "- [x]" is a plain bullet with the text "[x]".
        for (const Box& box : {Box{u"[ ] ", false}, Box{u"[x] ", true}, Box{u"[X] ", true}}) {
            if (startsWithCharacters(rest, box.prefix))
                return MarkdownBlock::listItem(depth, MarkdownListMarker::checkbox(box.checked),
                                               rest.mid(4).toString());
        }
        return MarkdownBlock::listItem(depth, MarkdownListMarker::bullet(), rest.toString());
    }

    // The numeric prefix ends at the first character that is no ASCII digit: any other numeral in it would fail the
    // parse, and it is no "." or ")" either, so the line would be no list item both ways.
    qsizetype digits = 0;
    while (digits < t.size() && t[digits] >= u'0' && t[digits] <= u'9')
        ++digits;
    if (digits == 0 || !endsOnCharacter(t, digits))
        return std::nullopt;
    // A run of digits that parseInteger() cannot turn into a qint64 leaves the line to be read as
    // a paragraph.
    const std::optional<qint64> number = parseInteger<qint64>(t.left(digits));
    if (!number)
        return std::nullopt;
    const QStringView after = t.mid(digits);
    // For "12) a" digits is 2 and `after` is ") a", so the item is number 12 with the text "a".
    if (!(after.startsWith(u". ") || after.startsWith(u") ")) || !endsOnCharacter(t, digits + 2))
        return std::nullopt;
    return MarkdownBlock::listItem(depth, MarkdownListMarker::ordered(*number), after.mid(2).toString());
}

QList<MarkdownBlock> MarkdownParser::blocks(const QString& text)
{
    QString normalized = text;
    if (normalized.contains(u'\r')) {
        // The pairs go first: replacing lone carriage returns before them would make two breaks of
        // each pair, and the empty line between them would end paragraphs.
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalized.replace(u'\r', u'\n');
    }
    // The lines below are views into `normalized`, so it must not change from here on.
    const QStringView all(normalized);

    QList<MarkdownBlock> result;
    QStringList paragraph;
    QStringList code;
    bool inCode = false;
    // Lines of a paragraph are joined by single spaces: "a" and "b" on two lines give "a b". Each
    // other kind of block calls this before it is appended, or the paragraph would come out after
    // it.
    const auto flushParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        result.append(MarkdownBlock::paragraph(paragraph.join(u' ')));
        paragraph.clear();
    };

    qsizetype start = 0;
    while (true) {
        const qsizetype end = all.indexOf(u'\n', start);
        const QStringView line = all.mid(start, (end < 0 ? all.size() : end) - start);
        const QStringView t = trimmed(line);

        // Fences are looked for before anything else, as inside a code block only a fence has a
        // meaning. The rest of a fence line, such as a language name, goes into no block.
        if (startsWithCharacters(t, u"```") || startsWithCharacters(t, u"~~~")) {
            if (!inCode) {
                flushParagraph();
                inCode = true;
            } else {
                result.append(MarkdownBlock::codeBlock(code.join(u'\n')));
                code.clear();
                inCode = false;
            }
        } else if (inCode) {
            // The untrimmed line is kept, so code keeps its indentation, and blank lines stay
            // inside the block.
            code.append(line.toString());
        } else if (t.isEmpty()) {
            flushParagraph();
        } else if (t.size() > 2 && std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'-'; })) {
            flushParagraph();
            result.append(MarkdownBlock::rule());
        } else if (std::optional<MarkdownBlock> h = heading(t)) {
            flushParagraph();
            result.append(std::move(*h));
        } else if (std::optional<MarkdownBlock> item = listItem(line)) {
            // listItem() gets the whole line, unlike heading(), because it needs the indentation.
            flushParagraph();
            result.append(std::move(*item));
        } else if (t == u">" || startsWithCharacters(t, u"> ")) {
            // Trimming has taken the space from a bare "> ", which is why ">" alone is tested too;
            // it gives an empty quote. Each quoted line becomes a block of its own.
            flushParagraph();
            result.append(MarkdownBlock::quote(trimmed(t.mid(1)).toString()));
        } else {
            paragraph.append(t.toString());
        }

        // The last line has no break after it and is handled before the loop ends, so an empty
        // text runs through once and adds no block.
        if (end < 0)
            break;
        start = end + 1;
    }
    // A text that ends inside a fence still shows its code. At most one of these two steps adds a
    // block, since opening a fence has already flushed the paragraph.
    if (!code.isEmpty())
        result.append(MarkdownBlock::codeBlock(code.join(u'\n')));
    flushParagraph();
    return result;
}

// Inline text

namespace {

// Also decides what a backslash can escape, in the scan as well as in link destinations and
// titles.
bool isAsciiPunctuation(char32_t c)
{
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}

bool isUnicodeWhitespace(char32_t c)
{
    // Tab, line feed, form feed and carriage return are control characters by category, so the
    // category test alone would miss them.
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || QChar::category(c) == QChar::Separator_Space;
}

bool isUnicodePunctuation(char32_t c)
{
    // ASCII needs its own test, though symbols count beyond it as well: "€" is punctuation here
    // just like "$".
    if (c < 0x80)
        return isAsciiPunctuation(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Parses one text in one call of parse(). Nodes, delimiters and links are only ever appended and
// are referred to by index, so an index stays valid while the lists grow. The source is held by
// reference and must outlive the parser.
class InlineParser
{
public:
    explicit InlineParser(const QString& source)
        : s(source)
        , n(source.size())
        , budget(64 * qint64(source.size()) + 1024)
    {}

    // None when the work budget ran out.
    std::optional<MarkdownInlineText> parse();

private:
    // A piece of the source text that is shown in one style. Syntax characters are left out by
    // making no node for them, or by shrinking the node they are in.
    struct Node
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool code = false;
        int link = -1;
    };
    // One run of "*", "_" or "~~", linked to its neighbours by index. A removed run leaves the
    // linked list but keeps its slot, so index order remains text order and two indexes can be
    // compared directly.
    struct Delimiter
    {
        char16_t ch = 0;
        int node = 0;
        qsizetype length = 0;
        // `length` shrinks as characters are paired off, while this stays fixed for the
        // multiple-of-three rule.
        qsizetype originalLength = 0;
        bool canOpen = false;
        bool canClose = false;
        int prev = -1;
        int next = -1;
        bool removed = false;
    };
    enum class BracketKind { link, image, caret };
    struct Bracket
    {
        int node = 0;
        // The last live delimiter when the bracket was opened; those after it lie inside the
        // bracket.
        int delimiterBottom = -1;
        BracketKind kind = BracketKind::link;
        qint64 sequence = 0;
    };
    enum class SpanKind { emphasis, strong, strikethrough };
    // A half-open range of nodes, [from, to), and so is LinkSpan.
    struct Span
    {
        int from = 0;
        int to = 0;
        SpanKind kind = SpanKind::emphasis;
    };
    struct LinkSpan
    {
        int from = 0;
        int to = 0;
        int link = -1;
    };
    // The title is checked when a tail is read but has no place here, so it is dropped.
    struct LinkTail
    {
        QString destination;
        qsizetype end = 0;
    };

    bool spend(qint64 steps = 1)
    {
        // `used` is never lowered, so once the budget is exceeded each later call fails too. A
        // helper may therefore report "no link" on running out, and the next step in the main loop
        // still ends the parse.
        used += steps;
        return used <= budget;
    }
    char32_t codePointBefore(qsizetype i) const;
    char32_t codePointAt(qsizetype i) const;
    void flush(qsizetype upTo);
    int addNode(qsizetype start, qsizetype length, bool code = false, int link = -1);
    std::optional<qsizetype> backtickCloser(qsizetype after, qsizetype length);
    void pushDelimiterRun(qsizetype at, qsizetype length);
    std::optional<LinkTail> linkTail(qsizetype at);
    qsizetype skipSpace(qsizetype at, bool& sawAny) const;
    std::optional<std::pair<QString, qsizetype>> autolink(qsizetype at, qsizetype& textStart, qsizetype& textLength);
    void removeDelimiter(int index);
    bool processEmphasis(int bottom);
    MarkdownInlineText assemble() const;

    const QString& s;
    const qsizetype n;
    // Grows with the length of the text: 100 units allow 7424 steps. That bounds the work on input
    // that would make the searches below start over again and again.
    const qint64 budget;
    qint64 used = 0;
    // Start of the text that is in no node yet. Whoever adds a node for syntax calls flush() first
    // and then moves this past the syntax.
    qsizetype pending = 0;

    QList<Node> nodes;
    QList<Delimiter> delimiters;
    int delimiterHead = -1;
    int delimiterTail = -1;
    QList<Bracket> brackets;
    qsizetype closersLeft = 0; // "]" not yet reached
    qint64 bracketSequence = 0;
    qint64 inactiveBelow = 0; // link openers with a lower sequence are inside a link already made
    QList<Span> spans;
    QList<LinkSpan> linkSpans;
    QStringList links;
    QHash<qsizetype, QList<qsizetype>> backtickRuns; // run length → start positions, in order
};

char32_t InlineParser::codePointBefore(qsizetype i) const
{
    // The start of the text counts as a line break, so a run there has white space before it and
    // cannot close.
    if (i <= 0)
        return u'\n';
    const QChar c = s[i - 1];
    if (c.isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 2], c);
    return c.unicode();
}

char32_t InlineParser::codePointAt(qsizetype i) const
{
    if (i >= n)
        return u'\n';
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i + 1]);
    return c.unicode();
}

void InlineParser::flush(qsizetype upTo)
{
    // Nothing is added when no text is waiting, so adjacent syntax leaves no empty nodes.
    if (upTo > pending)
        addNode(pending, upTo - pending);
    pending = upTo;
}

int InlineParser::addNode(qsizetype start, qsizetype length, bool code, int link)
{
    nodes.append(Node{start, length, code, link});
    return int(nodes.size() - 1);
}

std::optional<qsizetype> InlineParser::backtickCloser(qsizetype after, qsizetype length)
{
    const auto found = backtickRuns.constFind(length);
    if (found == backtickRuns.cend())
        return std::nullopt;
    // The positions were collected left to right, so they are sorted. For "`a``b`" length 1 has
    // starts 0 and 5; from position 1 the search gives 5, and the code is "a``b".
    const auto it = std::lower_bound(found->cbegin(), found->cend(), after);
    if (it == found->cend())
        return std::nullopt;
    return *it;
}

void InlineParser::pushDelimiterRun(qsizetype at, qsizetype length)
{
    const char16_t ch = s[at].unicode();
    const char32_t before = codePointBefore(at);
    const char32_t after = codePointAt(at + length);
    const bool beforeSpace = isUnicodeWhitespace(before);
    const bool afterSpace = isUnicodeWhitespace(after);
    const bool beforePunct = isUnicodePunctuation(before);
    const bool afterPunct = isUnicodePunctuation(after);
    // A run can open when it leans on the text after it and close when it leans on the text before
    // it. With spaces on both sides, as in "a * b", it does neither.
    const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    bool canOpen = leftFlanking;
    bool canClose = rightFlanking;
    // Underscores are stricter, so that names with underscores stay whole: in "a_b_c" each run has
    // letters on both sides, flanks both ways and can neither open nor close.
    if (ch == u'_') {
        canOpen = leftFlanking && (!rightFlanking || beforePunct);
        canClose = rightFlanking && (!leftFlanking || afterPunct);
    }
    // The run gets a node of its own, so pairing can cut characters from it without touching the
    // text around it.
    flush(at);
    const int node = addNode(at, length);
    pending = at + length;
    Delimiter d;
    d.ch = ch;
    d.node = node;
    d.length = length;
    d.originalLength = length;
    d.canOpen = canOpen;
    d.canClose = canClose;
    d.prev = delimiterTail;
    const int index = int(delimiters.size());
    if (delimiterTail >= 0)
        delimiters[delimiterTail].next = index;
    else
        delimiterHead = index;
    delimiters.append(d);
    delimiterTail = index;
}

void InlineParser::removeDelimiter(int index)
{
    Delimiter& d = delimiters[index];
    if (d.removed)
        return;
    // Unlinking at the head or the tail has to move delimiterHead or delimiterTail, since later
    // walks and new brackets start from them.
    if (d.prev >= 0)
        delimiters[d.prev].next = d.next;
    else
        delimiterHead = d.next;
    if (d.next >= 0)
        delimiters[d.next].prev = d.prev;
    else
        delimiterTail = d.prev;
    d.removed = true;
}

// Emphasis by delimiter runs, as CommonMark pairs them, for the delimiters above `bottom`.
bool InlineParser::processEmphasis(int bottom)
{
    // The lowest opener worth looking at again, per character, closer length mod 3 and whether the closer can open.
    std::array<int, 18> openersBottom;
    // Starting at `bottom` keeps the first searches from reaching below it.
    openersBottom.fill(bottom);
    // Three characters, three remainders and two values of canOpen make the 18 slots. A closing
    // "**" that cannot open gets 0 * 6 + 2 * 2 + 0 = 4.
    const auto key = [](const Delimiter& closer) {
        const int ch = closer.ch == u'*' ? 0 : closer.ch == u'_' ? 1 : 2;
        return ch * 6 + int(closer.originalLength % 3) * 2 + (closer.canOpen ? 1 : 0);
    };

    // A bracket's bottom stays in the list while the bracket is open; should it not, the next live one is sought.
    int current = bottom < 0 ? delimiterHead : delimiters[bottom].next;
    if (bottom >= 0 && delimiters[bottom].removed) {
        current = -1;
        for (int i = bottom + 1; i < delimiters.size() && current < 0; ++i) {
            if (!spend())
                return false;
            if (!delimiters[i].removed)
                current = i;
        }
    }
    while (current >= 0) {
        if (!spend())
            return false;
        Delimiter& closer = delimiters[current];
        if (!closer.canClose) {
            current = closer.next;
            continue;
        }
        // Openers at or below the floor have already been refused for a closer of this key, so
        // looking at them again would only cost steps.
        const int floor = std::max(bottom, openersBottom[key(closer)]);
        int opener = closer.prev;
        bool found = false;
        while (opener >= 0 && opener > floor) {
            if (!spend())
                return false;
            const Delimiter& candidate = delimiters[opener];
            if (candidate.ch == closer.ch && candidate.canOpen) {
                // In "*a**b*" the "**" could close as well as open, and 1 + 2 is a multiple of 3,
                // so it does not pair with the first "*". The outer pair matches instead and the
                // "**" stays as text.
                bool oddMatch = false;
                if (closer.ch != u'~')
                    oddMatch = (candidate.canClose || closer.canOpen) && closer.originalLength % 3 != 0 &&
                               (candidate.originalLength + closer.originalLength) % 3 == 0;
                if (!oddMatch) {
                    found = true;
                    break;
                }
            }
            opener = candidate.prev;
        }
        if (!found) {
            // The search has seen everything up to the previous delimiter, so the next closer with
            // this key can stop there.
            openersBottom[key(closer)] = closer.prev;
            const int next = closer.next;
            // A run that cannot open either is of no more use; one that can stays in the list for
            // a later closer.
            if (!closer.canOpen)
                removeDelimiter(current);
            current = next;
            continue;
        }

        Delimiter& open = delimiters[opener];
        // Two characters are taken when both sides have them. "***a***" pairs two for strong
        // first, then the one left on each side for emphasis, both around the same node.
        const qsizetype use = (closer.ch == u'~' || (closer.length >= 2 && open.length >= 2)) ? 2 : 1;
        // Characters are taken from the inner side of each run: the end of the opener and the
        // start of the closer. What remains of either is therefore outside the new span.
        nodes[open.node].length -= use;
        nodes[closer.node].start += use;
        nodes[closer.node].length -= use;
        const SpanKind kind = closer.ch == u'~' ? SpanKind::strikethrough
                              : use == 2        ? SpanKind::strong
                                                : SpanKind::emphasis;
        spans.append(Span{open.node + 1, closer.node, kind});
        // Delimiters between the two can no longer pair, which keeps spans nested. In "*a _b* c_"
        // the first underscore is dropped here, so the last one finds no opener and both stay
        // text.
        for (int between = open.next; between >= 0 && between != current;) {
            if (!spend())
                return false;
            const int next = delimiters[between].next;
            removeDelimiter(between);
            between = next;
        }
        open.length -= use;
        closer.length -= use;
        if (open.length == 0)
            removeDelimiter(opener);
        // A closer with characters left stays current and looks for a further opener in the next
        // round.
        if (closer.length == 0) {
            const int next = closer.next;
            removeDelimiter(current);
            current = next;
        }
    }
    // What is left above the bottom is literal text.
    for (int i = delimiterTail; i > bottom;) {
        if (!spend())
            return false;
        const int prev = delimiters[i].prev;
        removeDelimiter(i);
        i = prev;
    }
    return true;
}

qsizetype InlineParser::skipSpace(qsizetype at, bool& sawAny) const
{
    // At most one line break is skipped, so a blank line ends the search for the rest of the link.
    bool lineEnding = false;
    while (at < n) {
        const QChar c = s[at];
        if (c == u' ' || c == u'\t') {
            ++at;
        } else if (c == u'\n' && !lineEnding) {
            lineEnding = true;
            ++at;
        } else {
            break;
        }
        // Set but never cleared, so a caller that uses it has to reset it first.
        sawAny = true;
    }
    return at;
}

// The "(destination "title")" after a "]", CommonMark's inline link.
std::optional<InlineParser::LinkTail> InlineParser::linkTail(qsizetype at)
{
    if (at >= n || s[at] != u'(')
        return std::nullopt;
    bool space = false;
    qsizetype i = skipSpace(at + 1, space);
    QString destination;
    const auto take = [&](qsizetype from, qsizetype to) {
        // Backslash escapes resolved.
        for (qsizetype k = from; k < to; ++k) {
            // Only a backslash before ASCII punctuation is dropped: "\)" becomes ")" while "\b"
            // keeps its backslash.
            if (s[k] == u'\\' && k + 1 < to && isAsciiPunctuation(s[k + 1].unicode()))
                ++k;
            destination.append(s[k]);
        }
    };
    // In angle brackets the destination may contain spaces and unbalanced parentheses, but no line
    // break and no unescaped "<".
    if (i < n && s[i] == u'<') {
        const qsizetype from = i + 1;
        qsizetype k = from;
        while (true) {
            if (k >= n || !spend())
                return std::nullopt;
            const QChar c = s[k];
            if (c == u'\\' && k + 1 < n && isAsciiPunctuation(s[k + 1].unicode())) {
                k += 2;
                continue;
            }
            if (c == u'\n' || c == u'<')
                return std::nullopt;
            if (c == u'>')
                break;
            ++k;
        }
        take(from, k);
        i = k + 1;
    } else if (i < n && s[i] != u')') {
        const qsizetype from = i;
        // Balanced parentheses belong to the destination: "(a(b)c)" gives "a(b)c", since the first
        // ")" only brings the depth back to 0. More than 32 open at once give no link.
        int depth = 0;
        while (i < n) {
            if (!spend())
                return std::nullopt;
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < n && isAsciiPunctuation(s[i + 1].unicode())) {
                i += 2;
                continue;
            }
            if (c == u'(') {
                if (++depth > 32)
                    return std::nullopt;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
                break;
            }
            ++i;
        }
        if (depth != 0)
            return std::nullopt;
        take(from, i);
    }

    // A title has to be set off by white space: in (<b>"c") none follows the ">", so the quote is
    // taken for no title and the final check for ")" fails.
    space = false;
    i = skipSpace(i, space);
    if (space && i < n && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'(')) {
        const char16_t close = s[i] == u'(' ? u')' : s[i].unicode();
        const bool parenthesised = s[i] == u'(';
        ++i;
        while (true) {
            if (i >= n || !spend())
                return std::nullopt;
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < n && isAsciiPunctuation(s[i + 1].unicode())) {
                i += 2;
                continue;
            }
            if (c == close)
                break;
            // Within a title in parentheses another "(" must be escaped, or this is no link.
            if (parenthesised && c == u'(')
                return std::nullopt;
            ++i;
        }
        ++i;
        bool ignored = false;
        i = skipSpace(i, ignored);
    }
    if (i >= n || s[i] != u')')
        return std::nullopt;
    // `end` is just past the ")", where the main scan goes on.
    return LinkTail{destination, i + 1};
}

// A URI or e-mail autolink in angle brackets at `at`: its destination and the position after ">".
std::optional<std::pair<QString, qsizetype>> InlineParser::autolink(qsizetype at, qsizetype& textStart,
                                                                    qsizetype& textLength)
{
    const auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto isAsciiAlnum = [&](QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); };
    const qsizetype from = at + 1;

    // scheme ":" then anything but controls, spaces and angle brackets.
    qsizetype i = from;
    if (i < n && isAsciiLetter(s[i])) {
        ++i;
        // Reads up to 33 characters, one more than a scheme may have, so that one that is too long
        // fails the length check below instead of being cut.
        while (i < n && i - from < 33 && (isAsciiAlnum(s[i]) || s[i] == u'+' || s[i] == u'.' || s[i] == u'-'))
            ++i;
        const qsizetype schemeLength = i - from;
        if (schemeLength >= 2 && schemeLength <= 32 && i < n && s[i] == u':') {
            ++i;
            while (i < n) {
                if (!spend())
                    return std::nullopt;
                const char16_t c = s[i].unicode();
                if (c == u'>') {
                    textStart = from;
                    textLength = i - from;
                    // The scheme is part of both the destination and the text shown, so
                    // "<https:x>" shows "https:x".
                    return std::make_pair(s.mid(from, i - from), i + 1);
                }
                if (c <= 0x20 || c == 0x7F || c == u'<')
                    break;
                ++i;
            }
        }
    }

    // local "@" domain, as CommonMark's e-mail autolink.
    static constexpr QStringView localExtra = u".!#$%&'*+/=?^_`{|}~-";
    // Starts over from the "<": what was read as a possible scheme may be the local part of an
    // address.
    i = from;
    while (i < n && (isAsciiAlnum(s[i]) || localExtra.contains(s[i]))) {
        if (!spend())
            return std::nullopt;
        ++i;
    }
    if (i == from || i >= n || s[i] != u'@')
        return std::nullopt;
    ++i;
    while (true) {
        const qsizetype label = i;
        // A label longer than 63 characters stops here in front of a further character, which is
        // neither "." nor ">", so the address is refused.
        while (i < n && (isAsciiAlnum(s[i]) || s[i] == u'-') && i - label < 63) {
            if (!spend())
                return std::nullopt;
            ++i;
        }
        if (i == label || s[label] == u'-' || s[i - 1] == u'-')
            return std::nullopt;
        if (i < n && s[i] == u'.') {
            ++i;
            continue;
        }
        break;
    }
    if (i >= n || s[i] != u'>')
        return std::nullopt;
    textStart = from;
    textLength = i - from;
    return std::make_pair(QStringLiteral("mailto:") + s.mid(from, i - from), i + 1);
}

std::optional<MarkdownInlineText> InlineParser::parse()
{
    // Backtick runs, so that a code span finds its closer without scanning ahead each time.
    for (qsizetype i = 0; i < n;) {
        if (s[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && s[end] == u'`')
            ++end;
        // Keyed by the whole run's length, since a code span closes only on a run exactly as long
        // as the one that opened it.
        backtickRuns[end - i].append(i);
        i = end;
    }

    // An upper bound: a "]" that is escaped or inside code is counted but never reached as a
    // closer. That costs at most a bracket kept for nothing.
    closersLeft = std::count(s.cbegin(), s.cend(), u']');
    qsizetype i = 0;
    while (i < n) {
        if (!spend())
            return std::nullopt;
        const QChar c = s[i];
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 < n && isAsciiPunctuation(s[i + 1].unicode())) {
                flush(i);
                // The escaped character gets its own node and is stepped over, so it cannot act as
                // syntax: "\*a*" shows "*a*" without emphasis.
                addNode(i + 1, 1);
                i += 2;
                pending = i;
            } else {
                ++i;
            }
            break;
        case u'`': {
            qsizetype run = i;
            while (run < n && s[run] == u'`')
                ++run;
            const qsizetype length = run - i;
            const std::optional<qsizetype> closer = backtickCloser(run, length);
            if (!closer) {
                // The whole run is stepped over, so that a part of it is not tried as a shorter
                // opener.
                i = run;
                break;
            }
            flush(i);
            qsizetype from = run;
            qsizetype to = *closer;
            // One space on each side is stripped when both are there and the content is not only spaces.
            if (to - from >= 2 && s[from] == u' ' && s[to - 1] == u' ') {
                bool onlySpaces = true;
                for (qsizetype k = from; k < to && onlySpaces; ++k)
                    onlySpaces = s[k] == u' ';
                if (!onlySpaces) {
                    ++from;
                    --to;
                }
            }
            addNode(from, to - from, true);
            i = *closer + length;
            pending = i;
            break;
        }
        case u'*':
        case u'_':
        case u'~': {
            qsizetype run = i;
            while (run < n && s[run] == c)
                ++run;
            // Only exactly two tildes strike through; one, or three and more, stay as text.
            if (c == u'~' && run - i != 2) {
                i = run;
                break;
            }
            pushDelimiterRun(i, run - i);
            i = run;
            break;
        }
        case u'!':
        case u'^':
            // An image or caret opener only takes up a "]": it stays text, so it needs no node of its own.
            if (i + 1 < n && s[i + 1] == u'[') {
                if (closersLeft > 0)
                    brackets.append(Bracket{-1, delimiterTail, c == u'!' ? BracketKind::image : BracketKind::caret,
                                            bracketSequence++});
                // Steps over the "[" as well, or it would be taken for a link opener in the next
                // round.
                i += 2;
            } else {
                ++i;
            }
            break;
        case u'[': {
            // With no "]" left, the bracket can never open a link: it is text.
            if (closersLeft > 0) {
                flush(i);
                const int node = addNode(i, 1);
                brackets.append(Bracket{node, delimiterTail, BracketKind::link, bracketSequence++});
                pending = i + 1;
            }
            ++i;
            break;
        }
        case u']': {
            --closersLeft;
            if (brackets.isEmpty()) {
                ++i;
                break;
            }
            // The opener is used up whether or not a link comes of it, so each "]" answers to the
            // nearest open bracket.
            const Bracket opener = brackets.takeLast();
            // Images and the caret attribute syntax stay as written; a link inside a link is none.
            if (opener.kind != BracketKind::link || opener.sequence < inactiveBelow) {
                ++i;
                break;
            }
            const std::optional<LinkTail> tail = linkTail(i + 1);
            if (!tail) {
                ++i;
                break;
            }
            // Has to come before the link span is made, so that the last piece of the link's text
            // has its node and the span's end includes it.
            flush(i);
            // Pairs the delimiters inside the link's text and removes the rest, so no emphasis can
            // start inside the link and end outside it.
            if (!processEmphasis(opener.delimiterBottom))
                return std::nullopt;
            links.append(tail->destination);
            // Hides the "[". The "]" and the tail never get a node, as `pending` jumps past them.
            nodes[opener.node].length = 0;
            linkSpans.append(LinkSpan{opener.node + 1, int(nodes.size()), int(links.size() - 1)});
            // Brackets still open around this link have lower sequences and go dead: in "[a [b](u)
            // c](v)" the outer one is 0, the inner one is 1, and only "b" becomes a link.
            inactiveBelow = opener.sequence;
            i = tail->end;
            pending = i;
            break;
        }
        case u'<': {
            qsizetype textStart = 0;
            qsizetype textLength = 0;
            const auto found = autolink(i, textStart, textLength);
            if (!found) {
                // autolink() gives nothing both for ordinary text and when the budget ran out;
                // only the second ends the parse.
                if (used > budget)
                    return std::nullopt;
                ++i;
                break;
            }
            flush(i);
            links.append(found->first);
            addNode(textStart, textLength, false, int(links.size() - 1));
            i = found->second;
            pending = i;
            break;
        }
        default:
            ++i;
            break;
        }
    }
    // The rest of the text must have its node before the delimiters outside links are paired and
    // the nodes assembled.
    flush(n);
    if (!processEmphasis(-1))
        return std::nullopt;
    return assemble();
}

MarkdownInlineText InlineParser::assemble() const
{
    const qsizetype count = nodes.size();
    // Depth changes per node, only when there are spans to count.
    const qsizetype depths = spans.isEmpty() ? 0 : count + 1;
    QList<int> emphasis(depths, 0);
    QList<int> strong(depths, 0);
    QList<int> strike(depths, 0);
    for (const Span& span : spans) {
        QList<int>& depth = span.kind == SpanKind::emphasis ? emphasis
                            : span.kind == SpanKind::strong ? strong
                                                            : strike;
        // Only the two ends of a span are marked, and the running sums below give the depth at
        // each node. A span [1, 3) adds 1 at node 1 and takes it off at node 3, so nodes 1 and 2
        // are covered.
        depth[span.from] += 1;
        depth[span.to] -= 1;
    }
    QList<int> linkOf(linkSpans.isEmpty() ? 0 : count, -1);
    for (qsizetype i = 0; i < linkOf.size(); ++i)
        linkOf[i] = nodes[i].link;
    for (const LinkSpan& span : linkSpans) {
        for (int i = span.from; i < span.to; ++i) {
            // A node with a link of its own, from an autolink, keeps it inside a surrounding link.
            if (linkOf[i] < 0)
                linkOf[i] = span.link;
        }
    }

    MarkdownInlineText result;
    result.text.reserve(n);
    int e = 0;
    int b = 0;
    int k = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // The sums have to be updated before an empty node is skipped, because a span may begin or
        // end at one.
        if (depths > 0) {
            e += emphasis[i];
            b += strong[i];
            k += strike[i];
        }
        const Node& node = nodes[i];
        if (node.length <= 0)
            continue;
        MarkdownInlineRun run;
        // A position in the text being built, not in the source, from which syntax has been
        // dropped.
        run.start = result.text.size();
        run.length = node.length;
        run.emphasis = e > 0;
        run.strong = b > 0;
        run.strikethrough = k > 0;
        run.code = node.code;
        const int link = linkOf.isEmpty() ? node.link : linkOf[i];
        if (link >= 0)
            run.link = links[link];
        result.text.append(QStringView(s).mid(node.start, node.length));
        // Neighbouring nodes of one style become one run: "a\*b" has three nodes but gives a
        // single run over "a*b".
        if (!result.runs.isEmpty() && result.runs.last().sameStyle(run))
            result.runs.last().length += run.length;
        else
            result.runs.append(std::move(run));
    }
    return result;
}

MarkdownInlineText plainInline(const QString& text)
{
    // Without syntax the text is one unstyled run, and an empty text has no runs, just as
    // assemble() gives none for it.
    MarkdownInlineText result{text, {}};
    if (!text.isEmpty())
        result.runs.append(MarkdownInlineRun{0, text.size(), false, false, false, false, std::nullopt});
    return result;
}

} // namespace

MarkdownInlineText MarkdownParser::inlineText(const QString& text)
{
    const QString decoded = HTMLEntities::decode(text);
    // The characters that can begin inline syntax. "]", "!" and "^" are absent because they matter
    // only together with a "[".
    static constexpr QStringView syntax = u"\\`*_~[<";
    if (std::none_of(decoded.cbegin(), decoded.cend(), [](QChar c) { return syntax.contains(c); }))
        return plainInline(decoded);
    // The parser keeps a reference to `decoded`, and its nodes are offsets into it, so it must
    // stay unchanged until parse() returns.
    InlineParser parser(decoded);
    if (std::optional<MarkdownInlineText> parsed = parser.parse())
        return std::move(*parsed);
    // Out of budget: the text is shown as written, with its entities decoded.
    return plainInline(decoded);
}

// Link policy

const QSet<QString>& MarkdownLinkPolicy::allowedSchemes()
{
    // Written in lower case, as allows() looks schemes up in that form.
    static const QSet<QString> schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return schemes;
}

bool MarkdownLinkPolicy::allows(const QUrl& url)
{
    const QString scheme = url.scheme();
    // An address without a scheme, such as "page.html", is refused.
    return !scheme.isEmpty() && allowedSchemes().contains(scheme.toLower());
}
