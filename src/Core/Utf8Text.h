#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A text held as UTF-8, for the texts that every task holds and that are read far less often than they are held (a
// description, a colour): in UTF-8 a text takes about half the room of a QString. It converts to and from QString
// where a text is needed; the JSON written from it is byte for byte that of the same text as a QString (a lone
// surrogate is written as U+FFFD either way).
//
// One pointer wide (a task is held by the store, the session and its related tasks), to one block of a count, a
// length and the bytes, shared between copies and never changed once made; the empty text holds none.
//
// A text may also be deferred: its block says where a `Source` keeps it (a file as it was read), and the bytes are
// read from there the first time they are looked at, then kept. Writing a deferred text as JSON copies its stored
// form without reading the text itself.
class Utf8Text
{
public:
    // Where deferred texts are: what one of them is, in that source's terms.
    struct Place
    {
        qint64 offset = 0;
        // Of the text as the source stores it (its JSON form, without the quotes).
        quint32 storedLength = 0;
        // Of the text itself, and a hash of its bytes (`hashOf`) that what is read must match.
        quint32 length = 0;
        quint32 hash = 0;

        // Whether `text` is the text this place was taken for.
        bool matches(std::string_view text) const { return text.size() == length && hashOf(text) == hash; }
    };
    class Source
    {
    public:
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        virtual ~Source();
        // The text at `place` into `text`; false when it cannot be read. What it reads is checked against `place`.
        virtual bool load(const Place& place, std::string& text) const = 0;
        // Appends the stored form at `place` to `out`; throws when it cannot be read as it was.
        virtual void appendStored(const Place& place, QByteArray& out) const = 0;

        void retain() const noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
        void release() const noexcept
        {
            if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }

    private:
        friend class Utf8Text;
        // Room for one deferred text's block, from slabs this source keeps until it goes: a block then needs
        // neither an allocator's header nor a pointer to its source, which the start of its slab holds. A block
        // that is let go is not reused: a source holds as many as the document it read had texts.
        void* takeBlock() const;

        mutable std::atomic<qint64> m_references{0};
        mutable std::mutex m_slabsMutex;
        mutable std::vector<void*> m_slabs;
        mutable char* m_nextBlock = nullptr;
        mutable char* m_slabEnd = nullptr;
    };
    // The longest text held, in bytes.
    static constexpr quint32 maxLength = 0x7fff'ffffu;
    static quint32 hashOf(std::string_view bytes)
    {
        return quint32(qHash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), 0));
    }

    Utf8Text() noexcept = default;
    Utf8Text(const QString& text)
        : Utf8Text(QStringView(text))
    {}
    Utf8Text(QStringView text)
        : m_block(make(utf8Of(text)))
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

    // `text` as UTF-8, a lone surrogate as U+FFFD, as the writer writes it (QString::toUtf8 makes it "?").
    static QByteArray utf8Of(QStringView text);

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
    // The furthest place a deferred text can be at.
    static constexpr qint64 maxOffset = std::numeric_limits<quint32>::max();
    // The text of `place.length` bytes (none makes the empty text) that `source` holds at `place`, which lies
    // within `maxOffset`.
    static Utf8Text deferred(const Source& source, const Place& place)
    {
        Utf8Text text;
        if (place.length == 0)
            return text;
        if (place.length > maxLength)
            throw std::length_error("text too long");
        if (place.offset < 0 || place.offset > maxOffset)
            throw std::out_of_range("text placed too far");
        void* room = source.takeBlock();
        source.retain();
        text.m_block = new (room) Deferred{
            {1, place.length | deferredFlag}, quint32(place.offset), place.storedLength, place.hash, 0, nullptr};
        return text;
    }
    bool isDeferred() const { return m_block && (m_block->length & deferredFlag); }
    // A deferred text whose bytes have been read (and are kept).
    bool isLoaded() const
    {
        return isDeferred() && static_cast<Deferred*>(m_block)->loaded.load(std::memory_order_acquire);
    }
    // For a deferred text: its source (null for any other text) and place, for writing its stored form.
    const Source* source() const { return isDeferred() ? static_cast<Deferred*>(m_block)->source() : nullptr; }
    Place place() const { return static_cast<Deferred*>(m_block)->place(); }

    QString toString() const { return QString::fromUtf8(bytes()); }
    operator QString() const { return toString(); }
    QByteArray utf8() const { return bytes().toByteArray(); }
    // Good while this text (or a copy of it) is held. Never a null pointer, even when empty: the writer copies from it.
    // A deferred text that cannot be read as it was reads as empty (and is never written so: see `appendStored`).
    std::string_view view() const
    {
        const Block* block = readable();
        return block ? std::string_view(block->bytes(), block->length) : std::string_view("", 0);
    }

    bool isEmpty() const { return !m_block; }

    bool operator==(const Utf8Text& other) const
    {
        if (m_block == other.m_block)
            return true;
        if (isDeferred() && other.isDeferred() && source() == other.source() &&
            static_cast<Deferred*>(m_block)->offset == static_cast<Deferred*>(other.m_block)->offset)
            return true;
        return view() == other.view();
    }
    friend bool operator==(const Utf8Text& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const QString& a, const Utf8Text& b) { return b == a; }
    friend bool operator!=(const Utf8Text& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const Utf8Text& b) { return !(b == a); }

    friend size_t qHash(const Utf8Text& text, size_t seed = 0) { return qHash(text.bytes(), seed); }

private:
    static constexpr quint32 deferredFlag = maxLength + 1;

    // The bytes follow the block, with a terminating zero.
    struct Block
    {
        std::atomic<quint32> count;
        // With `deferredFlag` for a `Deferred` block.
        quint32 length;

        char* bytes() const { return reinterpret_cast<char*>(const_cast<Block*>(this) + 1); }
    };
    // 32 bytes, in a slab of its source: it is held for most tasks.
    struct Deferred : Block
    {
        quint32 offset;
        quint32 storedLength;
        quint32 hash;
        quint32 unused;
        // The text once read; never changed after.
        std::atomic<Block*> loaded;

        Place place() const { return Place{offset, storedLength, length & ~deferredFlag, hash}; }
        const Source* source() const;
    };
    static_assert(sizeof(Deferred) == 32);
    // Each slab starts with the source it belongs to, in the room of one block.
    static constexpr size_t slabSize = 16384;

    // The block holding the bytes: a deferred text's read now if it was not yet. Null for the empty text, and for a
    // deferred one that cannot be read.
    const Block* readable() const
    {
        if (!m_block || !(m_block->length & deferredFlag))
            return m_block;
        auto* deferred = static_cast<Deferred*>(m_block);
        if (Block* loaded = deferred->loaded.load(std::memory_order_acquire))
            return loaded;
        std::string text;
        const Place place = deferred->place();
        if (!deferred->source()->load(place, text) || !place.matches(text))
            return nullptr;
        Block* made = make(QByteArrayView(text.data(), qsizetype(text.size())));
        Block* expected = nullptr;
        // Another thread may have read it meanwhile: keep the first.
        if (!deferred->loaded.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            release(made);
            return expected;
        }
        return made;
    }

    QByteArrayView bytes() const
    {
        const Block* block = readable();
        return block ? QByteArrayView(block->bytes(), block->length) : QByteArrayView();
    }

    // None for the empty text.
    static Block* make(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return nullptr;
        if (quint64(utf8.size()) > maxLength)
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
            if (block->length & deferredFlag) {
                auto* deferred = static_cast<Deferred*>(block);
                release(deferred->loaded.load(std::memory_order_acquire));
                const Source* source = deferred->source();
                deferred->~Deferred();
                // Its room goes with the source's slabs.
                source->release();
            } else {
                block->~Block();
                std::free(block);
            }
        }
    }

    Block* m_block = nullptr;
};

inline const Utf8Text::Source* Utf8Text::Deferred::source() const
{
    const auto slab = reinterpret_cast<std::uintptr_t>(this) & ~std::uintptr_t(slabSize - 1);
    return *reinterpret_cast<const Source* const*>(slab);
}
