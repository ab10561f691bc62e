#pragma once

#include "Model/MarkdownParser.h"
#include "Model/TaskDescription.h"

#include <QList>
#include <QString>

// A description, comment or project description prepared once for display: plain text converted from HTML, the
// blocks of a Markdown text, or nothing to show. Holders keep one and build it again only when the wire text changes.
class DescriptionContent
{
public:
    enum class Kind { plain, markdown, empty };

    DescriptionContent() = default;
    static DescriptionContent plain(QString text) { return DescriptionContent(Kind::plain, std::move(text), {}); }
    static DescriptionContent markdown(QList<MarkdownBlock> blocks)
    {
        return DescriptionContent(Kind::markdown, {}, std::move(blocks));
    }
    static DescriptionContent empty() { return {}; }

    // The text as the backend stores it, in the backend's format: HTML is converted to plain text and never parsed
    // as Markdown; Markdown is parsed and never converted. A text that is blank after that is `empty`.
    static DescriptionContent fromWire(const QString& wire, TaskDescriptionFormat format);

    Kind kind() const { return m_kind; }
    // The plain text (plain only).
    const QString& text() const { return m_text; }
    // The blocks (markdown only).
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }

    bool operator==(const DescriptionContent&) const = default;

private:
    DescriptionContent(Kind kind, QString text, QList<MarkdownBlock> blocks)
        : m_kind(kind)
        , m_text(std::move(text))
        , m_blocks(std::move(blocks))
    {}

    Kind m_kind = Kind::empty;
    QString m_text;
    QList<MarkdownBlock> m_blocks;
};
