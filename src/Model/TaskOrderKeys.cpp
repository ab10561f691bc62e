#include "Model/TaskOrderKeys.h"

#include "Core/LocalizedCompare.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// Fibonacci hashing of an address, its top `64 - shift` bits a slot of the buffer table.
size_t bufferSlot(const void* buffer, int shift)
{
    return size_t((quint64(quintptr(buffer)) * 0x9E3779B97F4A7C15ULL) >> shift);
}

// A list of records spans more than the caches: a pass that reads a field of each fetches it some records ahead.
constexpr qsizetype recordsAhead = 8;

// The slots of an open-addressed table of `count` entries, as a power of two: at most three quarters full, where
// a search still ends within a few slots (every task has an entry, and half full cost twice the room).
int slotBitsFor(qsizetype count)
{
    return std::max(4, int(std::bit_width(quint64(count + count / 3))));
}

void fetchTitleOf(const QList<VikunjaTask>& tasks, qsizetype position)
{
    if (position < tasks.size())
        __builtin_prefetch(&tasks.at(position).title);
}

// Lets go of `texts`, fetching ahead the headers whose counts that lowers: they lie all over memory, and waiting
// for each in turn was most of the cost of dropping a large list.
void release(QList<QString>& texts)
{
    if (texts.isDetached()) {
        QString* const data = texts.data();
        const qsizetype count = texts.size();
        for (qsizetype i = 0; i < count; ++i) {
            if (i + recordsAhead < count)
                __builtin_prefetch(data[i + recordsAhead].data_ptr().d_ptr(), 1);
            data[i] = QString();
        }
    }
    texts = QList<QString>();
}

} // namespace

TaskTitleRanks::TaskTitleRanks(const QList<VikunjaTask>& tasks, const QLocale& locale)
    : m_locale(locale)
{
    // One hash of each task's title: the table first maps each distinct title to its place in `titles`, and
    // takes its rank once they are collated.
    QList<QString> titles;
    std::vector<quint32> distinctAt(size_t(tasks.size()));
    m_byText.reset(tasks.size());
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        const QString& title = tasks.at(position).title;
        const quint64 hash = TextTable::hashOf(title);
        TextTable::Slot& slot = m_byText.slotFor(hash, title, titles);
        if (slot.index == TextTable::free) {
            slot = TextTable::Slot{TextTable::tagOf(hash), quint32(titles.size())};
            titles.append(title);
        }
        distinctAt[size_t(position)] = slot.index;
    }
    const std::vector<quint32> order = orderOf(titles, locale);
    std::vector<quint32> rankOfDistinct(order.size());
    QList<QString> sorted;
    sorted.reserve(titles.size());
    for (size_t rank = 0; rank < order.size(); ++rank) {
        rankOfDistinct[order[rank]] = quint32(rank);
        sorted.append(titles.at(order[rank]));
    }
    m_byText.renumber(rankOfDistinct);
    m_sorted = std::move(sorted);
    std::vector<quint32> ranks(distinctAt.size());
    for (size_t position = 0; position < distinctAt.size(); ++position)
        ranks[position] = rankOfDistinct[distinctAt[position]];
    index(tasks, ranks);
}

std::vector<quint32> TaskTitleRanks::orderOf(const QList<QString>& titles, const QLocale& locale)
{
    std::vector<quint32> order(size_t(titles.size()));
    std::iota(order.begin(), order.end(), quint32(0));
    const LocalizedSortKeys keys(titles, locale);
    // Distinct titles never compare equal, so any sort gives the one order.
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys.compare(a, b) < 0; });
    return order;
}

TaskTitleRanks TaskTitleRanks::following(const TaskTitleRanks& previous, const QList<VikunjaTask>& tasks)
{
    // Which of the kept titles are still there, and which titles are new.
    constexpr qint64 none = -1;
    std::vector<char> present(size_t(previous.m_sorted.size()), 0);
    std::vector<qint64> previousRankAt(size_t(tasks.size()), none);
    QHash<QString, bool> seen;
    QList<QString> fresh;
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        const QString& title = tasks.at(position).title;
        if (const std::optional<quint32> rank = previous.rankAt(position, title)) {
            present[*rank] = 1;
            previousRankAt[size_t(position)] = *rank;
        } else if (!seen.contains(title)) {
            seen.insert(title, true);
            fresh.append(title);
        }
    }
    // With many new titles, collating them all at once costs no more.
    if (fresh.size() * 4 > tasks.size() + 64)
        return TaskTitleRanks(tasks, previous.m_locale);
    const QLocale& locale = previous.m_locale;
    const std::vector<quint32> freshOrder = orderOf(fresh, locale);
    // Each new title placed among the kept ones by a binary search; the kept ones keep their order.
    QList<QString> merged;
    merged.reserve(previous.m_sorted.size() + fresh.size());
    std::vector<qint64> rankOfPrevious(size_t(previous.m_sorted.size()), none);
    std::vector<std::pair<qsizetype, quint32>> freshRanks; // index in `fresh`, rank
    freshRanks.reserve(freshOrder.size());
    qsizetype next = 0;
    const auto keepUpTo = [&](qsizetype end) {
        for (; next < end; ++next) {
            if (present[size_t(next)]) {
                rankOfPrevious[size_t(next)] = merged.size();
                merged.append(previous.m_sorted.at(next));
            }
        }
    };
    for (const quint32 f : freshOrder) {
        const QString& title = fresh.at(f);
        const auto place =
            std::partition_point(previous.m_sorted.cbegin() + next, previous.m_sorted.cend(), [&](const QString& kept) {
                return LocalizedCompare::compare(kept, title, locale) < 0;
            });
        keepUpTo(place - previous.m_sorted.cbegin());
        freshRanks.emplace_back(qsizetype(f), quint32(merged.size()));
        merged.append(title);
    }
    keepUpTo(previous.m_sorted.size());

    TaskTitleRanks ranks;
    ranks.m_locale = locale;
    // The kept hashes carried over with their new ranks: no kept title is hashed or compared again.
    ranks.m_byText.reset(merged.size());
    for (const TextTable::Slot& slot : previous.m_byText.entries()) {
        if (slot.index != TextTable::free && rankOfPrevious[slot.index] != none) {
            TextTable::Slot kept = slot;
            kept.index = quint32(rankOfPrevious[slot.index]);
            ranks.m_byText.place(kept);
        }
    }
    for (const auto& [f, rank] : freshRanks) {
        const QString& title = fresh.at(f);
        ranks.m_byText.place(TextTable::Slot{TextTable::tagOf(TextTable::hashOf(title)), rank});
    }
    ranks.m_sorted = std::move(merged);
    std::vector<quint32> byPosition(size_t(tasks.size()));
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        const qint64 kept = previousRankAt[size_t(position)];
        byPosition[size_t(position)] =
            kept != none ? quint32(rankOfPrevious[size_t(kept)]) : *ranks.lookUpText(tasks.at(position).title);
    }
    ranks.index(tasks, byPosition);
    return ranks;
}

bool TaskTitleRanks::adopt(const QList<VikunjaTask>& tasks)
{
    std::vector<quint32> ranks;
    return adopt(tasks, ranks, nullptr, nullptr);
}

bool TaskTitleRanks::adopt(const QList<VikunjaTask>& tasks, std::vector<quint32>& ranks, TaskReader read, void* context)
{
    ranks.resize(size_t(tasks.size()));
    bool inPlace = size_t(tasks.size()) == m_byPosition.size();
    qsizetype bufferMisses = 0;
    // Titles not found by buffer, hashed here and looked up by text together afterwards.
    std::vector<PendingText> byText;
    // The titles by position once the list is found not to be the one the ranks know, taken here so that noting
    // their buffers reads no record again.
    QList<QString> titles;
    const auto takeTitlesBefore = [&](qsizetype end) {
        titles.reserve(tasks.size());
        for (qsizetype position = 0; position < end; ++position)
            titles.append(tasks.at(position).title);
    };
    if (!inPlace)
        takeTitlesBefore(0);
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        fetchTitleOf(tasks, position + 2 * recordsAhead);
        if (position + recordsAhead < tasks.size())
            __builtin_prefetch(tasks.at(position + recordsAhead).title.constData());
        const VikunjaTask& task = tasks.at(position);
        if (read)
            read(context, position, task);
        const QString& title = task.title;
        if (inPlace) {
            const BufferRank& entry = m_byPosition[size_t(position)];
            const bool ownBuffer = title.data_ptr().isMutable();
            if (ownBuffer && entry.buffer == title.constData() && qsizetype(entry.size) == title.size()) {
                ranks[size_t(position)] = entry.rank;
                continue;
            }
            // A text without a buffer of its own is noted nowhere, wherever it stands.
            inPlace = !ownBuffer && !entry.buffer;
            if (!inPlace)
                takeTitlesBefore(position);
        }
        if (!inPlace)
            titles.append(title);
        // A list decoded afresh shares no buffer with the ranks: after a run of misses its buffers are only
        // tried now and then, and its titles go straight to the texts.
        const bool tryBuffer = bufferMisses < 8 || position % 64 == 0;
        const std::optional<quint32> rank = tryBuffer ? lookUpBuffer(title) : std::nullopt;
        bufferMisses = rank ? 0 : bufferMisses + qsizetype(tryBuffer);
        if (rank) {
            ranks[size_t(position)] = *rank;
        } else {
            if (byText.empty())
                byText.reserve(size_t(tasks.size() - position));
            byText.push_back(PendingText{TextTable::hashOf(title), title, quint32(position)});
        }
    }
    if (!lookUpTexts(byText, ranks))
        return false;
    if (!inPlace)
        index(std::move(titles), ranks);
    return true;
}

void TaskTitleRanks::reorder(const std::vector<quint32>& order)
{
    if (order.size() != m_byPosition.size()) {
        m_byPosition.clear();
        return;
    }
    std::vector<BufferRank> byPosition(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        byPosition[i] = m_byPosition[order[i]];
    m_byPosition = std::move(byPosition);
}

void TaskTitleRanks::index(const QList<VikunjaTask>& tasks, const std::vector<quint32>& ranks)
{
    QList<QString> titles;
    titles.reserve(tasks.size());
    for (const VikunjaTask& task : tasks)
        titles.append(task.title);
    index(std::move(titles), ranks);
}

void TaskTitleRanks::index(QList<QString> titles, const std::vector<quint32>& ranks)
{
    const int bits = slotBitsFor(titles.size());
    m_bufferShift = 64 - bits;
    m_byBuffer.assign(size_t(1) << bits, BufferRank{});
    m_byPosition.assign(size_t(titles.size()), BufferRank{});
    // The slots of buffers a few titles on are fetched ahead: addresses scatter over the whole table.
    for (qsizetype position = 0; position < titles.size(); ++position) {
        if (position + recordsAhead < titles.size()) {
            const void* const next = titles.at(position + recordsAhead).constData();
            __builtin_prefetch(m_byBuffer.data() + bufferSlot(next, m_bufferShift), 1);
        }
        const QString& title = titles.at(position);
        // Raw and static texts have no buffer of their own to hold.
        const void* buffer = title.data_ptr().isMutable() ? title.constData() : nullptr;
        if (!buffer)
            continue;
        BufferRank& slot = m_byBuffer[slotOf(buffer)];
        if (!slot.buffer)
            slot = BufferRank{buffer, quint32(title.size()), ranks[size_t(position)]};
        m_byPosition[size_t(position)] = slot;
    }
    // Every buffer named is held (the earlier hold is given up only now: a buffer it held may be among the new ones).
    m_heldTitles = std::make_shared<const HeldTexts>(titles);
    release(titles);
}

TaskTitleRanks::HeldTexts::HeldTexts(const QList<QString>& texts)
{
    m_buffers.reserve(size_t(texts.size()));
    for (const QString& text : texts) {
        // Raw and static texts have no buffer to hold (and none is noted for them).
        if (text.data_ptr().isMutable()) {
            QArrayData* const buffer = const_cast<QString::DataPointer&>(text.data_ptr()).d_ptr();
            buffer->ref();
            m_buffers.push_back(buffer);
        }
    }
}

TaskTitleRanks::HeldTexts::~HeldTexts()
{
    const size_t count = m_buffers.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + recordsAhead < count)
            __builtin_prefetch(m_buffers[i + recordsAhead], 1);
        if (!m_buffers[i]->deref())
            QTypedArrayData<char16_t>::deallocate(m_buffers[i]);
    }
}

size_t TaskTitleRanks::slotOf(const void* buffer) const
{
    // The table is never full, so the probe ends at the buffer or a free slot.
    const size_t mask = m_byBuffer.size() - 1;
    size_t slot = bufferSlot(buffer, m_bufferShift);
    while (m_byBuffer[slot].buffer && m_byBuffer[slot].buffer != buffer)
        slot = (slot + 1) & mask;
    return slot;
}

std::optional<quint32> TaskTitleRanks::lookUp(const QString& title) const
{
    if (const std::optional<quint32> rank = lookUpBuffer(title))
        return rank;
    return lookUpText(title);
}

std::optional<quint32> TaskTitleRanks::lookUpBuffer(const QString& title) const
{
    if (title.data_ptr().isMutable() && !m_byBuffer.empty()) {
        const BufferRank& slot = m_byBuffer[slotOf(title.constData())];
        if (slot.buffer && qsizetype(slot.size) == title.size())
            return slot.rank;
    }
    return std::nullopt;
}

std::optional<quint32> TaskTitleRanks::lookUpText(QStringView title) const
{
    if (m_byText.isEmpty())
        return std::nullopt;
    const TextTable::Slot& slot = m_byText.slotFor(TextTable::hashOf(title), title, m_sorted);
    if (slot.index == TextTable::free)
        return std::nullopt;
    return slot.index;
}

bool TaskTitleRanks::lookUpTexts(const std::vector<PendingText>& pending, std::vector<quint32>& ranks) const
{
    if (pending.empty())
        return true;
    if (m_byText.isEmpty())
        return false;
    // Fresh titles land all over the table and the kept texts all over memory, and the waits were most of the
    // cost: one pass finds each title's slot by hash, with the slots fetched far ahead; a second compares the
    // texts, whose headers the slots name and whose characters those name, each fetched ahead of its use.
    constexpr size_t ahead = 32;
    const size_t count = pending.size();
    std::vector<const TextTable::Slot*> candidates(count);
    for (size_t k = 0; k < count; ++k) {
        if (k + ahead < count)
            __builtin_prefetch(m_byText.firstFor(pending[k + ahead].hash));
        const TextTable::Slot& slot = m_byText.candidateFor(pending[k].hash);
        if (slot.index == TextTable::free)
            return false;
        candidates[k] = &slot;
    }
    const QString* const kept = m_sorted.constData();
    for (size_t k = 0; k < count; ++k) {
        if (k + ahead < count) {
            __builtin_prefetch(kept + candidates[k + ahead]->index);
            __builtin_prefetch(pending[k + ahead].text.data());
        }
        if (k + ahead / 2 < count)
            __builtin_prefetch(kept[candidates[k + ahead / 2]->index].constData());
        const QStringView text = pending[k].text;
        const TextTable::Slot* slot = candidates[k];
        const QString& candidate = kept[slot->index];
        // Another text of the same hash: rare enough for the whole search.
        if (candidate.size() != text.size() ||
            (!text.isEmpty() &&
             std::memcmp(candidate.constData(), text.data(), size_t(text.size()) * sizeof(QChar)) != 0)) {
            slot = &m_byText.slotFor(pending[k].hash, text, m_sorted);
            if (slot->index == TextTable::free)
                return false;
        }
        ranks[pending[k].position] = slot->index;
    }
    return true;
}

quint64 TaskTitleRanks::TextTable::hashOf(QStringView text)
{
    // Sixteen bytes at a time folded through a 128-bit product, seeded per process as the general hashes are.
    __extension__ using Wide = unsigned __int128;
    const auto fold = [](quint64 a, quint64 b) {
        const Wide product = Wide(a) * b;
        return quint64(product) ^ quint64(product >> 64);
    };
    constexpr quint64 k0 = 0xa0761d6478bd642fULL;
    constexpr quint64 k1 = 0xe7037ed1a0b428dbULL;
    constexpr quint64 k2 = 0x8ebc6af09c88c6e3ULL;
    static const quint64 seed = fold(quint64(size_t(QHashSeed::globalSeed())) ^ k0, k1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = size_t(text.size()) * sizeof(QChar);
    quint64 hash = seed ^ length;
    size_t offset = 0;
    for (; offset + 16 <= length; offset += 16) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, bytes + offset, 8);
        std::memcpy(&b, bytes + offset + 8, 8);
        hash = fold(a ^ k1, b ^ hash);
    }
    if (offset < length) {
        quint64 tail[2] = {0, 0};
        std::memcpy(tail, bytes + offset, length - offset);
        hash = fold(tail[0] ^ k1, tail[1] ^ hash);
    }
    return fold(hash ^ k2, quint64(length) ^ k0);
}

void TaskTitleRanks::TextTable::reset(qsizetype count)
{
    const int bits = std::min(32, slotBitsFor(count));
    m_shift = 32 - bits;
    m_slots.assign(size_t(1) << bits, Slot{});
}

TaskTitleRanks::TextTable::Slot& TaskTitleRanks::TextTable::slotFor(quint64 hash, QStringView text,
                                                                    const QList<QString>& texts)
{
    const size_t mask = m_slots.size() - 1;
    const quint32 tag = tagOf(hash);
    const size_t bytes = size_t(text.size()) * sizeof(QChar);
    for (size_t slot = size_t(tag >> m_shift);; slot = (slot + 1) & mask) {
        Slot& entry = m_slots[slot];
        if (entry.index == free)
            return entry;
        if (entry.tag != tag)
            continue;
        // Equal texts have equal code units: no collation, and no call for the bytes of short titles.
        const QString& kept = texts.at(entry.index);
        if (kept.size() == text.size() && (bytes == 0 || std::memcmp(kept.constData(), text.data(), bytes) == 0))
            return entry;
    }
}

const TaskTitleRanks::TextTable::Slot& TaskTitleRanks::TextTable::candidateFor(quint64 hash) const
{
    const size_t mask = m_slots.size() - 1;
    const quint32 tag = tagOf(hash);
    for (size_t slot = size_t(tag >> m_shift);; slot = (slot + 1) & mask) {
        const Slot& entry = m_slots[slot];
        if (entry.index == free || entry.tag == tag)
            return entry;
    }
}

void TaskTitleRanks::TextTable::place(const Slot& entry)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = size_t(entry.tag >> m_shift);
    while (m_slots[slot].index != free)
        slot = (slot + 1) & mask;
    m_slots[slot] = entry;
}

void TaskTitleRanks::TextTable::renumber(const std::vector<quint32>& map)
{
    for (Slot& slot : m_slots) {
        if (slot.index != free)
            slot.index = map[slot.index];
    }
}

std::optional<quint32> TaskTitleRanks::rank(const QString& title) const
{
    return lookUp(title);
}

std::optional<quint32> TaskTitleRanks::rankAt(qsizetype position, const QString& title) const
{
    if (position >= 0 && size_t(position) < m_byPosition.size() && title.data_ptr().isMutable()) {
        const BufferRank& entry = m_byPosition[size_t(position)];
        if (entry.buffer == title.constData() && qsizetype(entry.size) == title.size())
            return entry.rank;
    }
    return lookUp(title);
}

namespace TaskOrderKeys {

namespace {

constexpr int digitBits = 11;
constexpr quint64 digitMask = (quint64(1) << digitBits) - 1;

int bitWidth(quint64 range)
{
    return range == 0 ? 0 : 64 - std::countl_zero(range);
}

// Buffers kept per thread between calls for lists of `count` tasks: memory touched for the first time costs far
// more here than memory reused. After many calls in a row that needed far less, they are given back, so that one
// large list does not hold them for good.
template <class Buffers> struct HeldBuffers
{
    Buffers buffers;
    size_t largest = 0;
    int smallCalls = 0;
};

template <class Buffers> HeldBuffers<Buffers>& heldBuffers()
{
    thread_local HeldBuffers<Buffers> held;
    return held;
}

template <class Buffers> Buffers& keptBuffers(size_t count)
{
    constexpr int smallCallsBeforeRelease = 256;
    HeldBuffers<Buffers>& held = heldBuffers<Buffers>();
    if (count * 8 >= held.largest) {
        held.largest = std::max(held.largest, count);
        held.smallCalls = 0;
    } else if (++held.smallCalls == smallCallsBeforeRelease) {
        held = HeldBuffers<Buffers>{Buffers(), count, 0};
    }
    return held.buffers;
}

// A word of a key beside the index of its task: twelve bytes, not the sixteen of an aligned pair.
struct __attribute__((packed)) KeyEntry
{
    quint64 first;
    quint32 second;
};

// What a sort works in.
struct SortBuffers
{
    std::vector<quint64> keys;
    std::vector<KeyEntry> current;
    std::vector<KeyEntry> next;
    std::vector<quint32> counts;
};

} // namespace

std::vector<quint32> Sorter::order() const
{
    std::vector<quint32> order(m_count);
    if (m_count < 2) {
        std::iota(order.begin(), order.end(), quint32(0));
        return order;
    }

    // Each field shrunk to the bits its range needs and packed into one key of as few words as that takes,
    // the last field in the lowest bits.
    std::vector<std::pair<quint64, int>> layout; // base and width, least significant field first
    int totalBits = 0;
    for (auto field = m_fields.rbegin(); field != m_fields.rend(); ++field) {
        read(*field, [&](auto values) {
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            layout.emplace_back(quint64(*low), bitWidth(quint64(*high) - quint64(*low)));
        });
        totalBits += layout.back().second;
    }
    if (totalBits == 0) {
        std::iota(order.begin(), order.end(), quint32(0));
        return order;
    }
    SortBuffers& buffers = keptBuffers<SortBuffers>(m_count);
    const size_t words = size_t(totalBits + 63) / 64;
    std::vector<quint64>& keys = buffers.keys;
    keys.resize(m_count * words);
    std::fill(keys.begin(), keys.end(), quint64(0));
    int offset = 0;
    for (size_t f = 0; f < layout.size(); ++f) {
        // Named apart, not bound: a lambda below reads them.
        const quint64 base = layout[f].first;
        const int width = layout[f].second;
        if (width == 0)
            continue;
        const size_t word = size_t(offset / 64);
        const int shift = offset % 64;
        read(m_fields[m_fields.size() - 1 - f], [&](auto values) {
            for (size_t i = 0; i < m_count; ++i) {
                const quint64 value = quint64(values[i]) - base;
                keys[i * words + word] |= value << shift;
                if (shift + width > 64)
                    keys[i * words + word + 1] |= value >> (64 - shift);
            }
        });
        offset += width;
    }

    // Least significant word first, and within a word least significant digit first. Every pass is stable, so
    // ties keep the input order. Each pass carries the word beside the index, so it reads keys in sequence.
    std::vector<KeyEntry>* current = &buffers.current;
    std::vector<KeyEntry>* next = &buffers.next;
    current->resize(m_count);
    next->resize(m_count);
    std::vector<quint32>& counts = buffers.counts;
    for (size_t word = 0; word < words; ++word) {
        std::vector<KeyEntry>& entries = *current;
        for (size_t i = 0; i < m_count; ++i) {
            const quint32 index = word == 0 ? quint32(i) : entries[i].second;
            entries[i] = {keys[size_t(index) * words + word], index};
        }
        const int bits = std::min(64, totalBits - int(word) * 64);
        const int digits = (bits + digitBits - 1) / digitBits;
        counts.resize(size_t(digits) << digitBits);
        std::fill(counts.begin(), counts.end(), quint32(0));
        for (const auto& [key, index] : entries) {
            for (int d = 0; d < digits; ++d)
                ++counts[(size_t(d) << digitBits) + ((key >> (d * digitBits)) & digitMask)];
        }
        for (int d = 0; d < digits; ++d) {
            const auto bucket = counts.begin() + (std::ptrdiff_t(d) << digitBits);
            // A digit that every key shares orders nothing.
            if (std::find(bucket, bucket + (1 << digitBits), quint32(m_count)) != bucket + (1 << digitBits))
                continue;
            quint32 sum = 0;
            for (auto count = bucket; count != bucket + (1 << digitBits); ++count)
                sum = std::exchange(*count, sum) + sum;
            const int shift = d * digitBits;
            KeyEntry* const target = next->data();
            for (const auto& entry : *current)
                target[bucket[std::ptrdiff_t((entry.first >> shift) & digitMask)]++] = entry;
            std::swap(current, next);
        }
    }
    for (size_t i = 0; i < m_count; ++i)
        order[i] = (*current)[i].second;
    return order;
}

namespace {

// Signed values as unsigned keys in the same order, or in the reverse order.
quint64 ascending(qint64 value)
{
    return quint64(value) ^ (quint64(1) << 63);
}
quint64 descending(qint64 value)
{
    return ~ascending(value);
}

// Keys of an optional instant: present ones first, absent ones just above the highest present key, so the key
// range (and the radix passes) stay small. Instants lie far inside 64 bits, so that cannot wrap.
class InstantColumn
{
public:
    // Writes into `values` and notes absent ones in `absent`: buffers kept between calls.
    InstantColumn(std::vector<quint64>& values, std::vector<quint32>& absent, size_t count, bool newestFirst)
        : m_values(values)
        , m_absent(absent)
        , m_newestFirst(newestFirst)
    {
        m_values.resize(count);
        m_absent.clear();
    }

    void set(size_t index, const std::optional<Instant>& instant)
    {
        if (!instant) {
            m_absent.push_back(quint32(index));
            return;
        }
        const quint64 key = m_newestFirst ? descending(instant->msecs()) : ascending(instant->msecs());
        m_highest = std::max(m_highest, key);
        m_values[index] = key;
    }

    std::span<const quint64> finish()
    {
        for (const quint32 index : m_absent)
            m_values[index] = m_highest + 1;
        return m_values;
    }

private:
    std::vector<quint64>& m_values;
    std::vector<quint32>& m_absent;
    bool m_newestFirst;
    quint64 m_highest = 0;
};

// The columns `order` reads the tasks into.
struct OrderColumns
{
    std::vector<quint64> dueDates;
    std::vector<quint32> absentDueDates;
    std::vector<quint64> leadingInstants;
    std::vector<quint32> absentLeading;
    std::vector<quint64> priorities;
    std::vector<quint32> titles;
    std::vector<quint64> ids;
};

// The cache lines of a field, fetched ahead of the pass that reads it.
template <class Field> void fetchField(const Field& field)
{
    const char* const start = reinterpret_cast<const char*>(&field);
    __builtin_prefetch(start);
    __builtin_prefetch(start + sizeof(Field) - 1);
}

// The fields of the order read from each task into columns, and the order of those columns.
class KeyColumns
{
public:
    KeyColumns(const QList<VikunjaTask>& tasks, LeadingKey leading)
        : m_records(tasks.constData())
        , m_count(size_t(tasks.size()))
        , m_leading(leading)
        , m_columns(keptBuffers<OrderColumns>(m_count))
        , m_dueDates(m_columns.dueDates, m_columns.absentDueDates, m_count, false)
        , m_leadingInstants(m_columns.leadingInstants, m_columns.absentLeading,
                            leading == LeadingKey::created || leading == LeadingKey::updated ? m_count : 0, true)
    {
        m_columns.priorities.resize(m_count);
        m_columns.titles.resize(m_count);
        m_columns.ids.resize(m_count);
    }

    // Reads the task at `position`, having fetched ahead the fields of one some tasks on: only the lines of the
    // fields read, not whole records, which span more than the caches.
    void read(size_t position)
    {
        if (position + size_t(recordsAhead) < m_count) {
            const VikunjaTask& ahead = m_records[position + size_t(recordsAhead)];
            fetchField(ahead.id);
            fetchField(ahead.title);
            fetchField(ahead.dueDate);
            fetchField(ahead.priority);
            if (m_leading == LeadingKey::created)
                fetchField(ahead.created);
            else if (m_leading == LeadingKey::updated)
                fetchField(ahead.updated);
        }
        const VikunjaTask& task = m_records[position];
        m_dueDates.set(position, task.dueDate);
        m_columns.priorities[position] = descending(task.priority);
        const quint64 id = ascending(task.id);
        m_idsAscending = m_idsAscending && (position == 0 || m_columns.ids[position - 1] < id);
        m_columns.ids[position] = id;
        if (m_leading == LeadingKey::created)
            m_leadingInstants.set(position, task.created);
        else if (m_leading == LeadingKey::updated)
            m_leadingInstants.set(position, task.updated);
    }

    void setTitleRank(size_t position, quint32 rank) { m_columns.titles[position] = rank; }
    // Every title's rank from `ranks`, which know the tasks in the order given.
    void rankTitlesBy(const TaskTitleRanks& ranks)
    {
        for (size_t position = 0; position < m_count; ++position)
            setTitleRank(position, *ranks.rankAt(qsizetype(position), m_records[position].title));
    }

    std::vector<quint32> order()
    {
        Sorter sorter{qsizetype(m_count)};
        const std::span<const quint64> priorities = m_columns.priorities;
        const std::span<const quint32> titles = m_columns.titles;
        // The leading key first; every tie falls back to the whole session order, less a field the leading key
        // has already made equal.
        switch (m_leading) {
        case LeadingKey::none:
            break;
        case LeadingKey::priority:
            // The stored numbers, unclamped: 7 goes before 5.
            sorter.addField(priorities);
            break;
        case LeadingKey::title:
            sorter.addField(titles);
            break;
        case LeadingKey::created:
        case LeadingKey::updated:
            // Newest first; a task without the instant goes after every task that has one.
            sorter.addField(m_leadingInstants.finish());
            break;
        }
        sorter.addField(m_dueDates.finish());
        if (m_leading != LeadingKey::priority)
            sorter.addField(priorities);
        if (m_leading != LeadingKey::title)
            sorter.addField(titles);
        // Ties keep the input order: tasks given by ascending id (as listings often are) need no id field.
        if (!m_idsAscending)
            sorter.addField(m_columns.ids);
        return sorter.order();
    }

private:
    const VikunjaTask* m_records;
    size_t m_count;
    LeadingKey m_leading;
    OrderColumns& m_columns;
    InstantColumn m_dueDates;
    InstantColumn m_leadingInstants;
    bool m_idsAscending = true;
};

} // namespace

void releaseKeptBuffers()
{
    heldBuffers<SortBuffers>() = {};
    heldBuffers<OrderColumns>() = {};
}

std::vector<quint32> order(const QList<VikunjaTask>& tasks, LeadingKey leading, const TaskTitleRanks* known,
                           const QLocale& locale)
{
    const size_t count = size_t(tasks.size());
    if (count < 2)
        return Sorter(tasks.size()).order();

    KeyColumns keys(tasks, leading);
    bool titlesKnown = known != nullptr;
    for (size_t position = 0; position < count; ++position) {
        keys.read(position);
        if (titlesKnown) {
            const std::optional<quint32> rank = known->rankAt(qsizetype(position), tasks.at(position).title);
            titlesKnown = rank.has_value();
            keys.setTitleRank(position, rank.value_or(0));
        }
    }
    if (!titlesKnown) {
        // Stale or missing ranks never change the result, only its cost.
        keys.rankTitlesBy(TaskTitleRanks(tasks, known ? known->locale() : locale));
    }
    return keys.order();
}

std::vector<quint32> sessionOrder(const QList<VikunjaTask>& tasks, TaskTitleRanks& ranks)
{
    KeyColumns keys(tasks, LeadingKey::none);
    std::vector<quint32> titleRanks;
    const auto read = [](void* context, qsizetype position, const VikunjaTask&) {
        static_cast<KeyColumns*>(context)->read(size_t(position));
    };
    if (ranks.adopt(tasks, titleRanks, read, &keys)) {
        for (size_t position = 0; position < titleRanks.size(); ++position)
            keys.setTitleRank(position, titleRanks[position]);
    } else {
        ranks = TaskTitleRanks::following(ranks, tasks);
        keys.rankTitlesBy(ranks);
    }
    return keys.order();
}

void putInSessionOrder(QList<VikunjaTask>& tasks, TaskTitleRanks& ranks)
{
    const std::vector<quint32> order = sessionOrder(tasks, ranks);
    // A list already in order (a listing sorted where it was read, again) is left where it is.
    bool inPlace = true;
    for (size_t i = 0; i < order.size() && inPlace; ++i)
        inPlace = order[i] == i;
    if (inPlace)
        return;
    tasks = gather(std::move(tasks), order);
    ranks.reorder(order);
}

QList<VikunjaTask> gather(const QList<VikunjaTask>& tasks, const std::vector<quint32>& order)
{
    // Sorted order is no order in memory: each record is fetched some copies ahead, and the shared text whose count
    // its copy raises a few copies ahead, once the record itself has arrived.
    constexpr size_t recordsAhead = 8;
    constexpr size_t textsAhead = 4;
    const VikunjaTask* const records = tasks.constData();
    const size_t count = order.size();
    QList<VikunjaTask> result;
    result.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        if (i + recordsAhead < count) {
            const char* const next = reinterpret_cast<const char*>(records + order[i + recordsAhead]);
            for (size_t offset = 0; offset < sizeof(VikunjaTask); offset += 64)
                __builtin_prefetch(next + offset);
        }
        if (i + textsAhead < count) {
            // Only read: a null text has no header, and a prefetch of null is harmless.
            const QString& title = records[order[i + textsAhead]].title;
            __builtin_prefetch(const_cast<QString::DataPointer&>(title.data_ptr()).d_ptr(), 1);
        }
        result.append(records[order[i]]);
    }
    return result;
}

QList<VikunjaTask> gather(QList<VikunjaTask>&& tasks, const std::vector<quint32>& order)
{
    // Shared with another list: the records are copied either way.
    if (!tasks.isDetached() || size_t(tasks.size()) != order.size())
        return gather(std::as_const(tasks), order);
    // Put in order where they are, by their bytes (the list itself moves records so): each cycle of the
    // permutation is walked once, and no record is built, destroyed or given fresh memory.
    static_assert(QTypeInfo<VikunjaTask>::isRelocatable);
    VikunjaTask* const records = tasks.data();
    std::vector<bool> placed(order.size(), false);
    alignas(VikunjaTask) unsigned char held[sizeof(VikunjaTask)];
    // Each record a cycle reads is fetched some steps ahead along the cycle: the steps land all over the list.
    constexpr int stepsAhead = 6;
    const auto fetch = [&](size_t index) {
        const char* const record = reinterpret_cast<const char*>(records + index);
        for (size_t offset = 0; offset < sizeof(VikunjaTask); offset += 64)
            __builtin_prefetch(record + offset, 1);
    };
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start)
            continue;
        std::memcpy(held, static_cast<const void*>(records + start), sizeof(VikunjaTask));
        size_t at = start;
        size_t ahead = start;
        for (int step = 0; step < stepsAhead && order[ahead] != start; ++step) {
            ahead = order[ahead];
            fetch(ahead);
        }
        for (;;) {
            placed[at] = true;
            if (order[ahead] != start) {
                ahead = order[ahead];
                fetch(ahead);
            }
            const size_t from = order[at];
            if (from == start) {
                std::memcpy(static_cast<void*>(records + at), held, sizeof(VikunjaTask));
                break;
            }
            std::memcpy(static_cast<void*>(records + at), static_cast<const void*>(records + from),
                        sizeof(VikunjaTask));
            at = from;
        }
    }
    return std::move(tasks);
}

} // namespace TaskOrderKeys
