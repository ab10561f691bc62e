// The Markdown parser: each line rule in its order with its edge cases and line endings, the inline formatter
// (entities first, code spans, emphasis, strikethrough, links, autolinks, literal text, the fallback) and the link
// policy.
#include "Model/MarkdownParser.h"

#include <QtTest>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One line per block: "h2:Title", "p:text", "li1 -:text", "li0 [x]:text", "li0 3.:text", "code:…", "quote:…",
// "rule".
QStringList describe(const QList<MarkdownBlock>& blocks)
{
    QStringList out;
    for (const MarkdownBlock& b : blocks) {
        // There is no default branch: a kind not handled here adds no line, and the comparison
        // with the expected list then fails.
        switch (b.kind) {
        case MarkdownBlock::Kind::heading:
            out.append(QStringLiteral("h%1:%2").arg(b.level).arg(b.text));
            break;
        case MarkdownBlock::Kind::paragraph:
            out.append(QStringLiteral("p:") + b.text);
            break;
        // The braces give marker its own scope; without them the later case labels would jump over
        // its initialisation, which C++ forbids.
        case MarkdownBlock::Kind::listItem: {
            QString marker;
            switch (b.marker.kind) {
            case MarkdownListMarker::Kind::bullet:
                marker = QStringLiteral("-");
                break;
            case MarkdownListMarker::Kind::checkbox:
                marker = b.marker.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
                break;
            case MarkdownListMarker::Kind::ordered:
                // The closing character is not part of the output: "12)" and "12." both show as
                // "12.".
                marker = QString::number(b.marker.number) + u'.';
                break;
            }
            // Marker and text go in with one two-argument arg() call, so a "%3" or similar inside
            // the marker or the text is not taken for a placeholder.
            out.append(QStringLiteral("li%1 %2:%3").arg(b.depth).arg(marker, b.text));
            break;
        }
        case MarkdownBlock::Kind::codeBlock:
            out.append(QStringLiteral("code:") + b.text);
            break;
        case MarkdownBlock::Kind::quote:
            out.append(QStringLiteral("quote:") + b.text);
            break;
        case MarkdownBlock::Kind::rule:
            out.append(QStringLiteral("rule"));
            break;
        }
    }
    return out;
}

// One entry per run: its styles ("em", "strong", "strike", "code", ">destination"), then "|" and its text.
QStringList describe(const MarkdownInlineText& formatted)
{
    QStringList out;
    // The position where the next run has to begin. It starts at 0, so text left out before the
    // first run is noticed as well.
    qsizetype expectedStart = 0;
    for (const MarkdownInlineRun& run : formatted.runs) {
        // The runs cover the text exactly, in order.
        if (run.start != expectedStart || run.length <= 0)
            out.append(QStringLiteral("!gap"));
        // Continues from the run's real end even after a gap, so one misplaced run does not mark
        // the correct ones after it.
        expectedStart = run.start + run.length;
        // Styles are added in a fixed order, so "em+strong" says nothing about which of the two
        // was the outer one.
        QStringList styles;
        if (run.emphasis)
            styles.append(QStringLiteral("em"));
        if (run.strong)
            styles.append(QStringLiteral("strong"));
        if (run.strikethrough)
            styles.append(QStringLiteral("strike"));
        if (run.code)
            styles.append(QStringLiteral("code"));
        // An empty destination is still a link and shows as a lone ">", which keeps it apart from
        // unlinked text.
        if (run.link)
            styles.append(u'>' + *run.link);
        out.append(styles.join(u'+') + u'|' + formatted.text.mid(run.start, run.length));
    }
    // Catches text after the last run. Empty text without runs passes, since both sides are 0.
    if (expectedStart != formatted.text.size())
        out.append(QStringLiteral("!uncovered"));
    return out;
}

} // namespace

class TestMarkdownParser : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank") << " \t\n\r\n  \n" << QStringList{};
        // A single line break inside a paragraph becomes one space.
        QTest::newRow("two lines join") << "one\ntwo" << QStringList{"p:one two"};
        QTest::newRow("lines trimmed") << "  one  \n\ttwo\t" << QStringList{"p:one two"};
        QTest::newRow("blank line splits") << "one\n\ntwo" << QStringList{"p:one", "p:two"};
        // CR LF has to count as one line end; counted as two, it would put a blank line between
        // "one" and "two" and split the paragraph.
        QTest::newRow("CR LF") << "one\r\ntwo\r\n\r\nthree" << QStringList{"p:one two", "p:three"};
        QTest::newRow("lone CR") << "one\rtwo\r\rthree" << QStringList{"p:one two", "p:three"};
        // Ideographic space, no-break space and em space are trimmed like ASCII blanks, and the
        // last line, holding only an em space, counts as blank.
        QTest::newRow("unicode spaces trimmed") << u("\u3000one\u00a0\n\u2003") << QStringList{"p:one"};
        // A form feed is neither trimmed nor blank, so it makes a paragraph of its own.
        QTest::newRow("form feed is no blank") << "\f" << QStringList{"p:\f"};

        // Fences
        QTest::newRow("fence with language") << "```swift\nlet x = 1\n```" << QStringList{"code:let x = 1"};
        // A closed fence pair gives a block even with nothing inside, while an opening fence at
        // the end of the text gives none.
        QTest::newRow("empty code block") << "```\n```" << QStringList{"code:"};
        QTest::newRow("lone fence") << "```" << QStringList{};
        // Without a closing fence the code runs to the end of the text, with indentation, blank
        // lines and trailing spaces intact.
        QTest::newRow("unclosed keeps lines as written")
            << "```\n    indented\n\nlast  " << QStringList{"code:    indented\n\nlast  "};
        // Backtick and tilde fences are interchangeable: a block opened by one is closed by the
        // other.
        QTest::newRow("fences of either kind close")
            << "text\n```\ncode\n~~~\nmore" << QStringList{"p:text", "code:code", "p:more"};
        // Fence lines may be indented, and here the closing one has six spaces. Nothing between
        // them is parsed as a heading or a list.
        QTest::newRow("indented fence, markdown inside literal")
            << "   ~~~\n# not a heading\n- not a list\n      ```" << QStringList{"code:# not a heading\n- not a list"};
        QTest::newRow("fence after paragraph line") << "para\n```\nx\n```" << QStringList{"p:para", "code:x"};
        // Line ends inside code are normalised to a single LF, and the empty line between a and b
        // survives.
        QTest::newRow("code keeps CR LF lines apart") << "```\r\na\r\n\r\nb\r\n```" << QStringList{"code:a\n\nb"};

        // Rules
        QTest::newRow("rule") << "---" << QStringList{"rule"};
        QTest::newRow("indented long rule with spaces after") << "  ------   " << QStringList{"rule"};
        QTest::newRow("two hyphens") << "--" << QStringList{"p:--"};
        // The spaces make this a bullet whose text is "- -". A rule needs the hyphens side by
        // side.
        QTest::newRow("spaced hyphens are a bullet") << "- - -" << QStringList{"li0 -:- -"};
        QTest::newRow("asterisks are no rule") << "***" << QStringList{"p:***"};
        // Hyphens under a line of text do not turn it into a heading, as they would in standard
        // Markdown; they end the paragraph and stand as a rule.
        QTest::newRow("paragraph then rule") << "text\n---" << QStringList{"p:text", "rule"};

        // Headings
        QTest::newRow("level 1") << "# Title" << QStringList{"h1:Title"};
        QTest::newRow("level 6") << "###### Six" << QStringList{"h6:Six"};
        // Six is the deepest level. A longer run is not cut down to six but leaves the whole line
        // as text.
        QTest::newRow("seven is a paragraph") << "####### Seven" << QStringList{"p:####### Seven"};
        QTest::newRow("no space") << "#Title" << QStringList{"p:#Title"};
        QTest::newRow("lone hash") << "#" << QStringList{"p:#"};
        // Only a space may follow the hashes. With a tab the line stays a paragraph, and the tab
        // is kept.
        QTest::newRow("tab is no space") << "#\tTitle" << QStringList{"p:#\tTitle"};
        // Trailing hashes belong to the title, where standard Markdown would drop them.
        QTest::newRow("closing run stays") << "## Title ##" << QStringList{"h2:Title ##"};
        QTest::newRow("indented heading") << "   ### Deep  " << QStringList{"h3:Deep"};
        // The accent joins the hash into one visible character, so the line does not start with a
        // plain hash. The next row does the same to the space.
        QTest::newRow("hash with a combining mark") << u("#\u0301 Title") << QStringList{u("p:#\u0301 Title")};
        QTest::newRow("space with a combining mark") << u("# \u0301Title") << QStringList{u("p:# \u0301Title")};
        QTest::newRow("heading ends a paragraph") << "text\n# Head\nmore" << QStringList{"p:text", "h1:Head", "p:more"};

        // List items
        QTest::newRow("bullet depth 0") << "- item" << QStringList{"li0 -:item"};
        QTest::newRow("one space depth 0") << " - item" << QStringList{"li0 -:item"};
        // The depths in these rows fit one rule: indentation width divided by two, a tab counting
        // as four, with 3 as the limit. Ten spaces would give 5 and are held at 3.
        QTest::newRow("two spaces depth 1") << "  * item" << QStringList{"li1 -:item"};
        QTest::newRow("tab depth 2") << "\t+ item" << QStringList{"li2 -:item"};
        QTest::newRow("two tabs depth 3") << "\t\t- item" << QStringList{"li3 -:item"};
        QTest::newRow("ten spaces depth 3") << "          - item" << QStringList{"li3 -:item"};
        // Indentation alone makes no code block, unlike in standard Markdown; only fences do.
        QTest::newRow("four spaces is no code") << "    text" << QStringList{"p:text"};
        QTest::newRow("unchecked") << "- [ ] todo" << QStringList{"li0 [ ]:todo"};
        QTest::newRow("checked x") << "* [x] done" << QStringList{"li0 [x]:done"};
        QTest::newRow("checked X") << "+ [X] done" << QStringList{"li0 [x]:done"};
        // A checkbox needs a space after its closing bracket. Without it the brackets are the text
        // of an ordinary bullet.
        QTest::newRow("brackets without space") << "- [ ]" << QStringList{"li0 -:[ ]"};
        QTest::newRow("other letter") << "- [y] maybe" << QStringList{"li0 -:[y] maybe"};
        // Only the one space that belongs to the marker is removed; the other two stay in the
        // item's text.
        QTest::newRow("extra spaces stay") << "-   spaced" << QStringList{"li0 -:  spaced"};
        QTest::newRow("hyphen and word") << "-word" << QStringList{"p:-word"};
        QTest::newRow("lone hyphen") << "-" << QStringList{"p:-"};
        QTest::newRow("bullet with a combining mark") << u("-\u0301 item") << QStringList{u("p:-\u0301 item")};
        // An item is a single line: a plain line after it starts a paragraph and is not joined to
        // the item.
        QTest::newRow("bullet then plain line") << "- item\nplain" << QStringList{"li0 -:item", "p:plain"};

        QTest::newRow("ordered dot") << "3. third" << QStringList{"li0 3.:third"};
        QTest::newRow("ordered paren") << "12) twelfth" << QStringList{"li0 12.:twelfth"};
        // The number is stored as a value, so its leading zeros are lost.
        QTest::newRow("leading zeros vanish") << "007. bond" << QStringList{"li0 7.:bond"};
        // Each item keeps the number it was written with, so three items marked 3 are not
        // renumbered to 3, 4 and 5.
        QTest::newRow("as written, not counted")
            << "3. a\n3. b\n3. c" << QStringList{"li0 3.:a", "li0 3.:b", "li0 3.:c"};
        QTest::newRow("no space after period") << "1.text" << QStringList{"p:1.text"};
        QTest::newRow("period at the end") << "1." << QStringList{"p:1."};
        // This is the largest signed 64-bit value. One more, in the next row, no longer fits, and
        // the line falls back to a paragraph instead of wrapping.
        QTest::newRow("largest number") << "9223372036854775807. max" << QStringList{"li0 9223372036854775807.:max"};
        QTest::newRow("too large") << "9223372036854775808. big" << QStringList{"p:9223372036854775808. big"};
        // Only ASCII digits form a list number. An Arabic-Indic three here and a superscript two
        // in the next row leave the line as text.
        QTest::newRow("other numerals do not parse") << u("\u0663. three") << QStringList{u("p:\u0663. three")};
        QTest::newRow("digit and other numeral") << u("1\u00b2. x") << QStringList{u("p:1\u00b2. x")};
        QTest::newRow("digit with a combining mark") << u("1\u0301. x") << QStringList{u("p:1\u0301. x")};
        QTest::newRow("indented ordered") << "    2. nested" << QStringList{"li2 2.:nested"};

        // Quotes
        QTest::newRow("quote") << "> quoted  " << QStringList{"quote:quoted"};
        // A lone ">" is already a quote, with empty text, whereas a lone "#" or "-" stays a
        // paragraph.
        QTest::newRow("lone marker") << ">" << QStringList{"quote:"};
        QTest::newRow("no space") << ">text" << QStringList{"p:>text"};
        // Quote lines next to each other are not merged; each makes its own block.
        QTest::newRow("two quotes") << "> a\n> b" << QStringList{"quote:a", "quote:b"};
        QTest::newRow("spaces inside trimmed") << ">    deep" << QStringList{"quote:deep"};

        // Runs the line kinds against each other with almost no blank lines, so each one has to
        // end the block before it. The two spaces before "2." give depth 1.
        QTest::newRow("mixed")
            << "# Plan\nIntro line\ncontinued\n\n- [x] one\n  2. two\n> note\n---\n```\ncode\n```\nend"
            << QStringList{
                   "h1:Plan", "p:Intro line continued", "li0 [x]:one", "li1 2.:two", "quote:note", "rule", "code:code",
                   "p:end"};
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(MarkdownParser::blocks(text)), expected);
    }

    void hostileTextsStayLinear()
    {
        // One long line, deep indentation, control characters and a lone surrogate: each gives a result.
        QCOMPARE(MarkdownParser::blocks(QString(100'000, u'x')).size(), 1);
        // The depth limit holds for any indentation: 5,000 spaces still give depth 3.
        QCOMPARE(describe(MarkdownParser::blocks(QString(5'000, u' ') + QStringLiteral("- deep"))),
                 QStringList{"li3 -:deep"});
        // A NUL, an unpaired surrogate and control characters come before the hash, so the line
        // does not begin with a heading marker.
        const QString odd = QString(QChar(0)) + QChar(0xD800) + QStringLiteral("\x01\v# x");
        QCOMPARE(MarkdownParser::blocks(odd).size(), 1);
        QCOMPARE(describe(MarkdownParser::blocks(QString(QChar(0xDC00)) + QStringLiteral(" - a"))).size(), 1);
    }

    void blocksAreValues()
    {
        const QList<MarkdownBlock> a = MarkdownParser::blocks(QStringLiteral("- [x] one\n3. two"));
        QCOMPARE(a, MarkdownParser::blocks(QStringLiteral("- [x] one\n3. two")));
        // Equality reaches into the marker: this row differs only in the checkbox state, the next
        // only in the item's number.
        QVERIFY(a != MarkdownParser::blocks(QStringLiteral("- [ ] one\n3. two")));
        QVERIFY(a != MarkdownParser::blocks(QStringLiteral("- [x] one\n4. two")));
        QCOMPARE(a.first(), MarkdownBlock::listItem(0, MarkdownListMarker::checkbox(true), QStringLiteral("one")));
        QVERIFY(MarkdownBlock::heading(1, QStringLiteral("a")) != MarkdownBlock::heading(2, QStringLiteral("a")));
        // Equal text does not make blocks equal when their kinds differ.
        QVERIFY(MarkdownBlock::quote(QStringLiteral("a")) != MarkdownBlock::paragraph(QStringLiteral("a")));
    }

    void inlineText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs");

        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("plain") << "just words" << QStringList{"|just words"};
        // Unlike the block parser, the inline formatter neither trims nor joins lines.
        QTest::newRow("white space kept") << "a  b\n\n c  " << QStringList{"|a  b\n\n c  "};

        // Entities first
        QTest::newRow("named ampersand") << "Tom &amp; Jerry" << QStringList{"|Tom & Jerry"};
        // Entities are decoded before the markup is read, so this text becomes "*word*" and the
        // asterisks work as delimiters.
        QTest::newRow("numeric asterisks emphasise") << "&#42;word&#42;" << QStringList{"em|word"};
        QTest::newRow("encoded angle bracket") << "&lt;b&gt;" << QStringList{"|<b>"};

        // Emphasis
        QTest::newRow("emphasis") << "an *odd* day" << QStringList{"|an ", "em|odd", "| day"};
        QTest::newRow("underscore emphasis") << "_odd_" << QStringList{"em|odd"};
        QTest::newRow("strong") << "**bold** text" << QStringList{"strong|bold", "| text"};
        QTest::newRow("strong underscores") << "__bold__" << QStringList{"strong|bold"};
        QTest::newRow("both") << "***both***" << QStringList{"em+strong|both"};
        // Runs do not nest. The inner strong part splits the emphasis into three runs, and the
        // middle one carries both styles.
        QTest::newRow("nested") << "*a **b** c*" << QStringList{"em|a ", "em+strong|b", "em| c"};
        // Underscores inside a word are literal, while asterisks inside a word do mark emphasis,
        // as the next row shows.
        QTest::newRow("intraword underscore") << "snake_case_name" << QStringList{"|snake_case_name"};
        QTest::newRow("intraword asterisk")
            << "un*frigging*believable" << QStringList{"|un", "em|frigging", "|believable"};
        QTest::newRow("space after opener") << "* not *" << QStringList{"|* not *"};
        QTest::newRow("unmatched") << "**open" << QStringList{"|**open"};
        // The closing asterisk pairs with the nearer of the two opening ones, and the other is
        // left as text.
        QTest::newRow("left over delimiter") << "**a*" << QStringList{"|*", "em|a"};
        // The middle pair could both open and close. Its length plus that of the first asterisk is
        // 3, a multiple of three, so the two may not match, and the outer asterisks pair up around
        // it.
        QTest::newRow("rule of three") << "*a**b*" << QStringList{"em|a**b"};
        QTest::newRow("strikethrough") << "~~gone~~ here" << QStringList{"strike|gone", "| here"};
        // Strikethrough takes exactly two tildes on each side; one or three stay as they are.
        QTest::newRow("single tilde literal") << "~a~" << QStringList{"|~a~"};
        QTest::newRow("triple tilde literal") << "~~~a~~~" << QStringList{"|~~~a~~~"};

        // Code spans
        QTest::newRow("code") << "run `make test` now" << QStringList{"|run ", "code|make test", "| now"};
        // A span closes only at a backtick run as long as the one that opened it, so the single
        // backtick is content.
        QTest::newRow("double backticks hold one") << "``a ` b``" << QStringList{"code|a ` b"};
        // One space on each side is removed so that code can begin or end with a backtick. A span
        // of nothing but spaces, in the next row, keeps them.
        QTest::newRow("one space stripped each side") << "` `` `" << QStringList{"code|``"};
        QTest::newRow("only spaces kept") << "`  `" << QStringList{"code|  "};
        QTest::newRow("no emphasis inside code") << "`*a*`" << QStringList{"code|*a*"};
        QTest::newRow("unmatched backticks") << "``a`" << QStringList{"|``a`"};
        // The asterisk inside the code span cannot close the emphasis, which therefore runs on to
        // the last one.
        QTest::newRow("code breaks emphasis") << "*a `*` b*" << QStringList{"em|a ", "em+code|*", "em| b"};

        // Escapes
        QTest::newRow("escaped asterisks") << "\\*not\\*" << QStringList{"|*not*"};
        // A backslash escapes punctuation only; before a letter it is an ordinary character and
        // stays.
        QTest::newRow("backslash before a letter") << "C:\\temp" << QStringList{"|C:\\temp"};
        QTest::newRow("escaped backtick") << "\\`a`" << QStringList{"|`a`"};

        // Links
        QTest::newRow("link") << "see [the site](https://example.com) now"
                              << QStringList{"|see ", ">https://example.com|the site", "| now"};
        // The title is accepted as part of the link syntax but does not show up in the destination
        // or the text.
        QTest::newRow("link with title") << "[a](http://x.org \"Title\")" << QStringList{">http://x.org|a"};
        // Angle brackets allow a space in the destination. Without them the space makes the link
        // invalid, as a later row shows.
        QTest::newRow("link in angle brackets") << "[a](<http://x.org/a b>)" << QStringList{">http://x.org/a b|a"};
        // The inner parentheses are counted, so the link ends at the last one.
        QTest::newRow("balanced parentheses") << "[w](https://w.org/A_(b))" << QStringList{">https://w.org/A_(b)|w"};
        QTest::newRow("escape in destination") << "[a](x\\)y)" << QStringList{">x)y|a"};
        QTest::newRow("emphasis in link") << "[*a* b](m)" << QStringList{"em+>m|a", ">m| b"};
        QTest::newRow("link inside emphasis") << "**[a](m)**" << QStringList{"strong+>m|a"};
        // The formatter passes on destinations as written, even ones the link policy refuses, so
        // what it returns has not been checked against MarkdownLinkPolicy.
        QTest::newRow("relative link kept") << "[doc](docs/a.md)" << QStringList{">docs/a.md|doc"};
        QTest::newRow("empty destination") << "[a]()" << QStringList{">|a"};
        QTest::newRow("reference style literal") << "[a][b]" << QStringList{"|[a][b]"};
        QTest::newRow("no destination") << "[a] (b)" << QStringList{"|[a] (b)"};
        QTest::newRow("unclosed") << "[a](b" << QStringList{"|[a](b"};
        QTest::newRow("space in destination") << "[a](b c)" << QStringList{"|[a](b c)"};
        // Links cannot contain links: the inner one wins, and the outer brackets and "(d)" become
        // plain text.
        QTest::newRow("no link in link") << "[a [b](c)](d)" << QStringList{"|[a ", ">c|b", "|](d)"};
        // Images are not supported, and the bracket after "!" does not turn into a link to the
        // picture either.
        QTest::newRow("image literal") << "![alt](pic.png)" << QStringList{"|![alt](pic.png)"};
        // A caret before the bracket switches the link off, whatever the parentheses hold.
        QTest::newRow("caret attributes literal") << "^[text](inflect: true)" << QStringList{"|^[text](inflect: true)"};
        QTest::newRow("caret with a word literal") << "^[text](x)" << QStringList{"|^[text](x)"};
        QTest::newRow("image inside link text") << "[a ![b] c](d)" << QStringList{">d|a ![b] c"};
        // The caret affects only its own pair of brackets; the link after it works as usual.
        QTest::newRow("caret closed before link") << "^[a] [b](c)" << QStringList{"|^[a] ", ">c|b"};
        // An opening bracket that is never closed is literal, and markup after it is still
        // formatted.
        QTest::newRow("bracket after the last closer") << "[a](b) [c *d*" << QStringList{">b|a", "| [c ", "em|d"};
        QTest::newRow("emphasis across an unclosable bracket") << "*a [b* c" << QStringList{"em|a [b", "| c"};

        // Autolinks and raw text
        QTest::newRow("autolink") << "<https://example.com/a?b=c>"
                                  << QStringList{">https://example.com/a?b=c|https://example.com/a?b=c"};
        // Only the destination receives the mailto: prefix; the visible text stays the address
        // itself.
        QTest::newRow("mail autolink") << "mail <ada@example.com>"
                                       << QStringList{"|mail ", ">mailto:ada@example.com|ada@example.com"};
        // Addresses become links only inside angle brackets or in link syntax, not when they stand
        // bare in the text.
        QTest::newRow("bare address literal") << "https://example.com" << QStringList{"|https://example.com"};
        QTest::newRow("raw html literal")
            << "<img src=\"x.png\"> <a href=\"y\">z</a>" << QStringList{"|<img src=\"x.png\"> <a href=\"y\">z</a>"};
        QTest::newRow("space in autolink") << "<http://a b>" << QStringList{"|<http://a b>"};
        // A single letter is too short for a scheme, so the text stays literal with its angle
        // brackets.
        QTest::newRow("one-letter scheme") << "<a:b>" << QStringList{"|<a:b>"};
    }
    void inlineText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, runs);
        QCOMPARE(describe(MarkdownParser::inlineText(text)), runs);
    }

    // Long runs of openers that mostly find no partner, about 100,000 characters each, force the
    // formatter to look for matches again and again. The last row mixes a NUL and unpaired
    // surrogates with delimiters.
    void hostileInlineTextsGiveAResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("asterisks") << QString(100'000, u'*');
        QTest::newRow("brackets") << QString(100'000, u'[');
        QTest::newRow("backticks") << QString(100'000, u'`');
        QTest::newRow("open links") << QStringLiteral("[a](").repeated(25'000);
        QTest::newRow("alternating") << QStringLiteral("*a_").repeated(33'000);
        QTest::newRow("angle brackets") << QStringLiteral("<a@b").repeated(25'000);
        QTest::newRow("control and surrogates")
            << QString(QChar(0)) + QChar(0xD800) + QStringLiteral("*a") + QChar(0xDC00) + QStringLiteral("*\x01");
    }
    void hostileInlineTextsGiveAResult()
    {
        QFETCH(QString, text);
        const MarkdownInlineText formatted = MarkdownParser::inlineText(text);
        // contains() compares whole entries, and each run's entry has a "|" in it, so text from
        // the input cannot be mistaken for one of these marks.
        QVERIFY(!describe(formatted).contains(QStringLiteral("!gap")));
        QVERIFY(!describe(formatted).contains(QStringLiteral("!uncovered")));
        // Delimiters without a partner have to remain as text, so none of these inputs may come
        // out empty.
        QVERIFY(!formatted.text.isEmpty());
    }

    void linkPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("http") << "http://example.com" << true;
        // Schemes are matched without regard to case; QUrl stores them in lower case.
        QTest::newRow("https in capitals") << "HTTPS://example.com" << true;
        QTest::newRow("mailto mixed case") << "MailTo:ada@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom") << "kovra-app://open" << false;
        // An address without a scheme is refused, which covers relative paths and the empty
        // address alike.
        QTest::newRow("relative") << "docs/readme.md" << false;
        QTest::newRow("empty") << "" << false;
    }
    void linkPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(MarkdownLinkPolicy::allows(QUrl(url)), allowed);
        // Comparing the whole set makes a newly allowed scheme fail here even if no row mentions
        // it.
        QCOMPARE(MarkdownLinkPolicy::allowedSchemes(),
                 (QSet<QString>{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}));
    }
};

// This main function creates no application object, so these tests also show that the parser and
// the link policy work without one.
QTEST_APPLESS_MAIN(TestMarkdownParser)
#include "tst_markdownparser.moc"
