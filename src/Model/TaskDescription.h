#pragma once

#include "Core/JSONCoding.h"

#include <QString>
#include <QStringView>

#include <optional>

// The format in which descriptions of tasks, projects and comments travel to and from a backend.
enum class TaskDescriptionFormat { html, markdown };

namespace TaskDescriptionFormatWire {
QString rawValue(TaskDescriptionFormat format);
std::optional<TaskDescriptionFormat> fromRawValue(QStringView text);
} // namespace TaskDescriptionFormatWire

inline size_t qHash(TaskDescriptionFormat format, size_t seed = 0)
{
    return qHash(TaskDescriptionFormatWire::rawValue(format), seed);
}

template <> struct JsonReader<TaskDescriptionFormat>
{
    static TaskDescriptionFormat read(const JsonValue& value);
};

namespace HTMLEntities {
// Replaces character references in one pass; anything that is no known reference stays as written.
QString decode(const QString& text);
// The text of the reference `&name;` (name without "&" and ";"), or absent. A numeric reference may give U+0000:
// the result is a QString of length one, so keep it away from C-string APIs.
std::optional<QString> character(QStringView name);
} // namespace HTMLEntities

namespace TaskDescription {
// Any opening or closing tag whose name starts with a letter, and the comment opener.
inline constexpr QStringView htmlTagPattern = u"</?[a-zA-Z][^>]*>|<!--";

// Readable plain text of an HTML description: line breaks and list bullets kept, tags dropped, entities decoded.
QString htmlToPlainText(const QString& html);

// Typed plain text as a description of `format`: unchanged for Markdown; for HTML, escaped with its line breaks
// as <br>.
QString fromTypedText(const QString& typed, TaskDescriptionFormat format);
} // namespace TaskDescription
