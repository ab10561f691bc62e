#pragma once

#include <QHashFunctions>
#include <QList>

#include <cstdint>
#include <initializer_list>
#include <iterator>

// A list of record ids that is mostly short and of small ids (a stored task's labels): up to three ids from 0 to
// 2^20 - 1 are held in the word itself, without an allocation; any other list in a block of its own. One word wide
// either way. A value: a copy is a list of its own.
class SmallIDList
{
public:
    using value_type = qint64;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = qint64;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = qint64;

        const_iterator() = default;
        const_iterator(const SmallIDList* list, qsizetype index)
            : m_list(list)
            , m_index(index)
        {}
        qint64 operator*() const { return m_list->at(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const SmallIDList* m_list = nullptr;
        qsizetype m_index = 0;
    };

    SmallIDList() noexcept = default;
    // Implicit, so that a list of ids is assigned as it was to a QList.
    SmallIDList(const QList<qint64>& ids) { assign(ids.constData(), ids.size()); }
    SmallIDList(std::initializer_list<qint64> ids) { assign(ids.begin(), qsizetype(ids.size())); }
    static SmallIDList of(const qint64* ids, qsizetype count)
    {
        SmallIDList list;
        list.assign(ids, count);
        return list;
    }
    SmallIDList(const SmallIDList& other);
    SmallIDList(SmallIDList&& other) noexcept
        : m_word(other.m_word)
    {
        other.m_word = 0;
    }
    SmallIDList& operator=(const SmallIDList& other);
    SmallIDList& operator=(SmallIDList&& other) noexcept;
    ~SmallIDList();

    qsizetype size() const;
    bool isEmpty() const { return m_word == 0; }
    qint64 at(qsizetype i) const;
    qint64 operator[](qsizetype i) const { return at(i); }
    bool contains(qint64 id) const;
    QList<qint64> toList() const;

    void append(qint64 id);
    // How many were removed.
    qsizetype removeAll(qint64 id);
    void clear();

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    friend bool operator==(const SmallIDList& a, const SmallIDList& b);

private:
    // The word is 0 for the empty list; with its lowest bit set, the ids held in place (the count in the next two
    // bits, then 20 bits an id); otherwise the address of a block.
    struct Block;
    static constexpr int inlineBits = 20;
    static constexpr qint64 inlineLimit = qint64(1) << inlineBits;
    static constexpr int inlineCount = 3;

    bool isInline() const { return (m_word & 1u) != 0; }
    void swapWith(SmallIDList& other) noexcept;
    const Block* block() const { return reinterpret_cast<const Block*>(m_word); }
    // Replaces the list with `count` ids from `ids`, held in place when they fit.
    void assign(const qint64* ids, qsizetype count);

    std::uintptr_t m_word = 0;
};
// As the same ids in a QList hash.
size_t qHash(const SmallIDList& list, size_t seed = 0);

static_assert(sizeof(std::uintptr_t) == 8, "the ids held in place take 63 bits");
