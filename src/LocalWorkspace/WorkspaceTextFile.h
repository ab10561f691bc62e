#pragma once

#include "Core/Utf8Text.h"
#include "LocalWorkspace/WorkspaceFile.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

// The workspace file as it was read, kept open as the place where the tasks' descriptions stay until one is looked
// at: they are read by the detail, a search and a save of a changed task, far less often than they are held.
//
// It is the very file that was read, never a later one: a save replaces the file by another, and this one stays
// open under its old contents. So that nobody can change it in place either, it is held under a read lease: another
// program opening it to write waits until the whole file has been copied into memory, and is then let through.
// Where no lease can be had (a file system without them, a file another program holds open to write), nothing is
// deferred.
class WorkspaceTextFile final : public Utf8Text::Source
{
public:
    // The file at `path` if it is still the one described by `stamp` (sampled before it was read) and a lease on it
    // is held; null otherwise. Held by the caller until `release()`.
    static const WorkspaceTextFile* open(const QString& path, const WorkspaceFile::Stamp& stamp);

    // Reads from `document` (the file's bytes as read) while it is given, instead of from the file; null to stop.
    void readFrom(const QByteArray* document) const;

    bool load(const Utf8Text::Place& place, std::string& text) const override;
    void appendStored(const Utf8Text::Place& place, QByteArray& out) const override;

    // For the lease's watch: copies the whole file into memory before another program changes it.
    void copyBeforeChange() const;

    // Whether the file is held under a lease still (false once copied for a writer).
    bool isLeased() const;

private:
    WorkspaceTextFile(QString path, int descriptor);
    ~WorkspaceTextFile() override;

    // The stored form at `place` into `stored`; false when it cannot be read.
    bool readStored(const Utf8Text::Place& place, QByteArray& stored) const;

    QString m_path;
    int m_descriptor = -1;
    mutable std::atomic<const QByteArray*> m_document{nullptr};
    mutable std::mutex m_copyMutex;
    mutable QByteArray m_copy;
    mutable bool m_copied = false;
};
