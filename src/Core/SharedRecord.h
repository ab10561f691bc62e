#pragma once

#include "Core/JSONCoding.h"

#include <atomic>
#include <memory>
#include <utility>

// A record held by a shared pointer, so that copying a list of them (a whole workspace, say) copies pointers
// and not records. Reading goes through `*` and `->`; `edit()`, the only way to change the record in place, copies
// it first when anyone else holds it, so a change never shows through another copy. A reference that `edit()`
// returned is therefore good only until the record is next copied: call `edit()` again for a later change.
template <class T> class SharedRecord
{
public:
    SharedRecord()
        : m_record(std::make_shared<T>())
    {}
    SharedRecord(T record)
        : m_record(std::make_shared<T>(std::move(record)))
    {}

    const T& operator*() const { return *m_record; }
    const T* operator->() const { return m_record.get(); }
    const T& get() const { return *m_record; }

    T& edit()
    {
        if (m_record.use_count() != 1)
            m_record = std::make_shared<T>(std::as_const(*m_record));
        else
            // Pairs with the release of the last other owner, whose reads must be over before we write.
            std::atomic_thread_fence(std::memory_order_acquire);
        return *m_record;
    }

    // Whether both hold the very same record (a copy that no edit has touched yet).
    bool sharesWith(const SharedRecord& other) const { return m_record == other.m_record; }

    bool operator==(const SharedRecord& other) const
    {
        return m_record == other.m_record || *m_record == *other.m_record;
    }

    static SharedRecord fromJSON(const JsonValue& value) { return SharedRecord(JsonReader<T>::read(value)); }

    void writeJSON(JsonWriter& writer) const { writer.value(*m_record); }

private:
    std::shared_ptr<T> m_record;
};
