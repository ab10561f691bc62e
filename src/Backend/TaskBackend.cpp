/*
 * Cleans project drafts and converts the workspace mode to and from its stored text.
 */
#include "Backend/TaskBackend.h"

#include "Model/Color.h"

ProjectDraft ProjectDraft::normalized() const
{
    // Starts from a full copy, so the description, parent and flags pass through unchanged. An
    // identifier " ab " becomes "AB".
    ProjectDraft draft = *this;
    draft.title = title.trimmed();
    // QString::toUpper maps the full Unicode case table and ignores the locale.
    draft.identifier = identifier.trimmed().toUpper();
    draft.hexColor = VikunjaHex::normalized(hexColor);
    return draft;
}

QString WorkspaceModeWire::rawValue(WorkspaceMode mode)
{
    switch (mode) {
    case WorkspaceMode::server:
        break;
    case WorkspaceMode::local:
        return QStringLiteral("local");
    }
    return QStringLiteral("server");
}

// The match is exact: "Server" or " local" gives no value.
std::optional<WorkspaceMode> WorkspaceModeWire::fromRawValue(QStringView text)
{
    if (text == u"server")
        return WorkspaceMode::server;
    if (text == u"local")
        return WorkspaceMode::local;
    return std::nullopt;
}

// Turns the missing value into an error that quotes the text, so decoding does not silently pick a
// mode.
WorkspaceMode JsonReader<WorkspaceMode>::read(const JsonValue& value)
{
    const QString text = value.toString();
    if (const auto mode = WorkspaceModeWire::fromRawValue(text))
        return *mode;
    throw DecodingError(DecodingError::Kind::DataCorrupted,
                        QStringLiteral("Cannot initialize WorkspaceMode from invalid String value ") + text);
}
