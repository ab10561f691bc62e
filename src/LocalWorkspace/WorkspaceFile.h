#pragma once

#include "LocalWorkspace/WorkspaceSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Where each record of the workspace's snapshot lies in "workspace.json" as it is on disk, so that a save copies
// the records it did not change from that file and encodes only the others, without keeping every record's text in
// memory. What is written is always byte for byte what encoding the whole snapshot gives: a record is copied only
// from a file this writer wrote, or once its bytes as read were found equal to its fresh encoding; a file spelled
// otherwise (key order, whitespace, escapes, an older format) has its records encoded anew.
//
// Another program may write into the file meanwhile. The file is kept open under a read lease from before it takes
// the workspace file's name (or from when it was read): a program opening it to write, or truncating it, first waits
// for a save copying from it to end, and then marks it changed. Where no lease can be had, the save reads the file
// into memory and copies from it only when its stamp (which holds the change time, which no program can set back) is
// the same before and after. A file that changed is copied from not at all: the save encodes every record.
class WorkspaceFile
{
public:
    static constexpr int kRecordLists = 5; // projects, labels, tasks, attachments, comments

    // Half the room of two words, for one span per record: the parser reads no document past 4 GiB.
    struct Span
    {
        quint32 offset = 0;
        quint32 length = 0; // 0: not known

        // Not known where it does not fit (a document composed past 4 GiB).
        static Span at(qint64 offset, qint64 length)
        {
            if (offset < 0 || length <= 0 || offset > qint64(std::numeric_limits<quint32>::max()) - length)
                return {};
            return {quint32(offset), quint32(length)};
        }
    };
    // Where a composed document's records lie, list by list in the snapshot's order.
    struct Layout
    {
        std::array<QList<Span>, kRecordLists> spans;
    };

    // Identity of a file's content as the file system reports it: its modification time, which a copy that keeps
    // times sets back, and its change time, which nobody can.
    struct Stamp
    {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        qint64 changeSeconds = 0;
        qint64 changeNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // None when the file cannot be examined.
    static std::optional<Stamp> stampOf(const QString& path);
    static std::optional<Stamp> stampOf(int descriptor);

    // The file at `path` was read as `bytes` (sampled as `before` just ahead of the read) and decoded into
    // `snapshot`. Compares its records with their fresh encoding (on several threads when many), in file order up to
    // the first that differs, so that the next save copies those found equal from the file.
    void read(const QString& path, const std::optional<Stamp>& before, const QByteArray& bytes,
              const WorkspaceSnapshot& snapshot);

    // A composed document: pieces of memory written one after the other, which it keeps alive (the records' fresh
    // encodings, and the file on disk, mapped and held still, for the records copied from it), so that no copy of
    // the whole is made.
    class Document
    {
    public:
        const QList<QByteArrayView>& pieces() const { return m_views; }
        qsizetype size() const { return m_size; }

    private:
        friend class WorkspaceFile;
        QList<QByteArrayView> m_views;
        std::vector<QByteArray> m_owned;
        std::shared_ptr<const void> m_source;
        qsizetype m_size = 0;
    };

    // The document of `working`, copying from the file at `path` each record that it shares with `current` (the
    // snapshot described last) and whose place there is known; `layout` receives where its records lie.
    Document compose(const WorkspaceSnapshot& working, const WorkspaceSnapshot& current, const QString& path,
                     Layout& layout) const;
    // Writes `document`, composed with `layout`, whole and atomically as the file at `path` (through `sideName`
    // beside it, where it is leased before it takes the name). FileSystemError when it cannot; the file at `path`
    // stays as it was then.
    void write(const QString& path, const Document& document, Layout layout);
    // What a write leaves beside the file should it be killed between its two steps.
    static QString sideName(const QString& fileName) { return fileName + QStringLiteral(".next"); }

    // How many records the next save could copy.
    qsizetype copyableRecords() const;

    // The file the layout describes, open to read under a lease.
    struct HeldFile;

private:
    // Opens the file at `path` as the one the layout describes, leased where it can be, and takes its stamp;
    // `renameTo`, when given, is where it is moved once leased. False when that move fails (the file stays), with
    // `errno` as the move left it.
    bool hold(const QString& path, const QString& renameTo = {});

    // Encodes the records that `fresh` names (list number, index) into buffers appended to `buffers`, and points
    // their places in `parts` there; `bufferOf` receives the number of each one's buffer among those appended.
    static void encodeFresh(const WorkspaceSnapshot& working, const std::vector<std::pair<int, qsizetype>>& fresh,
                            std::array<std::vector<QByteArrayView>, kRecordLists>& parts,
                            std::vector<QByteArray>& buffers, std::vector<int>& bufferOf);

    Layout m_layout;
    // The file the layout describes; none when nothing can be copied.
    std::optional<Stamp> m_stamp;
    // That file under a lease; none where no lease could be had.
    std::shared_ptr<HeldFile> m_held;
};
