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
// otherwise (key order, whitespace, escapes, an older format) has its records encoded anew. A file that changed on
// disk since (another size, time or inode) is copied from not at all.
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

    // Identity of a file's content as the file system reports it.
    struct Stamp
    {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // None when the file cannot be examined.
    static std::optional<Stamp> stampOf(const QString& path);

    // The file at `path` was read as `bytes` (sampled as `before` just ahead of the read) and decoded into
    // `snapshot`. Compares its records with their fresh encoding (on several threads when many), in file order up to
    // the first that differs, so that the next save copies those found equal from the file.
    void read(const QString& path, const std::optional<Stamp>& before, const QByteArray& bytes,
              const WorkspaceSnapshot& snapshot);

    // A composed document: pieces of memory written one after the other, which it keeps alive (the records' fresh
    // encodings, and the file on disk mapped for the records copied from it), so that no copy of the whole is made.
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
    // The document composed with `layout` now is the file at `path`.
    void written(const QString& path, qsizetype size, Layout layout);

    // How many records the next save could copy.
    qsizetype copyableRecords() const;

private:
    // Encodes the records that `fresh` names (list number, index) into buffers appended to `buffers`, and points
    // their places in `parts` there; `bufferOf` receives the number of each one's buffer among those appended.
    static void encodeFresh(const WorkspaceSnapshot& working, const std::vector<std::pair<int, qsizetype>>& fresh,
                            std::array<std::vector<QByteArrayView>, kRecordLists>& parts,
                            std::vector<QByteArray>& buffers, std::vector<int>& bufferOf);

    Layout m_layout;
    // The file the layout describes; none when nothing can be copied.
    std::optional<Stamp> m_stamp;
};
