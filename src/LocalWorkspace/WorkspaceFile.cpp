#include "LocalWorkspace/WorkspaceFile.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

using Span = WorkspaceFile::Span;

// Calls `visit(list number, records)` for each record list, in the order of `Layout::spans`.
template <class F> void forEachRecordList(const WorkspaceSnapshot& snapshot, F&& visit)
{
    visit(0, snapshot.projects);
    visit(1, snapshot.labels);
    visit(2, snapshot.tasks);
    visit(3, snapshot.attachments);
    visit(4, snapshot.comments);
}

template <class F> auto withRecordList(const WorkspaceSnapshot& snapshot, int list, F&& visit)
{
    switch (list) {
    case 0:
        return visit(snapshot.projects);
    case 1:
        return visit(snapshot.labels);
    case 2:
        return visit(snapshot.tasks);
    case 3:
        return visit(snapshot.attachments);
    default:
        return visit(snapshot.comments);
    }
}

// The snapshot's document without its records, cut where each record list's records go: piece 0, the records of
// list 0, piece 1, ..., piece 5. Empty when the document cannot be cut so (nothing is copied then).
std::array<QByteArray, WorkspaceFile::kRecordLists + 1> piecesOf(const WorkspaceSnapshot& snapshot)
{
    static constexpr std::array<std::string_view, WorkspaceFile::kRecordLists> kEmptyLists{
        R"("projects":[])", R"("labels":[])", R"("tasks":[])", R"("attachments":[])", R"("comments":[])"};
    WorkspaceSnapshot bare = snapshot;
    bare.projects = {};
    bare.labels = {};
    bare.tasks = {};
    bare.attachments = {};
    bare.comments = {};
    const QByteArray text = JSONCoding::encode(bare);

    std::array<QByteArray, WorkspaceFile::kRecordLists + 1> pieces;
    qsizetype cut = 0;
    for (int list = 0; list < WorkspaceFile::kRecordLists; ++list) {
        const QByteArrayView emptyList(kEmptyLists[list].data(), qsizetype(kEmptyLists[list].size()));
        const qsizetype at = text.indexOf(emptyList, cut);
        if (at < 0 || text.indexOf(emptyList, at + 1) >= 0)
            return {};
        // Between the brackets.
        const qsizetype next = at + emptyList.size() - 1;
        pieces[list] = text.mid(cut, next - cut);
        cut = next;
    }
    pieces[WorkspaceFile::kRecordLists] = text.mid(cut);
    return pieces;
}

QByteArray encodeAlone(const auto& record)
{
    JsonWriter writer(1024);
    writer.value(record);
    return writer.take();
}

// The file mapped for reading, when it is still the file that `stamp` describes.
class MappedFile
{
public:
    MappedFile(const QString& path, const std::optional<WorkspaceFile::Stamp>& stamp)
        : m_file(path)
    {
        if (!stamp || stamp->size == 0 || !m_file.open(QIODevice::ReadOnly))
            return;
        struct stat status = {};
        if (::fstat(m_file.handle(), &status) != 0 ||
            WorkspaceFile::Stamp{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                                 qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)} != *stamp)
            return;
        if (const uchar* data = m_file.map(0, stamp->size))
            m_bytes = QByteArrayView(reinterpret_cast<const char*>(data), stamp->size);
    }

    // Empty when the file cannot be read as described.
    QByteArrayView bytes() const { return m_bytes; }

    // The record's bytes, or none when they lie outside the file or are no object.
    std::optional<QByteArray> record(const Span& span) const
    {
        if (span.length < 2 || span.offset < 0 || span.offset > m_bytes.size() - span.length)
            return std::nullopt;
        const QByteArrayView bytes = m_bytes.sliced(span.offset, span.length);
        if (bytes.front() != '{' || bytes.back() != '}')
            return std::nullopt;
        return QByteArray::fromRawData(bytes.data(), bytes.size());
    }

private:
    QFile m_file;
    QByteArrayView m_bytes;
};

// Finds, for each record of the new list in turn, the same record in the list last written. Records mostly stay
// where they were, so the index that follows the last match is tried first.
template <class Records> class Matcher
{
public:
    explicit Matcher(const Records& before)
        : m_before(before)
    {}

    qsizetype indexOf(const typename Records::value_type& record)
    {
        if (m_next < m_before.size() && record.sharesWith(m_before[m_next]))
            return m_next++;
        if (m_byRecord.isEmpty()) {
            m_byRecord.reserve(m_before.size());
            // The list last written keeps its records alive: no other record can have one's address.
            for (qsizetype i = 0; i < m_before.size(); ++i)
                m_byRecord.insert(&m_before[i].get(), i);
        }
        const qsizetype i = m_byRecord.value(&record.get(), -1);
        if (i >= 0)
            m_next = i + 1;
        return i;
    }

private:
    const Records& m_before;
    qsizetype m_next = 0;
    QHash<const void*, qsizetype> m_byRecord;
};

} // namespace

std::optional<WorkspaceFile::Stamp> WorkspaceFile::stampOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Stamp{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                 qint64(status.st_mtim.tv_nsec)};
}

void WorkspaceFile::read(const QString& path, const std::optional<Stamp>& before, const QByteArray& bytes,
                         const WorkspaceSnapshot& snapshot)
{
    m_layout = {};
    stopChecking();
    m_stamp = stampOf(path);
    // Changed while it was read: what was read is not what is there.
    if (!m_stamp || m_stamp != before || m_stamp->size != bytes.size()) {
        m_stamp.reset();
        return;
    }
    m_pieces = piecesOf(snapshot);
    if (m_pieces[0].isEmpty() || !bytes.startsWith(m_pieces[0])) {
        stopChecking();
        return;
    }
    m_path = path;
    m_checking = true;
    m_checkPosition = m_pieces[0].size();
}

bool WorkspaceFile::check(const WorkspaceSnapshot& snapshot, qsizetype count)
{
    if (!m_checking)
        return false;
    const MappedFile file(m_path, m_stamp);
    if (file.bytes().isEmpty()) {
        // Changed on disk since it was read: nothing more of it can be copied.
        m_layout = {};
        stopChecking();
        return false;
    }
    enum class Outcome { paused, listDone, differs };
    const auto matches = [&](QByteArrayView expected) {
        if (file.bytes().sliced(m_checkPosition).startsWith(expected)) {
            m_checkPosition += expected.size();
            return true;
        }
        return false;
    };
    qsizetype checked = 0;
    while (m_checkList < kRecordLists) {
        const Outcome outcome = withRecordList(snapshot, m_checkList, [&](const auto& records) {
            QList<Span>& spans = m_layout.spans[m_checkList];
            for (; m_checkIndex < records.size(); ++m_checkIndex) {
                if (checked++ == count)
                    return Outcome::paused;
                if (m_checkIndex > 0 && !matches(","))
                    return Outcome::differs;
                const qsizetype offset = m_checkPosition;
                if (!matches(encodeAlone(*records[m_checkIndex])))
                    return Outcome::differs;
                spans.append(Span{offset, m_checkPosition - offset});
            }
            return matches(m_pieces[m_checkList + 1]) ? Outcome::listDone : Outcome::differs;
        });
        if (outcome == Outcome::paused)
            return true;
        if (outcome == Outcome::differs)
            break;
        ++m_checkList;
        m_checkIndex = 0;
    }
    // The records found equal so far stay copyable; everything after them is encoded.
    stopChecking();
    return false;
}

QByteArray WorkspaceFile::compose(const WorkspaceSnapshot& working, const WorkspaceSnapshot& current,
                                  const QString& path, Layout& layout) const
{
    const auto pieces = piecesOf(working);
    if (pieces[0].isEmpty()) {
        layout = {};
        return JSONCoding::encode(working);
    }
    const MappedFile source(path, copyableRecords() > 0 ? m_stamp : std::nullopt);
    const qsizetype expected = m_stamp ? m_stamp->size : 0;
    JsonWriter out(expected + expected / 16 + 4096);
    out.rawValue(pieces[0]);
    static const QByteArray comma = QByteArrayLiteral(",");
    forEachRecordList(working, [&](int list, const auto& records) {
        const QList<Span>& known = m_layout.spans[list];
        QList<Span>& spans = layout.spans[list];
        spans.clear();
        spans.reserve(records.size());
        withRecordList(current, list, [&](const auto& before) {
            if constexpr (std::is_same_v<decltype(before), decltype(records)>) {
                Matcher matcher(before);
                for (qsizetype i = 0; i < records.size(); ++i) {
                    if (i > 0)
                        out.rawValue(comma);
                    const qsizetype offset = out.size();
                    std::optional<QByteArray> copied;
                    if (!known.isEmpty()) {
                        const qsizetype at = matcher.indexOf(records[i]);
                        if (at >= 0 && at < known.size())
                            copied = source.record(known[at]);
                    }
                    if (copied)
                        out.rawValue(*copied);
                    else
                        out.value(*records[i]);
                    spans.append(Span{offset, out.size() - offset});
                }
            }
        });
        out.rawValue(pieces[list + 1]);
    });
    return out.take();
}

void WorkspaceFile::written(const QString& path, qsizetype size, Layout layout)
{
    stopChecking();
    m_stamp = stampOf(path);
    if (m_stamp && m_stamp->size == size) {
        m_layout = std::move(layout);
    } else {
        m_stamp.reset();
        m_layout = {};
    }
}

qsizetype WorkspaceFile::copyableRecords() const
{
    if (!m_stamp)
        return 0;
    qsizetype count = 0;
    for (const QList<Span>& spans : m_layout.spans)
        count += spans.size();
    return count;
}

void WorkspaceFile::stopChecking()
{
    m_path.clear();
    m_checking = false;
    m_pieces = {};
    m_checkList = 0;
    m_checkIndex = 0;
    m_checkPosition = 0;
}
