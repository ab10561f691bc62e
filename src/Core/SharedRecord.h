#pragma once

#include "Core/JSONCoding.h"

#include <atomic>
#include <memory>
#include <utility>

// A record held by a shared pointer, so that copying a list of them (a whole workspace, say) copies pointers
// and not records. Reading goes through `*` and `->`; `edit()`, the only way to change the record in place, copies
// it first when anyone else holds it, so a change never shows through another copy, and marks it changed.
//
// The record's JSON text is kept with it once written, so that writing a large document again encodes only the
// records changed since. A reference that `edit()` returned is therefore good only until the record is next
// written or copied: call `edit()` again for a later change.
template <class T> class SharedRecord
{
public:
    SharedRecord()
        : m_holder(std::make_shared<Holder>())
    {}
    SharedRecord(T record)
        : m_holder(std::make_shared<Holder>(std::move(record)))
    {}

    const T& operator*() const { return m_holder->record; }
    const T* operator->() const { return &m_holder->record; }
    const T& get() const { return m_holder->record; }

    T& edit()
    {
        if (m_holder.use_count() != 1)
            m_holder = std::make_shared<Holder>(std::as_const(m_holder->record));
        else
            // Pairs with the release of the last other owner, whose reads must be over before we write.
            std::atomic_thread_fence(std::memory_order_acquire);
        markChanged();
        return m_holder->record;
    }

    // Whether both hold the very same record (a copy that no edit has touched yet).
    bool sharesWith(const SharedRecord& other) const { return m_holder == other.m_holder; }

    bool operator==(const SharedRecord& other) const
    {
        return m_holder == other.m_holder || m_holder->record == other.m_holder->record;
    }

    static SharedRecord fromJSON(const JsonValue& value) { return SharedRecord(JsonReader<T>::read(value)); }

    void writeJSON(JsonWriter& writer) const
    {
        // Only text our own writer made is kept, never a slice of a document that was read: what is written
        // must not depend on how the file that was opened happened to spell it.
        Holder& holder = *m_holder;
        if (holder.textState.load(std::memory_order_acquire) == Holder::kept) {
            writer.rawValue(holder.text);
            return;
        }
        QByteArray text = encodeAlone();
        writer.rawValue(text);
        keep(std::move(text));
    }

    // Makes and keeps the record's JSON text ahead of the next write, unless it is kept already.
    void keepEncoding() const
    {
        if (m_holder->textState.load(std::memory_order_acquire) != Holder::kept)
            keep(encodeAlone());
    }

    // Whether the record's JSON text is kept (for tests).
    bool hasKeptEncoding() const { return m_holder->textState.load(std::memory_order_acquire) == Holder::kept; }

private:
    // Written on its own, so that the text holds the record alone.
    QByteArray encodeAlone() const
    {
        JsonWriter own(1024);
        own.value(m_holder->record);
        QByteArray text = own.take();
        text.squeeze();
        return text;
    }
    void keep(QByteArray text) const
    {
        // Another thread writing the same record at the same time keeps its text; this one is not kept then.
        Holder& holder = *m_holder;
        int expected = Holder::none;
        if (holder.textState.compare_exchange_strong(expected, Holder::keeping, std::memory_order_acquire)) {
            holder.text = std::move(text);
            holder.textState.store(Holder::kept, std::memory_order_release);
        }
    }

    struct Holder
    {
        enum TextState { none, keeping, kept };

        Holder() = default;
        explicit Holder(T r)
            : record(std::move(r))
        {}
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        // Before the record, so that a save that only copies the text reads one line of the holder.
        // The record's text as the writer last made it; kept from the first save until the next change.
        mutable std::atomic<int> textState{none};
        mutable QByteArray text;
        T record;
    };

    // Every in-place change of the record passes here; whatever is derived from the record's content and kept
    // with it is dropped here. Only the sole owner changes a record in place, so no reader can hold the text.
    void markChanged()
    {
        m_holder->textState.store(Holder::none, std::memory_order_relaxed);
        m_holder->text = QByteArray();
    }

    std::shared_ptr<Holder> m_holder;
};
