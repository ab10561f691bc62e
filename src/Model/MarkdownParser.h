#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The marker of one list line: a number as written, a checkbox, or a bullet.
struct MarkdownListMarker
{
    enum class Kind { ordered, checkbox, bullet };

    Kind kind = Kind::bullet;
    qint64 number = 0;    // ordered only
    bool checked = false; // checkbox only

    static MarkdownListMarker ordered(qint64 number) { return {Kind::ordered, number, false}; }
    static MarkdownListMarker checkbox(bool checked) { return {Kind::checkbox, 0, checked}; }
    static MarkdownListMarker bullet() { return {}; }

    bool operator==(const MarkdownListMarker&) const = default;
};

// One block of a Markdown text. The list is flat: list items are consecutive blocks, `depth` only indents them.
struct MarkdownBlock
{
    enum class Kind { heading, paragraph, listItem, codeBlock, quote, rule };

    Kind kind = Kind::paragraph;
    qint64 level = 0; // heading: 1 to 6
    qint64 depth = 0; // list item: 0 to 3
    MarkdownListMarker marker;
    QString text;

    static MarkdownBlock heading(qint64 level, QString text) { return {Kind::heading, level, 0, {}, std::move(text)}; }
    static MarkdownBlock paragraph(QString text) { return {Kind::paragraph, 0, 0, {}, std::move(text)}; }
    static MarkdownBlock listItem(qint64 depth, MarkdownListMarker marker, QString text)
    {
        return {Kind::listItem, 0, depth, marker, std::move(text)};
    }
    static MarkdownBlock codeBlock(QString text) { return {Kind::codeBlock, 0, 0, {}, std::move(text)}; }
    static MarkdownBlock quote(QString text) { return {Kind::quote, 0, 0, {}, std::move(text)}; }
    static MarkdownBlock rule() { return {Kind::rule, 0, 0, {}, {}}; }

    bool operator==(const MarkdownBlock&) const = default;
};

// A stretch of a block's inline text with one set of styles. `start` and `length` count UTF-16 units of the text.
struct MarkdownInlineRun
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    bool code = false;
    std::optional<QString> link; // the destination as written, escapes resolved

    bool operator==(const MarkdownInlineRun&) const = default;
    bool sameStyle(const MarkdownInlineRun& other) const
    {
        return emphasis == other.emphasis && strong == other.strong && strikethrough == other.strikethrough &&
               code == other.code && link == other.link;
    }
};

// The text of a block as shown, and the runs that cover it exactly, in order (none for an empty text).
struct MarkdownInlineText
{
    QString text;
    QList<MarkdownInlineRun> runs;

    bool operator==(const MarkdownInlineText&) const = default;
};

namespace MarkdownParser {

// The blocks of a whole text. Pure and total: an empty or blank text gives none.
QList<MarkdownBlock> blocks(const QString& text);

// The inline formatting of one block's text: entities decoded first, then code spans, emphasis, strong emphasis,
// strikethrough, inline links and autolinks; every other character stays as written. Never fails: past a work
// budget proportional to the text's length the result is the decoded text as one plain run.
MarkdownInlineText inlineText(const QString& text);

// The line tests, for the tests: a heading from a trimmed line, a list item from an untrimmed one.
std::optional<MarkdownBlock> heading(QStringView trimmedLine);
std::optional<MarkdownBlock> listItem(QStringView line);

} // namespace MarkdownParser

namespace MarkdownLinkPolicy {

// "http", "https" and "mailto".
const QSet<QString>& allowedSchemes();
// Whether a rendered link may open: its scheme, in any case, is one of the allowed; a link without one never opens.
bool allows(const QUrl& url);

} // namespace MarkdownLinkPolicy
