#pragma once

#include <QString>

// What the attachments section does with a downloaded copy, apart from the widgets: how it is opened, what name it
// is offered under, and how it is moved to where the user saves it.
namespace AttachmentFiles {

enum class Route {
    // Its type is or inherits text/plain (scripts, web pages and desktop entries too): shown as text, never run.
    text,
    // An image the reader can read: shown.
    image,
    // A document, picture, sound, video or archive: the desktop's default application.
    desktop,
    // Anything else (programs, Java archives, packages, unknown types): never handed over; its name, size and type
    // are shown, and it can be saved.
    keptBack,
};

// Decided by the file's name and content, as the desktop would.
Route routeFor(const QString& path);
// The MIME type's name as decided for `path`.
QString typeName(const QString& path);

// A file name for the save dialog: no "/" or control characters; "attachment" for an empty, "." or ".." name.
QString sanitizedName(const QString& name);

// Moves `source` to `target`, replacing a file there only once the new one is complete: a rename on the same file
// system, else a copy beside the target renamed over it and the source removed. Throws FileSystemError; the source
// is then still in place.
void move(const QString& source, const QString& target);

// At most this much of a text file is shown.
constexpr qint64 textPreviewLimit = 1024 * 1024;

} // namespace AttachmentFiles
