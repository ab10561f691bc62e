// The Markdown parser and inline formatter over descriptions and comments (with `markdown.dict`): blocks in their
// ranges, runs that cover each formatted text exactly, and text without Markdown punctuation left alone.
#include "FuzzSupport.h"

#include "Model/MarkdownParser.h"

#include <QStringView>

namespace {

// Characters that can start or take part in inline syntax, entities included.
bool hasSyntax(QStringView text)
{
    static constexpr QStringView syntax = u"\\`*_~[]()<>!^&";
    for (const QChar c : text) {
        if (syntax.contains(c))
            return true;
    }
    return false;
}

void checkInline(const QString& text)
{
    const MarkdownInlineText formatted = MarkdownParser::inlineText(text);
    qsizetype next = 0;
    for (const MarkdownInlineRun& run : formatted.runs) {
        if (run.start != next || run.length <= 0)
            Fuzz::fail("Runs leave a gap, overlap or are empty:", text.toUtf8());
        next = run.start + run.length;
    }
    if (next != formatted.text.size())
        Fuzz::fail("Runs do not cover the formatted text:", text.toUtf8());
    if (!hasSyntax(text)) {
        const bool onePlainRun =
            formatted.runs.size() == (text.isEmpty() ? 0 : 1) &&
            (text.isEmpty() ||
             formatted.runs.first() == MarkdownInlineRun{0, text.size(), false, false, false, false, std::nullopt});
        if (formatted.text != text || !onePlainRun)
            Fuzz::fail("Text without Markdown punctuation came back changed:", text.toUtf8());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Raw UTF-16 as well, so that lone surrogates and U+0000 reach the parser.
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString utf16(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    for (const QString& text : {utf8, utf16}) {
        const QList<MarkdownBlock> blocks = MarkdownParser::blocks(text);
        for (const MarkdownBlock& block : blocks) {
            if (block.kind == MarkdownBlock::Kind::heading && (block.level < 1 || block.level > 6))
                Fuzz::fail("Heading level outside 1...6:", text.toUtf8());
            if (block.kind == MarkdownBlock::Kind::listItem && (block.depth < 0 || block.depth > 3))
                Fuzz::fail("List depth outside 0...3:", text.toUtf8());
            if (block.kind != MarkdownBlock::Kind::codeBlock && block.kind != MarkdownBlock::Kind::rule)
                checkInline(block.text);
        }
        checkInline(text);
    }
    return 0;
}
