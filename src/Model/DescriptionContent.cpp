#include "Model/DescriptionContent.h"

#include <algorithm>

DescriptionContent DescriptionContent::fromWire(const QString& wire, TaskDescriptionFormat format)
{
    const QString text = format == TaskDescriptionFormat::html ? TaskDescription::htmlToPlainText(wire) : wire;
    // White space and line breaks are trimmed only to test for blankness.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return empty();
    if (format == TaskDescriptionFormat::markdown)
        return markdown(MarkdownParser::blocks(wire));
    return plain(text);
}
