#pragma once

#include "Core/Instant.h"
#include "Core/KovraError.h"
#include "Core/SharedList.h"
#include "Core/SmallIDList.h"
#include "Core/Utf8Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A failure to read JSON into a record. `codingPath` names where in the document it happened.
class DecodingError : public KovraError
{
public:
    enum class Kind { TypeMismatch, KeyNotFound, ValueNotFound, DataCorrupted };

    DecodingError(Kind kind, QString debugDescription, QString codingPath = {});

    Kind kind() const { return m_kind; }
    QString debugDescription() const { return m_debugDescription; }
    QString codingPath() const { return m_codingPath; }
    // Called while the error travels out of nested records.
    void prependPath(std::string_view key);
    void prependIndex(qsizetype index);

    QString message() const override;

private:
    Kind m_kind;
    QString m_debugDescription;
    QString m_codingPath;
};

// A value that cannot be written as JSON (a double that is not finite).
class EncodingError : public KovraError
{
public:
    explicit EncodingError(QString debugDescription);
};

class JsonObject;
class JsonWriter;
class JsonArray;

// One value of a parsed document. Valid only while the decode that produced it runs.
class JsonValue
{
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    Type type() const;
    bool isNull() const { return type() == Type::Null; }

    // Strict getters: a value of another JSON type throws a type mismatch.
    qint64 toInt64() const;
    double toDouble() const; // an integer reads as a double, as servers write whole doubles as integers
    bool toBool() const;
    QString toString() const;
    std::string_view toStringView() const;
    Instant toInstant() const; // the shared ISO-8601 date rule
    JsonObject toObject() const;
    JsonArray toArray() const;

    // The value written again as compact JSON text.
    QByteArray toJsonText() const;

private:
    friend class JsonObject;
    friend class JsonArray;
    friend struct JsonCodingAccess;
    alignas(8) unsigned char m_storage[16];
};

class JsonObject
{
public:
    // The value under `key`; absent when the key is missing. A present null is returned as a null value.
    std::optional<JsonValue> value(std::string_view key) const;
    // Present and not null.
    std::optional<JsonValue> nonNull(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key).has_value(); }

    // Optional keys: missing or null take the default.
    QString string(std::string_view key, const QString& fallback = {}) const;
    qint64 int64(std::string_view key, qint64 fallback = 0) const;
    double number(std::string_view key, double fallback = 0.0) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    std::optional<qint64> optionalInt64(std::string_view key) const;
    std::optional<QString> optionalString(std::string_view key) const;
    std::optional<Instant> optionalInstant(std::string_view key) const;

    // Required keys: missing throws key-not-found, null throws value-not-found.
    JsonValue required(std::string_view key) const;
    qint64 requiredInt64(std::string_view key) const;
    QString requiredString(std::string_view key) const;
    Instant requiredInstant(std::string_view key) const;

    // Records and lists under a key; errors inside gain the key in their path.
    template <class T> T read(std::string_view key, const JsonValue& value) const;
    template <class T> T requiredRecord(std::string_view key) const { return read<T>(key, required(key)); }
    template <class T> std::optional<T> optionalRecord(std::string_view key) const
    {
        auto v = nonNull(key);
        if (!v)
            return std::nullopt;
        return read<T>(key, *v);
    }
    // Missing or null read as an empty list.
    template <class T> QList<T> list(std::string_view key) const
    {
        auto v = nonNull(key);
        if (!v)
            return {};
        return read<QList<T>>(key, *v);
    }

    // Visits the members in document order.
    template <class F> void forEach(F&& visit) const;
    qsizetype size() const;

private:
    friend class JsonValue;
    friend struct JsonCodingAccess;
    alignas(8) unsigned char m_storage[16];
};

class JsonArray
{
public:
    qsizetype size() const;
    template <class F> void forEach(F&& visit) const; // visit(index, value)

private:
    friend class JsonValue;
    friend struct JsonCodingAccess;
    alignas(8) unsigned char m_storage[16];
};

// How a C++ type is read from a JSON value. Records provide `static T fromJSON(const JsonValue&)`.
template <class T, class = void> struct JsonReader
{
    static T read(const JsonValue& v) { return T::fromJSON(v); }
};
template <> struct JsonReader<qint64>
{
    static qint64 read(const JsonValue& v) { return v.toInt64(); }
};
// A number past the type's range reads as the nearest one within it.
template <class T> struct JsonReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                                         !std::is_same_v<T, qint64> && std::is_signed_v<T>>>
{
    static T read(const JsonValue& v)
    {
        return T(std::clamp<qint64>(v.toInt64(), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
};
template <> struct JsonReader<double>
{
    static double read(const JsonValue& v) { return v.toDouble(); }
};
template <> struct JsonReader<bool>
{
    static bool read(const JsonValue& v) { return v.toBool(); }
};
template <> struct JsonReader<QString>
{
    static QString read(const JsonValue& v) { return v.toString(); }
};
template <> struct JsonReader<Utf8Text>
{
    static Utf8Text read(const JsonValue& v) { return Utf8Text::fromUtf8(v.toStringView()); }
};
template <> struct JsonReader<Instant>
{
    static Instant read(const JsonValue& v) { return v.toInstant(); }
};
template <class T> struct JsonReader<std::optional<T>>
{
    static std::optional<T> read(const JsonValue& v)
    {
        if (v.isNull())
            return std::nullopt;
        return JsonReader<T>::read(v);
    }
};
namespace JSONCodingDetail {
// How many runs a long array's elements are read in, on several threads; 1 to read them in turn here.
qsizetype runsFor(const JsonArray& array);
// Visits every element of `array`, split into `runs` runs of consecutive elements, each run in order on one thread.
// The failure of the earliest run that failed is rethrown here once all runs are over.
void forEachElementInRuns(const JsonArray& array, qsizetype runs,
                          void (*visit)(qsizetype run, qsizetype index, const JsonValue&, void*), void* ctx);
} // namespace JSONCodingDetail

// Where one text of each element of a list lies in a document that a `Utf8Text::Source` keeps: read with these, the
// element's text read through `DeferredTextCodec` is made deferred when it is the one found there.
struct DeferredTextPlaces
{
    const Utf8Text::Source* source = nullptr;
    // Where the source's offsets count from: the document as read.
    const char* origin = nullptr;
    // By element, the text's JSON form without its quotes; a null view where none is known.
    std::vector<std::string_view> stored;
};

// While an element of a list read with `DeferredTextPlaces` is read on this thread: the text it expects.
class DeferredTextScope
{
public:
    DeferredTextScope(const DeferredTextPlaces* places, qsizetype index);
    ~DeferredTextScope();
    DeferredTextScope(const DeferredTextScope&) = delete;
    DeferredTextScope& operator=(const DeferredTextScope&) = delete;

    // The text read from `value`: deferred when this thread's scope expects it and its stored form is what the
    // writer writes for it, otherwise a copy.
    static Utf8Text read(const JsonValue& value);

private:
    const DeferredTextPlaces* m_places = nullptr;
    std::string_view m_stored;
    DeferredTextScope* m_outer = nullptr;
};

// A text member that may be kept deferred (`DeferredTextScope`).
struct DeferredTextCodec
{
    static void read(const JsonValue& value, Utf8Text& out) { out = DeferredTextScope::read(value); }
    static void write(JsonWriter& writer, const Utf8Text& text);
};

template <class T> struct JsonReader<QList<T>>
{
    static QList<T> read(const JsonValue& v, const DeferredTextPlaces* places = nullptr)
    {
        const JsonArray array = v.toArray();
        // Places that do not fit the list are not used.
        if (places && qsizetype(places->stored.size()) != array.size())
            places = nullptr;
        if (const qsizetype runs = JSONCodingDetail::runsFor(array); runs > 1)
            return readInRuns(array, runs, places);
        QList<T> out;
        out.reserve(array.size());
        array.forEach(
            [&](qsizetype index, const JsonValue& element) { out.append(readElement(index, element, places)); });
        return out;
    }

private:
    static T readElement(qsizetype index, const JsonValue& element, const DeferredTextPlaces* places)
    {
        try {
            if (places) {
                const DeferredTextScope scope(places, index);
                return JsonReader<T>::read(element);
            }
            return JsonReader<T>::read(element);
        } catch (DecodingError& e) {
            e.prependIndex(index);
            throw;
        }
    }

    // Each run is read into a list of its own, and the lists joined in order.
    static QList<T> readInRuns(const JsonArray& array, qsizetype runs, const DeferredTextPlaces* places)
    {
        struct Context
        {
            std::vector<QList<T>> parts;
            const DeferredTextPlaces* places;
        } context{std::vector<QList<T>>(static_cast<size_t>(runs)), places};
        std::vector<QList<T>>& parts = context.parts;
        JSONCodingDetail::forEachElementInRuns(
            array, runs,
            [](qsizetype run, qsizetype index, const JsonValue& element, void* ctx) {
                auto& c = *static_cast<Context*>(ctx);
                c.parts[size_t(run)].append(readElement(index, element, c.places));
            },
            &context);
        QList<T> out;
        qsizetype total = 0;
        for (const QList<T>& part : parts)
            total += part.size();
        out.reserve(total);
        for (QList<T>& part : parts) {
            for (T& element : part)
                out.append(std::move(element));
            part = QList<T>();
        }
        return out;
    }
};

// A compact JSON writer that emits keys in the order they are written.
class JsonWriter
{
public:
    // `expectedSize` reserves the output buffer up front (the size of the last document of the same kind).
    explicit JsonWriter(qsizetype expectedSize = 256);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    JsonWriter& key(std::string_view name);
    // A key already written as JSON text with its quotes and colon (`"id":`), as the field tables keep them.
    JsonWriter& quotedKey(std::string_view quoted);

    void null();
    void value(bool b);
    void value(qint64 n);
    void value(int n) { value(qint64(n)); }
    void value(double d); // throws EncodingError when not finite
    void value(const QString& text);
    // A deferred text is written from its stored form, without reading the text itself.
    void value(const Utf8Text& text);
    void value(std::string_view utf8);
    void value(const char* utf8) { value(std::string_view(utf8)); }
    void value(Instant instant);
    // Splices JSON text that is already valid (a stored unknown value).
    void rawValue(const QByteArray& json);

    template <class T> void value(const std::optional<T>& v)
    {
        if (v)
            value(*v);
        else
            null();
    }
    template <class T> void value(const QList<T>& list)
    {
        beginArray();
        for (const T& element : list)
            value(element);
        endArray();
    }
    template <class T, class = decltype(std::declval<const T&>().writeJSON(std::declval<JsonWriter&>()))>
    void value(const T& record)
    {
        record.writeJSON(*this);
    }

    template <class T> void field(std::string_view name, const T& v)
    {
        key(name);
        value(v);
    }
    // Left out entirely when absent.
    template <class T> void optionalField(std::string_view name, const std::optional<T>& v)
    {
        if (v)
            field(name, *v);
    }

    qsizetype size() const { return m_size; }
    QByteArray take();

private:
    void separate();
    void reserveMore(qsizetype extra);
    void put(char c)
    {
        if (m_size == m_buffer.size())
            reserveMore(1);
        m_data[m_size++] = c;
    }
    void put(const char* text, qsizetype count)
    {
        if (m_buffer.size() - m_size < count)
            reserveMore(count);
        std::memcpy(m_data + m_size, text, size_t(count));
        m_size += count;
    }
    void put(std::string_view text) { put(text.data(), qsizetype(text.size())); }
    void putEscaped(std::string_view utf8);
    void putEscaped(QStringView text);

    // The output so far is m_buffer's first m_size bytes; the rest of it is room, not yet written.
    QByteArray m_buffer;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    // One flag per open container: whether the next element needs a comma.
    std::string m_needsComma;
    bool m_afterKey = false;
};

// Whether JsonWriter::value can write a V: a record read from the server only has no writer.
template <class V> struct JsonWritable : std::bool_constant < requires(JsonWriter& w, const V& v)
{
    v.writeJSON(w);
} > {};
template <> struct JsonWritable<qint64> : std::true_type
{};
template <> struct JsonWritable<qint32> : std::true_type
{};
template <> struct JsonWritable<qint16> : std::true_type
{};
template <> struct JsonWritable<double> : std::true_type
{};
template <> struct JsonWritable<bool> : std::true_type
{};
template <> struct JsonWritable<QString> : std::true_type
{};
template <> struct JsonWritable<Utf8Text> : std::true_type
{};
template <> struct JsonWritable<Instant> : std::true_type
{};
template <class T> struct JsonWritable<QList<T>> : JsonWritable<T>
{};
template <class T> struct JsonWritable<std::optional<T>> : JsonWritable<T>
{};
template <class T> struct JsonWritable<SharedList<T>> : JsonWritable<T>
{};

// How one member's value is read from and written to JSON. Records use the default; enumerations with a wire
// string and maps specialise it.
template <class V> struct JsonCodec
{
    static void read(const JsonValue& value, V& out) { out = JsonReader<V>::read(value); }
    static void write(JsonWriter& writer, const V& value) requires JsonWritable<V>::value { writer.value(value); }
};

// Read and written as the list it holds.
template <class T> struct JsonCodec<SharedList<T>>
{
    static void read(const JsonValue& value, SharedList<T>& out) { out = JsonReader<QList<T>>::read(value); }
    static void write(JsonWriter& writer, const SharedList<T>& list) requires JsonWritable<T>::value
    {
        writer.value(list.list());
    }
};

// Read and written as a list of integers.
template <> struct JsonCodec<SmallIDList>
{
    static void read(const JsonValue& value, SmallIDList& out);
    static void write(JsonWriter& writer, const SmallIDList& list);
};

// A map whose keys are texts and values integers (ids by local id, high-water marks by project). A key given
// twice keeps its first value; an error inside names the map, not the key.
template <> struct JsonCodec<QMap<QString, qint64>>
{
    static void read(const JsonValue& value, QMap<QString, qint64>& out);
    static void write(JsonWriter& writer, const QMap<QString, qint64>& map);
};

// One field of a record's JSON form: its key, whether it must be there, how its value is read and written, and
// whether it is left out of the output.
template <class Record> struct JsonField
{
    std::string_view key;
    bool required = false;
    void (*read)(Record&, const JsonValue&) = nullptr;
    void (*write)(const Record&, JsonWriter&) = nullptr;
    bool (*omitted)(const Record&) = nullptr;
};

// The keys of one field table: finds a member's field and keeps each key quoted for the writer.
class JsonFieldKeys
{
public:
    // At most this many fields per record, so that the fields found fit one bit set.
    static constexpr qsizetype maxFields = 64;

    explicit JsonFieldKeys(std::vector<std::string_view> keys);

    // One pass over the object's members: each known key's first value goes to `values` at its index. Returns the bit
    // set of the fields found.
    quint64 collect(const JsonObject& object, JsonValue* values) const;
    // The field of `key`, or -1 for a key the table does not know.
    qsizetype indexOf(std::string_view key) const
    {
        if (key.empty())
            return m_emptyKey;
        const Words words = wordsOf(key);
        for (size_t slot = slotOf(words, key.size());; slot = (slot + 1) & m_mask) {
            const Slot& s = m_slots[slot];
            if (s.field < 0)
                return -1;
            if (s.size == key.size() && s.words == words &&
                (key.size() <= 16 || std::memcmp(s.data + 8, key.data() + 8, key.size() - 16) == 0))
                return s.field;
        }
    }
    std::string_view quoted(qsizetype field) const { return m_quoted[size_t(field)]; }

    [[noreturn]] static void throwMissing(std::string_view key);
    [[noreturn]] static void throwNull(std::string_view key);

private:
    // Open addressing over a table at most half full: a known key is mostly found at its first slot, and an unknown
    // one (a server sends many the client does not read) mostly ends at an empty slot after one compare.
    //
    // A key of up to 16 bytes is told by its length and two words read within it (its first and last eight bytes,
    // four, or single bytes for the shortest), without a call to compare memory; a longer one compares its middle.
    // Only a key of the same length can match: "ab" and "abb" read the same bytes.
    struct Words
    {
        quint64 first = 0;
        quint64 last = 0;
        bool operator==(const Words&) const = default;
    };
    static Words wordsOf(std::string_view key)
    {
        const char* p = key.data();
        const size_t n = key.size();
        Words w;
        if (n >= 8) {
            std::memcpy(&w.first, p, 8);
            std::memcpy(&w.last, p + n - 8, 8);
        } else if (n >= 4) {
            quint32 first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            w.first = first;
            w.last = last;
        } else {
            w.first = quint64(quint8(p[0])) | quint64(quint8(p[n / 2])) << 8 | quint64(quint8(p[n - 1])) << 16;
        }
        return w;
    }
    struct Slot
    {
        const char* data = nullptr;
        size_t size = 0;
        Words words;
        qsizetype field = -1;
    };
    size_t slotOf(const Words& words, size_t size) const
    {
        const quint64 h = (words.first * 0x9E3779B97F4A7C15ULL ^ words.last ^ size) * m_multiplier;
        return size_t(h >> m_shift) & m_mask;
    }

    std::vector<std::string_view> m_keys;
    std::vector<std::string> m_quoted;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 0;
    quint64 m_multiplier = 0;
    qsizetype m_emptyKey = -1;
};

// The one description of a record's JSON form, read and written from the same list of fields in the same order.
//
// Reading walks the object's members once; a key given twice keeps its first value, unknown keys are skipped.
// Fields are then taken in table order, so the first failing field is the one the table names first. A field
// missing or null keeps the record's default, unless it is required: missing is then "key not found" and null
// "value not found". Errors gain the field's key in their coding path.
template <class Record> class JsonFieldTable
{
public:
    JsonFieldTable(std::initializer_list<JsonField<Record>> fields)
        : m_fields(fields)
        , m_keys(keysOf(fields))
    {}

    Record read(const JsonValue& value) const
    {
        const JsonObject object = value.toObject();
        JsonValue values[JsonFieldKeys::maxFields];
        const quint64 found = m_keys.collect(object, values);
        Record record;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const JsonField<Record>& field = m_fields[i];
            if (!(found >> i & 1)) {
                if (field.required)
                    JsonFieldKeys::throwMissing(field.key);
                continue;
            }
            if (values[i].isNull()) {
                if (field.required)
                    JsonFieldKeys::throwNull(field.key);
                continue;
            }
            try {
                field.read(record, values[i]);
            } catch (DecodingError& e) {
                e.prependPath(field.key);
                throw;
            }
        }
        return record;
    }

    void write(const Record& record, JsonWriter& writer) const
    {
        writer.beginObject();
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const JsonField<Record>& field = m_fields[i];
            if (field.omitted && field.omitted(record))
                continue;
            if (!field.write)
                qFatal("No JSON writer for the field \"%.*s\"", int(field.key.size()), field.key.data());
            writer.quotedKey(m_keys.quoted(qsizetype(i)));
            field.write(record, writer);
        }
        writer.endObject();
    }

private:
    static std::vector<std::string_view> keysOf(std::initializer_list<JsonField<Record>> fields)
    {
        std::vector<std::string_view> keys;
        for (const JsonField<Record>& field : fields)
            keys.push_back(field.key);
        return keys;
    }

    std::vector<JsonField<Record>> m_fields;
    JsonFieldKeys m_keys;
};

// Building table rows from members: `JsonFields::required<&Task::id>("id")`. The codec defaults to the member's
// type; a second argument names another (a date rule, say).
namespace JsonFields {

template <class M> struct Member;
template <class R, class V> struct Member<V R::*>
{
    using Record = R;
    using Value = V;
};
template <auto M> using RecordOf = typename Member<decltype(M)>::Record;
template <auto M> using ValueOf = typename Member<decltype(M)>::Value;

template <auto M, class Codec> void readMember(RecordOf<M>& record, const JsonValue& value)
{
    Codec::read(value, record.*M);
}
template <auto M, class Codec> void writeMember(const RecordOf<M>& record, JsonWriter& writer)
{
    Codec::write(writer, record.*M);
}
template <auto M> bool memberAbsent(const RecordOf<M>& record)
{
    return !(record.*M).has_value();
}
// The writer of a member, or none when its value cannot be written (a table of a record read only).
template <auto M, class Codec> constexpr auto memberWriter()
{
    if constexpr (requires(JsonWriter & w, const ValueOf<M>& v) { Codec::write(w, v); })
        return &writeMember<M, Codec>;
    else
        return static_cast<void (*)(const RecordOf<M>&, JsonWriter&)>(nullptr);
}

// Must be present and not null; always written.
template <auto M, class Codec = JsonCodec<ValueOf<M>>> JsonField<RecordOf<M>> required(std::string_view key)
{
    return {key, true, &readMember<M, Codec>, memberWriter<M, Codec>(), nullptr};
}
// Missing or null keeps the record's default; always written.
template <auto M, class Codec = JsonCodec<ValueOf<M>>> JsonField<RecordOf<M>> orDefault(std::string_view key)
{
    return {key, false, &readMember<M, Codec>, memberWriter<M, Codec>(), nullptr};
}
// An optional member: missing or null reads as absent, and an absent value is left out of the output.
template <auto M, class Codec = JsonCodec<ValueOf<M>>> JsonField<RecordOf<M>> ifPresent(std::string_view key)
{
    return {key, false, &readMember<M, Codec>, memberWriter<M, Codec>(), &memberAbsent<M>};
}

} // namespace JsonFields

namespace JSONCoding {

// Parses `bytes` and hands the root value to `read`; every failure is a DecodingError.
template <class T> T decode(const QByteArray& bytes);

// Writes a value (record, list, optional...) as compact UTF-8 JSON.
template <class T> QByteArray encode(const T& value)
{
    // Documents of one kind keep their size from one write to the next: reserve what the last one took.
    thread_local qsizetype lastSize = 256;
    JsonWriter writer(lastSize + lastSize / 16);
    writer.value(value);
    lastSize = writer.size();
    return writer.take();
}

// Whether `escaped` is exactly what the writer writes for `text` between the quotes.
bool isEscapedForm(std::string_view text, std::string_view escaped);
// The text that the writer wrote as `escaped`; false when `escaped` is not something the writer writes.
bool unescapeWritten(std::string_view escaped, std::string& text);
// Texts to find in a document: in each element of the array that its top-level object holds under `listKey`, the
// string under `textKey` of the element's object under `recordKey` (of the element itself when that is empty).
struct TextsToLocate
{
    std::string_view listKey;
    std::string_view recordKey;
    std::string_view textKey;
};
// For each of `wanted`, in one walk over `document`: where each element's text lies, as its JSON form without quotes
// (a null view where there is none). Empty lists when the document is not laid out so. Only finds where to look:
// what it finds is checked against the parsed document before it is used.
std::vector<std::vector<std::string_view>> locateTexts(QByteArrayView document,
                                                       const std::vector<TextsToLocate>& wanted);

// The shared date rule, also for callers outside JSON documents.
std::optional<Instant> parseInstant(std::string_view text);
QString formatInstant(Instant instant);
std::string formatInstantUtf8(Instant instant);

namespace detail {
// Parses and calls `reader(root)`; nested parses on the same thread get a parser of their own.
void withRoot(const QByteArray& bytes, void (*reader)(const JsonValue&, void*), void* context);
} // namespace detail

template <class T> T decode(const QByteArray& bytes)
{
    std::optional<T> result;
    detail::withRoot(
        bytes,
        [](const JsonValue& root, void* context) {
            static_cast<std::optional<T>*>(context)->emplace(JsonReader<T>::read(root));
        },
        &result);
    return std::move(*result);
}

} // namespace JSONCoding

template <class T> T JsonObject::read(std::string_view key, const JsonValue& value) const
{
    try {
        return JsonReader<T>::read(value);
    } catch (DecodingError& e) {
        e.prependPath(key);
        throw;
    }
}

// Object member iteration goes through an out-of-line visitor to keep the parser out of this header.
namespace JSONCodingDetail {
void forEachMember(const JsonObject& object, void (*visit)(std::string_view, const JsonValue&, void*), void* ctx);
void forEachElement(const JsonArray& array, void (*visit)(qsizetype, const JsonValue&, void*), void* ctx);
} // namespace JSONCodingDetail

template <class F> void JsonObject::forEach(F&& visit) const
{
    JSONCodingDetail::forEachMember(
        *this,
        [](std::string_view key, const JsonValue& v, void* ctx) {
            (*static_cast<std::remove_reference_t<F>*>(ctx))(key, v);
        },
        &visit);
}

template <class F> void JsonArray::forEach(F&& visit) const
{
    JSONCodingDetail::forEachElement(
        *this,
        [](qsizetype index, const JsonValue& v, void* ctx) {
            (*static_cast<std::remove_reference_t<F>*>(ctx))(index, v);
        },
        &visit);
}

template <> struct JsonReader<JsonObject>
{
    static JsonObject read(const JsonValue& v) { return v.toObject(); }
};
template <> struct JsonReader<JsonValue>
{
    static JsonValue read(const JsonValue& v) { return v; }
};
