#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

// A text held as UTF-8, for the texts that every task holds and that are read far less often than they are held (a
// description, a colour): in UTF-8 a text takes about half the room of a QString. It converts to and from QString
// where a text is needed; the JSON written from it is byte for byte that of the same text as a QString (a lone
// surrogate is written as U+FFFD either way).
//
// One pointer wide (a task is held by the store, the session and its related tasks), to one block of a count, a
// length and the bytes, shared between copies and never changed once made; the empty text holds none.
class Utf8Text
{
public:
    Utf8Text() noexcept = default;
    Utf8Text(const QString& text)
        : Utf8Text(QStringView(text))
    {}
    Utf8Text(QStringView text)
        : m_block(make(text.toUtf8()))
    {}
    Utf8Text(const char16_t* text)
        : Utf8Text(QStringView(text))
    {}
    Utf8Text(QLatin1StringView text)
        : m_block(make(QString(text).toUtf8()))
    {}

    Utf8Text(const Utf8Text& other) noexcept
        : m_block(other.m_block)
    {
        if (m_block)
            m_block->count.fetch_add(1, std::memory_order_relaxed);
    }
    Utf8Text(Utf8Text&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {}
    Utf8Text& operator=(const Utf8Text& other) noexcept
    {
        Utf8Text(other).swap(*this);
        return *this;
    }
    Utf8Text& operator=(Utf8Text&& other) noexcept
    {
        Utf8Text(std::move(other)).swap(*this);
        return *this;
    }
    ~Utf8Text() { release(m_block); }

    void swap(Utf8Text& other) noexcept { std::swap(m_block, other.m_block); }
    void clear() noexcept { Utf8Text().swap(*this); }

    // `utf8` must be valid UTF-8, as every text the JSON parser hands out is (it refuses lone surrogates).
    static Utf8Text fromUtf8(QByteArrayView utf8)
    {
        Utf8Text text;
        text.m_block = make(utf8);
        return text;
    }
    static Utf8Text fromUtf8(std::string_view utf8)
    {
        return fromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }

    QString toString() const { return QString::fromUtf8(bytes()); }
    operator QString() const { return toString(); }
    QByteArray utf8() const { return bytes().toByteArray(); }
    // Good while this text (or a copy of it) is held. Never a null pointer, even when empty: the writer copies from it.
    std::string_view view() const
    {
        return m_block ? std::string_view(m_block->bytes(), m_block->length) : std::string_view("", 0);
    }

    bool isEmpty() const { return !m_block; }

    bool operator==(const Utf8Text& other) const { return m_block == other.m_block || view() == other.view(); }
    friend bool operator==(const Utf8Text& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const QString& a, const Utf8Text& b) { return b == a; }
    friend bool operator!=(const Utf8Text& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const Utf8Text& b) { return !(b == a); }

    friend size_t qHash(const Utf8Text& text, size_t seed = 0) { return qHash(text.bytes(), seed); }

private:
    // The bytes follow the block, with a terminating zero.
    struct Block
    {
        std::atomic<quint32> count;
        quint32 length;

        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    QByteArrayView bytes() const
    {
        return m_block ? QByteArrayView(m_block->bytes(), m_block->length) : QByteArrayView();
    }

    // None for the empty text.
    static Block* make(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return nullptr;
        if (quint64(utf8.size()) > std::numeric_limits<quint32>::max())
            throw std::length_error("text too long");
        void* room = std::malloc(sizeof(Block) + size_t(utf8.size()) + 1);
        if (!room)
            throw std::bad_alloc();
        Block* block = new (room) Block{1, quint32(utf8.size())};
        std::memcpy(block->bytes(), utf8.data(), size_t(utf8.size()));
        block->bytes()[utf8.size()] = '\0';
        return block;
    }
    static void release(Block* block) noexcept
    {
        if (block && block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->~Block();
            std::free(block);
        }
    }

    Block* m_block = nullptr;
};
