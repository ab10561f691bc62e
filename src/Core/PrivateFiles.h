#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// File work for the user's own data: folders are created 0700 and files written 0600 (the data folder is not
// private by default on Linux), every file is replaced whole, and failures throw FileSystemError.
namespace PrivateFiles {

// What is at a path, without following a final symbolic link. Only `missing` means "there is nothing there":
// a dangling link or an entry that cannot be examined is not missing.
enum class Presence { missing, present, unknown };
Presence presence(const QString& path);

// Creates the folder (0700) and any missing parents (with the usual mode); an existing folder that others can
// reach loses their access (the parents are the user's and stay as they are).
void createFolder(const QString& path);

// Takes group and others' access away from an existing file or folder of ours; nothing when it is missing or
// already private. False when it stays open to them.
bool restrictToOwner(const QString& path);

// Replaces the file with `bytes` through a temporary file and a rename, so that a reader sees the old or the
// new content, never a part. The file ends up 0600.
void writeAtomically(const QString& path, const QByteArray& bytes);
// The same for a document made of `pieces`, written one after the other (no copy of the whole is made).
void writeAtomically(const QString& path, const QList<QByteArrayView>& pieces);

// Replaces the file at `path` with a copy of `source`, read a piece at a time, as writeAtomically does; returns the
// bytes copied. A failure to read names `source`, one to write names `path`.
qint64 copyAtomically(const QString& source, const QString& path);

// The whole file. `spareRoom` bytes of capacity are left past its end, so that a reader that reads a little beyond a
// document's end (the JSON parser) can take the bytes where they are instead of copying them.
QByteArray read(const QString& path, qsizetype spareRoom = 0);

// Reads exactly `length` bytes at `offset` of an open file, going on after an interrupted read; false when the file
// ends first or a read fails.
bool readAt(int descriptor, char* into, qint64 length, qint64 offset);

// Removes the file; a failure is ignored. True when it is gone.
bool remove(const QString& path);

// Renames `from` to `to` only when nothing is at `to`, in one step (a plain rename replaces silently). False when
// `to` is taken or the move fails otherwise; `from` then stays where it was.
bool moveWithoutReplacing(const QString& from, const QString& to);

// Names for something set aside: `stem`, then "-1", "-2"... up to "-99" when it is taken, then `extension` (with
// its dot, or empty). `number` counts from 0.
constexpr int kSetAsideNames = 100;
QString numberedName(const QString& stem, int number, const QString& extension);

// A time stamp for set-aside names, "2026-12-15T17-05-18Z": UTC, with no colon in it.
QString setAsideStamp(const QDateTime& instant);

// Moves a file that cannot be read out of the way, into its own folder under the first of the numbered names that
// is free; never over anything. The path it went to; none when every name is taken or the move failed.
std::optional<QString> setAside(const QString& path, const QString& stem, const QString& extension);

// When this process started (when the program was loaded): a temporary file changed before then is no write of
// this process still under way.
QDateTime processStart();

// Removes from `folder` the temporary files that a write through `writeAtomically` leaves when its process is
// killed: named after one of our files (`isOurFile` accepts its name) plus QSaveFile's ".XXXXXX" (a dot and six
// ASCII letters), regular files last changed before `changedBefore`. Nothing else is touched; failures are
// ignored. Call it holding the folder's lock.
void removeLeftoverTemporaries(const QString& folder, const std::function<bool(QStringView name)>& isOurFile,
                               const QDateTime& changedBefore);

} // namespace PrivateFiles
