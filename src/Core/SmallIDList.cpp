/*
 * Keeps a list of ids in a single tagged word that is zero, holds the ids packed, or is the
 * address of a malloc'd block. assign() alone chooses between packing and a block; append() and
 * removeAll() build the new contents in a buffer and pass them to it. A block has one owner:
 * copying duplicates it, moving takes the word over, and clear() frees it.
 */
#include "Core/SmallIDList.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The count, then the ids.
struct SmallIDList::Block
{
    qsizetype count;

    const qint64* ids() const { return reinterpret_cast<const qint64*>(this + 1); }

    static Block* make(const qint64* ids, qsizetype count)
    {
        // Header and ids share one allocation: four ids take 8 + 32 = 40 bytes. malloc's alignment
        // leaves the address's lowest bit clear, which isInline() relies on.
        void* room = std::malloc(sizeof(Block) + sizeof(qint64) * size_t(count));
        if (!room)
            throw std::bad_alloc();
        auto* block = new (room) Block{count};
        std::memcpy(block + 1, ids, sizeof(qint64) * size_t(count));
        return block;
    }
};

namespace {

using Ids = QVarLengthArray<qint64, 8>;

} // namespace

SmallIDList::SmallIDList(const SmallIDList& other)
{
    if (other.isInline() || other.isEmpty())
        m_word = other.m_word;
    else
        assign(other.block()->ids(), other.block()->count);
}

SmallIDList& SmallIDList::operator=(const SmallIDList& other)
{
    // The copy is made before the swap, so a failed allocation leaves this list unchanged.
    if (this != &other)
        SmallIDList(other).swapWith(*this);
    return *this;
}

SmallIDList& SmallIDList::operator=(SmallIDList&& other) noexcept
{
    SmallIDList(std::move(other)).swapWith(*this);
    return *this;
}

SmallIDList::~SmallIDList()
{
    clear();
}

void SmallIDList::swapWith(SmallIDList& other) noexcept
{
    std::swap(m_word, other.m_word);
}

qsizetype SmallIDList::size() const
{
    if (isEmpty())
        return 0;
    if (isInline())
        return qsizetype((m_word >> 1) & 3u);
    return block()->count;
}

qint64 SmallIDList::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    if (isInline())
        return qint64((m_word >> (3 + inlineBits * i)) & std::uintptr_t(inlineLimit - 1));
    return block()->ids()[i];
}

bool SmallIDList::contains(qint64 id) const
{
    const qsizetype count = size();
    for (qsizetype i = 0; i < count; ++i) {
        if (at(i) == id)
            return true;
    }
    return false;
}

QList<qint64> SmallIDList::toList() const
{
    QList<qint64> ids;
    ids.reserve(size());
    for (const qint64 id : *this)
        ids.append(id);
    return ids;
}

void SmallIDList::append(qint64 id)
{
    // Goes through assign() again because a fourth id, or a large one, moves the list into a
    // block.
    Ids ids(begin(), end());
    ids.append(id);
    assign(ids.constData(), ids.size());
}

qsizetype SmallIDList::removeAll(qint64 id)
{
    Ids ids(begin(), end());
    const qsizetype removed = ids.removeAll(id);
    if (removed > 0)
        assign(ids.constData(), ids.size());
    return removed;
}

void SmallIDList::clear()
{
    if (!isEmpty() && !isInline())
        std::free(const_cast<Block*>(block()));
    m_word = 0;
}

void SmallIDList::assign(const qint64* ids, qsizetype count)
{
    std::uintptr_t word = 0;
    if (count > 0 && count <= inlineCount &&
        std::all_of(ids, ids + count, [](qint64 id) { return id >= 0 && id < inlineLimit; })) {
        // For {5, 7} the tag and count give 1 | 2 << 1 = 5; then 5 << 3 adds 40 and 7 << 23 adds
        // 58720256. A third id would start at bit 43.
        word = 1u | (std::uintptr_t(count) << 1);
        for (qsizetype i = 0; i < count; ++i)
            word |= std::uintptr_t(ids[i]) << (3 + inlineBits * i);
    } else if (count > 0) {
        word = reinterpret_cast<std::uintptr_t>(Block::make(ids, count));
    }
    // The old block is freed only now, after make() can no longer throw.
    clear();
    m_word = word;
}

bool operator==(const SmallIDList& a, const SmallIDList& b)
{
    // Covers two empty lists and equal packed ones; past the next test both lists are in blocks.
    if (a.m_word == b.m_word)
        return true;
    // Equal lists are held alike: a list held in place equals no list in a block.
    if (a.isInline() || b.isInline() || a.isEmpty() || b.isEmpty())
        return false;
    const qsizetype count = a.block()->count;
    return count == b.block()->count && std::equal(a.block()->ids(), a.block()->ids() + count, b.block()->ids());
}

size_t qHash(const SmallIDList& list, size_t seed)
{
    return qHashRange(list.begin(), list.end(), seed);
}
