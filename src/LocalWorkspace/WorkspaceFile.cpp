#include "LocalWorkspace/WorkspaceFile.h"

#include "Core/FileSystemError.h"
#include "Core/JSONReadingRoom.h"
#include "Core/PrivateFiles.h"
#include "Core/RunAlongside.h"
#include "LocalWorkspace/LeaseWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// Encodes the records `refs[from, to)` names (list number, index) into one buffer, joined by commas as they are
// written in a list; `places` receives each one's offset and length there.
QByteArray encodeRun(const WorkspaceSnapshot& snapshot, const std::vector<std::pair<int, qsizetype>>& refs, size_t from,
                     size_t to, std::vector<std::pair<qsizetype, qsizetype>>& places)
{
    JsonWriter writer(qsizetype(to - from) * 1024);
    places.reserve(to - from);
    for (size_t k = from; k < to; ++k) {
        if (k > from)
            writer.rawValue(QByteArrayLiteral(","));
        const qsizetype offset = writer.size();
        // Named apart: a lambda may not capture a structured binding on every compiler we build with.
        const auto list = refs[k].first;
        const auto index = refs[k].second;
        withRecordList(snapshot, list, [&](const auto& records) { writer.value(*records[index]); });
        places.emplace_back(offset, writer.size() - offset);
    }
    return writer.take();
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

} // namespace

struct WorkspaceFile::HeldFile
{
    explicit HeldFile(int descriptor)
        : descriptor(descriptor)
    {}
    ~HeldFile()
    {
        if (leased)
            LeaseWatch::drop(descriptor);
        ::close(descriptor);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Told by the lease's watch: waits for a save copying from the file, so that the program changing it goes on
    // only once that save has written.
    void beforeChange()
    {
        const std::lock_guard lock(copying);
        changed = true;
    }
    bool hasChanged()
    {
        const std::lock_guard lock(copying);
        return changed;
    }

    const int descriptor;
    bool leased = false;
    // Held by a save from the moment it looks at the file until it has written.
    std::mutex copying;
    bool changed = false;
};

namespace {

// The bytes of the file a save copies from, held still until the save has written: the file under its lease,
// mapped, or (where no lease could be had) a copy read into memory. Empty when nothing can be copied.
class CopySource
{
public:
    CopySource() = default;

    // The leased file, unless it changed since it was leased.
    CopySource(std::shared_ptr<WorkspaceFile::HeldFile> held, qint64 size)
        : m_held(std::move(held))
        , m_holding(m_held->copying)
    {
        if (m_held->changed || size <= 0)
            return;
        // Mapped whole at once: the save copies nearly all of it, and faulting its pages in one by one as they are
        // read costs more than the copy itself. Nobody can shorten it while the lease holds.
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;
#endif
        void* data = ::mmap(nullptr, size_t(size), PROT_READ, flags, m_held->descriptor, 0);
        if (data != MAP_FAILED)
            m_bytes = QByteArrayView(static_cast<const char*>(data), size);
        m_mapped = !m_bytes.isEmpty();
    }

    // The file at `path`, read, when it is the one that `stamp` describes both before and after the read: a file
    // changed meanwhile may have been read half old, half new.
    CopySource(const QString& path, const WorkspaceFile::Stamp& stamp)
    {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0 || stamp.size <= 0 || WorkspaceFile::stampOf(descriptor) != stamp) {
            if (descriptor >= 0)
                ::close(descriptor);
            return;
        }
        m_read.resize(qsizetype(stamp.size));
        // A shorter file reads short: nothing is copied then.
        const bool read = PrivateFiles::readAt(descriptor, m_read.data(), m_read.size(), 0);
        const bool same = read && WorkspaceFile::stampOf(descriptor) == stamp;
        ::close(descriptor);
        if (same)
            m_bytes = m_read;
        else
            m_read = QByteArray();
    }

    ~CopySource()
    {
        if (m_mapped)
            ::munmap(const_cast<char*>(m_bytes.data()), size_t(m_bytes.size()));
    }
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;

    // The record's bytes, or none when they lie outside the file or, when `look`, are no object.
    std::optional<QByteArrayView> record(const Span& span, bool look) const
    {
        if (span.length < 2 || qsizetype(span.offset) > m_bytes.size() - qsizetype(span.length))
            return std::nullopt;
        const QByteArrayView bytes = m_bytes.sliced(qsizetype(span.offset), qsizetype(span.length));
        if (look && (bytes.front() != '{' || bytes.back() != '}'))
            return std::nullopt;
        return bytes;
    }

private:
    // Before the lock, so that the lock is given up first.
    std::shared_ptr<WorkspaceFile::HeldFile> m_held;
    std::unique_lock<std::mutex> m_holding;
    QByteArray m_read;
    QByteArrayView m_bytes;
    bool m_mapped = false;
};

// Finds, for each record of the new list in turn, the same record in the list last written. Records mostly stay
// where they were, so the index that follows the last match is tried first.
template <class Records> class Matcher
{
public:
    explicit Matcher(const Records& before)
        : m_before(before)
    {}

    // -1 is always a safe answer: the record is then encoded anew.
    qsizetype indexOf(const typename Records::value_type& record)
    {
        if (m_next < m_before.size() && record.sharesWith(m_before[m_next])) {
            m_missed = false;
            return m_next++;
        }
        // The one after: the record expected here was removed, or changed (a changed record is a new one).
        if (m_next + 1 < m_before.size() && record.sharesWith(m_before[m_next + 1])) {
            m_missed = false;
            m_next += 2;
            return m_next - 1;
        }
        // A single miss is most often a changed record, found nowhere: the index of every record is built only
        // when a second miss in a row suggests records moved.
        if (!m_missed && m_byRecord.isEmpty()) {
            m_missed = true;
            return -1;
        }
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
    bool m_missed = false;
    QHash<const void*, qsizetype> m_byRecord;
};

} // namespace

namespace {

WorkspaceFile::Stamp stampOfStatus(const struct stat& status)
{
    return {qint64(status.st_dev),         qint64(status.st_ino),          qint64(status.st_size),
            qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec), qint64(status.st_ctim.tv_sec),
            qint64(status.st_ctim.tv_nsec)};
}

} // namespace

std::optional<WorkspaceFile::Stamp> WorkspaceFile::stampOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return stampOfStatus(status);
}

std::optional<WorkspaceFile::Stamp> WorkspaceFile::stampOf(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return stampOfStatus(status);
}

bool WorkspaceFile::hold(const QString& path, const QString& renameTo)
{
    const QString& final = renameTo.isEmpty() ? path : renameTo;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    auto held = descriptor >= 0 ? std::make_shared<HeldFile>(descriptor) : nullptr;
    auto outcome = LeaseWatch::Outcome::unavailable;
    if (held) {
        outcome = LeaseWatch::hold(descriptor, [file = held.get()] { file->beforeChange(); });
        held->leased = outcome == LeaseWatch::Outcome::held;
    }
    // Leased before it takes the name: no program can change it unseen there.
    if (!renameTo.isEmpty() &&
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(renameTo).constData()) != 0) {
        const int error = errno;
        held.reset();
        errno = error;
        return false;
    }
    // The file held so far was replaced, or is read again. A save copying from it keeps it until that save ends.
    m_held.reset();
    m_stamp.reset();
    if (!held)
        return true;
    switch (outcome) {
    case LeaseWatch::Outcome::held:
        // Nobody has changed the file since it was leased without the lease telling.
        m_stamp = stampOf(descriptor);
        if (m_stamp)
            m_held = std::move(held);
        break;
    case LeaseWatch::Outcome::openToWrite:
        // Being written by another program: nothing is copied from it.
        break;
    case LeaseWatch::Outcome::unavailable:
        // Read into memory by the save, and checked by its stamp at its place.
        m_stamp = stampOf(final);
        break;
    }
    return true;
}

namespace {

// Appends the pieces of a document, joining a piece to the one before when it follows it in the same memory.
class PieceList
{
public:
    explicit PieceList(QList<QByteArrayView>& views)
        : m_views(views)
    {}

    qsizetype size() const { return m_size; }

    // `bytes` of memory `source` (its bytes stay put until written).
    void append(QByteArrayView bytes, int source)
    {
        m_size += bytes.size();
        if (!m_views.isEmpty() && source == m_lastSource &&
            bytes.data() == m_views.last().data() + m_views.last().size()) {
            m_views.last() = QByteArrayView(m_views.last().data(), m_views.last().size() + bytes.size());
            return;
        }
        m_views.append(bytes);
        m_lastSource = source;
    }

    // A comma and then `bytes`: one piece with the one before when a comma joins them where they lie. With
    // `commaBetween`, the byte between two pieces one apart in `source` is known to be a comma and is not read.
    void appendAfterComma(QByteArrayView bytes, int source, bool commaBetween = false)
    {
        static const QByteArray comma = QByteArrayLiteral(",");
        if (!m_views.isEmpty() && source == m_lastSource && source != kNoSource) {
            const QByteArrayView last = m_views.last();
            if (bytes.data() == last.data() + last.size() + 1 && (commaBetween || last.data()[last.size()] == ',')) {
                m_size += 1 + bytes.size();
                m_views.last() = QByteArrayView(last.data(), last.size() + 1 + bytes.size());
                return;
            }
        }
        append(comma, kNoSource);
        append(bytes, source);
    }

    static constexpr int kNoSource = -1;

private:
    QList<QByteArrayView>& m_views;
    qsizetype m_size = 0;
    int m_lastSource = kNoSource;
};

} // namespace

WorkspaceFile::Document WorkspaceFile::compose(const WorkspaceSnapshot& working, const WorkspaceSnapshot& current,
                                               const QString& path, Layout& layout) const
{
    Document document;
    const auto pieces = piecesOf(working);
    if (pieces[0].isEmpty()) {
        layout = {};
        document.m_owned.push_back(JSONCoding::encode(working));
        document.m_views.append(document.m_owned.back());
        document.m_size = document.m_owned.back().size();
        return document;
    }
    std::shared_ptr<const CopySource> source;
    if (copyableRecords() == 0)
        source = std::make_shared<const CopySource>();
    else if (m_held)
        source = std::make_shared<const CopySource>(m_held, m_stamp->size);
    else
        source = std::make_shared<const CopySource>(path, *m_stamp);
    // Each record's bytes: its place in the file where known, else its fresh encoding (on several threads when
    // many).
    std::array<std::vector<QByteArrayView>, kRecordLists> parts;
    std::vector<std::pair<int, qsizetype>> fresh;
    forEachRecordList(working, [&](int list, const auto& records) {
        const QList<Span>& known = m_layout.spans[list];
        std::vector<QByteArrayView>& bytes = parts[size_t(list)];
        bytes.resize(size_t(records.size()));
        withRecordList(current, list, [&](const auto& before) {
            if constexpr (std::is_same_v<decltype(before), decltype(records)>) {
                Matcher matcher(before);
                qsizetype previousAt = -2;
                for (qsizetype i = 0; i < records.size(); ++i) {
                    std::optional<QByteArrayView> copied;
                    qsizetype at = -1;
                    if (!known.isEmpty()) {
                        at = matcher.indexOf(records[i]);
                        // Only where a stretch of records copied as they follow each other in the file begins are
                        // its bytes looked at: a layout that does not fit the file shows there, and reading a byte of
                        // every record costs a cache miss each.
                        if (at >= 0 && at < known.size())
                            copied = source->record(known[at], at != previousAt + 1);
                    }
                    previousAt = copied ? at : -2;
                    if (copied)
                        bytes[size_t(i)] = *copied;
                    else
                        fresh.emplace_back(list, i);
                }
            }
        });
    });
    // Where each fresh record lies: the buffer of its batch.
    std::vector<int> freshSource;
    encodeFresh(working, fresh, parts, document.m_owned, freshSource);

    constexpr int kFile = 0;
    std::array<std::vector<int>, kRecordLists> sources;
    for (int list = 0; list < kRecordLists; ++list)
        sources[size_t(list)].assign(parts[size_t(list)].size(), kFile);
    for (size_t k = 0; k < fresh.size(); ++k)
        sources[size_t(fresh[k].first)][size_t(fresh[k].second)] = freshSource[k] + 1;

    for (const QByteArray& piece : pieces)
        document.m_owned.push_back(piece);
    const QByteArray* bare = &document.m_owned[document.m_owned.size() - pieces.size()];
    PieceList out(document.m_views);
    out.append(bare[0], PieceList::kNoSource);
    for (int list = 0; list < kRecordLists; ++list) {
        const std::vector<QByteArrayView>& bytes = parts[size_t(list)];
        QList<Span>& spans = layout.spans[list];
        spans.clear();
        spans.reserve(qsizetype(bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int from = sources[size_t(list)][i];
            // Two records one byte apart in the file followed each other in a list there: a comma joins them.
            if (i > 0)
                out.appendAfterComma(bytes[i], from, from == kFile);
            else
                out.append(bytes[i], from);
            spans.append(Span::at(out.size() - bytes[i].size(), bytes[i].size()));
        }
        out.append(bare[list + 1], PieceList::kNoSource);
    }
    document.m_size = out.size();
    document.m_source = std::move(source);
    return document;
}

void WorkspaceFile::encodeFresh(const WorkspaceSnapshot& working, const std::vector<std::pair<int, qsizetype>>& fresh,
                                std::array<std::vector<QByteArrayView>, kRecordLists>& parts,
                                std::vector<QByteArray>& buffers, std::vector<int>& bufferOf)
{
    const qsizetype count = qsizetype(fresh.size());
    // Taken a batch at a time, so that a helper the machine holds up leaves its share to the others. A batch is
    // encoded into one buffer, its records joined by commas as they will be written.
    constexpr qsizetype kBatch = 64;
    constexpr qsizetype kFreshPerHelper = 1024;
    const qsizetype batches = (count + kBatch - 1) / kBatch;
    const size_t first = buffers.size();
    buffers.resize(first + size_t(batches));
    bufferOf.resize(size_t(count));
    std::vector<std::vector<std::pair<qsizetype, qsizetype>>> places{size_t(batches)};
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> firstFailed{batches};
    std::vector<std::exception_ptr> failures{size_t(batches)};
    const auto encode = [&] {
        for (qsizetype batch = next++; batch < batches && batch < firstFailed.load(); batch = next++) {
            try {
                buffers[first + size_t(batch)] =
                    encodeRun(working, fresh, size_t(batch * kBatch), size_t(std::min((batch + 1) * kBatch, count)),
                              places[size_t(batch)]);
            } catch (...) {
                failures[size_t(batch)] = std::current_exception();
                qsizetype earliest = firstFailed.load();
                while (batch < earliest && !firstFailed.compare_exchange_weak(earliest, batch)) {
                }
            }
        }
    };
    RunAlongside::run(std::min<qsizetype>(RunAlongside::threads() - 1, count / kFreshPerHelper), encode);
    if (const qsizetype failed = firstFailed.load(); failed < batches)
        std::rethrow_exception(failures[size_t(failed)]);
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype batch = k / kBatch;
        const QByteArray& buffer = buffers[first + size_t(batch)];
        const auto [offset, length] = places[size_t(batch)][size_t(k % kBatch)];
        const auto [list, index] = fresh[size_t(k)];
        parts[size_t(list)][size_t(index)] = QByteArrayView(buffer.constData() + offset, length);
        bufferOf[size_t(k)] = int(batch);
    }
}

namespace {

// Compares the records of a file as read with their fresh encoding, in file order, up to the first that differs (or
// the text between them). Batches of records are encoded on several threads; each is compared as soon as every batch
// before it has been, by whichever thread finished it, and then let go. A thread runs at most a few batches ahead of
// the comparison, so that only those few batches hold memory even while a helper is held up.
class ReadCheck
{
public:
    using Pieces = std::array<QByteArray, WorkspaceFile::kRecordLists + 1>;

    ReadCheck(const WorkspaceSnapshot& snapshot, QByteArrayView bytes, const Pieces& pieces,
              WorkspaceFile::Layout& layout)
        : m_snapshot(snapshot)
        , m_bytes(bytes)
        , m_pieces(pieces)
        , m_layout(layout)
        , m_position(pieces[0].size())
    {
        forEachRecordList(snapshot, [&](int list, const auto& records) {
            layout.spans[list].reserve(records.size());
            for (qsizetype i = 0; i < records.size(); ++i)
                m_records.emplace_back(list, i);
        });
        m_batches = (m_records.size() + kBatch - 1) / kBatch;
    }

    void run()
    {
        constexpr qsizetype kRecordsPerHelper = 1024;
        RunAlongside::run(
            std::min<qsizetype>(RunAlongside::threads() - 1, qsizetype(m_records.size()) / kRecordsPerHelper),
            [this] { work(); });
        if (m_differs)
            return;
        while (m_list < WorkspaceFile::kRecordLists) {
            if (!matches(m_pieces[size_t(m_list) + 1]))
                return;
            ++m_list;
        }
    }

private:
    static constexpr size_t kBatch = 64;
    static constexpr size_t kAhead = 8;

    struct Batch
    {
        QByteArray text;
        // Where each record lies in `text`.
        std::vector<std::pair<qsizetype, qsizetype>> places;
        bool encoded = false;
        bool done = false;
    };

    void work()
    {
        for (size_t batch = m_next++; batch < m_batches && !m_differs.load(); batch = m_next++) {
            if (batch >= m_compared.load() + kAhead) {
                std::unique_lock lock(m_mutex);
                ++m_waiting;
                m_turn.wait(lock, [&] { return batch < m_compared.load() + kAhead || m_differs.load(); });
                --m_waiting;
                if (m_differs)
                    return;
            }
            Batch encoded = encode(batch);
            std::lock_guard lock(m_mutex);
            m_slots[batch % kAhead] = std::move(encoded);
            bool advanced = false;
            for (size_t next = m_compared.load(); next < m_batches && !m_differs; next = m_compared.load()) {
                Batch& ready = m_slots[next % kAhead];
                if (!ready.done)
                    break;
                if (!ready.encoded || !compare(next * kBatch, ready))
                    m_differs = true;
                ready = Batch{};
                m_compared.store(next + 1);
                advanced = true;
            }
            if ((advanced || m_differs) && m_waiting > 0)
                m_turn.notify_all();
        }
    }

    Batch encode(size_t batch) const
    {
        Batch out;
        const size_t first = batch * kBatch;
        out.done = true;
        try {
            out.text = encodeRun(m_snapshot, m_records, first, std::min(first + kBatch, m_records.size()), out.places);
            out.encoded = true;
        } catch (...) {
            // Not copyable then: the save that encodes it reports what goes wrong.
        }
        return out;
    }

    // Under the lock, batches in order. False at the first difference.
    bool compare(size_t first, const Batch& batch)
    {
        for (size_t k = 0; k < batch.places.size(); ++k) {
            const auto [list, index] = m_records[first + k];
            // The lists before this one end, each with the text that follows it.
            for (; m_list < list; ++m_list) {
                if (!matches(m_pieces[size_t(m_list) + 1]))
                    return false;
            }
            const auto [offset, length] = batch.places[k];
            const QByteArrayView record = QByteArrayView(batch.text).sliced(offset, length);
            if ((index > 0 && !matches(",")) || !matches(record))
                return false;
            m_layout.spans[list].append(WorkspaceFile::Span::at(m_position - record.size(), record.size()));
        }
        return true;
    }

    bool matches(QByteArrayView expected)
    {
        if (m_bytes.sliced(m_position).startsWith(expected)) {
            m_position += expected.size();
            return true;
        }
        return false;
    }

    const WorkspaceSnapshot& m_snapshot;
    const QByteArrayView m_bytes;
    const Pieces& m_pieces;
    std::vector<std::pair<int, qsizetype>> m_records;
    size_t m_batches = 0;
    std::atomic<size_t> m_next{0};

    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::array<Batch, kAhead> m_slots;
    // Written under the lock; read outside it to stop early or to see whether to wait.
    std::atomic<size_t> m_compared{0};
    std::atomic<bool> m_differs{false};
    int m_waiting = 0;
    WorkspaceFile::Layout& m_layout;
    qsizetype m_position = 0;
    int m_list = 0;
};

} // namespace

void WorkspaceFile::read(const QString& path, const std::optional<Stamp>& before, const QByteArray& bytes,
                         const WorkspaceSnapshot& snapshot)
{
    m_layout = {};
    hold(path);
    // Changed while it was read: what was read is not what is there.
    if (!m_stamp || m_stamp != before || m_stamp->size != bytes.size()) {
        m_stamp.reset();
        m_held.reset();
        return;
    }
    const auto pieces = piecesOf(snapshot);
    if (!pieces[0].isEmpty() && bytes.startsWith(pieces[0]))
        ReadCheck(snapshot, bytes, pieces, m_layout).run();
    // The texts encoded here are only compared, and a save encodes its own: the writer's kept room would hold them
    // through the idle time after the open.
    JSONCoding::releaseWritingRoom();
}

void WorkspaceFile::write(const QString& path, const Document& document, Layout layout)
{
    // A link is written through and kept, as a save file writes it.
    QFileInfo target(path);
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString written = target.isSymLink() ? path : target.filePath();
    const QString side = sideName(written);
    PrivateFiles::writeAtomically(side, document.pieces());
    if (!hold(side, written)) {
        const int error = errno;
        PrivateFiles::remove(side);
        throw FileSystemError(FileSystemError::Operation::write, path, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (m_stamp && m_stamp->size == document.size()) {
        m_layout = std::move(layout);
    } else {
        m_stamp.reset();
        m_held.reset();
        m_layout = {};
    }
}

qsizetype WorkspaceFile::copyableRecords() const
{
    if (!m_stamp || (m_held && m_held->hasChanged()))
        return 0;
    qsizetype count = 0;
    for (const QList<Span>& spans : m_layout.spans)
        count += spans.size();
    return count;
}
