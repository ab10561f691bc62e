#pragma once

#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <type_traits>

// Each record's JSON from the last save of a file, so that saving mostly the same records again copies their bytes
// instead of encoding them: a record's bytes are reused only while it equals the record they were made from.
// `keyOf` names a record (its id); records that share a key are still written right, only encoded again.
template <class Record, auto keyOf> class EncodingCache
{
public:
    // Appends `records` to `out` as a JSON array and keeps their encodings for the next call.
    void appendList(QByteArray& out, const QList<Record>& records)
    {
        // Kept entries are updated in place: rebuilding thousands of them costs more than the comparisons.
        ++m_generation;
        out.append('[');
        for (qsizetype i = 0; i < records.size(); ++i) {
            const Record& record = records[i];
            auto entry = m_byKey.find(keyOf(record));
            if (entry == m_byKey.end()) {
                entry = m_byKey.insert(keyOf(record), Encoded{record, JSONCoding::encode(record), m_generation});
            } else if (!(entry->record == record)) {
                entry->record = record;
                entry->json = JSONCoding::encode(record);
            }
            entry->generation = m_generation;
            if (i > 0)
                out.append(',');
            out.append(entry->json);
        }
        out.append(']');
        m_byKey.removeIf([this](const auto& entry) { return entry.value().generation != m_generation; });
    }

    // Replaces `out` with the JSON object that `writeHead(JsonWriter&)` begins (ending with the key of the list),
    // `records` continue and `writeTail(JsonWriter&)` ends with at least one field: the same bytes as one writer
    // writing all three. Reusing `out` from one save to the next spares the fresh memory of a large document.
    template <class Head, class Tail>
    void encodeObject(QByteArray& out, Head&& writeHead, const QList<Record>& records, Tail&& writeTail)
    {
        JsonWriter head;
        head.beginObject();
        writeHead(head);
        JsonWriter tail;
        tail.beginObject();
        writeTail(tail);
        tail.endObject();
        const QByteArray tailBytes = tail.take();

        out.truncate(0);
        out.append(head.take());
        appendList(out, records);
        // The tail's own object, without its opening brace, continues this one.
        out.append(',');
        out.append(QByteArrayView(tailBytes).sliced(1));
    }

private:
    using Key = std::decay_t<std::invoke_result_t<decltype(keyOf), const Record&>>;
    struct Encoded
    {
        Record record;
        QByteArray json;
        // The call that last wrote the record; older entries are dropped.
        quint64 generation = 0;
    };
    QHash<Key, Encoded> m_byKey;
    quint64 m_generation = 0;
};
