#pragma once

#include "Core/KovraError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// A point in time, kept as UTC milliseconds since 1970: exact after a round trip and cheap to compare and hash.
struct Instant
{
    qint64 msecsSinceEpoch = 0;

    static constexpr Instant fromMSecs(qint64 ms) { return Instant{ms}; }
    static constexpr Instant fromSecs(qint64 s) { return Instant{s * 1000}; }
    constexpr qint64 msecs() const { return msecsSinceEpoch; }
    constexpr Instant addMSecs(qint64 ms) const { return Instant{msecsSinceEpoch + ms}; }
    constexpr Instant addSecs(qint64 s) const { return Instant{msecsSinceEpoch + s * 1000}; }
    QDateTime toDateTime() const { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC); }
    static Instant fromDateTime(const QDateTime& dt) { return Instant{dt.toMSecsSinceEpoch()}; }

    constexpr auto operator<=>(const Instant&) const = default;
};

constexpr Instant instantFromMSecs(qint64 ms) { return Instant::fromMSecs(ms); }
constexpr qint64 msecsOf(Instant instant) { return instant.msecs(); }

inline size_t qHash(Instant instant, size_t seed = 0) { return qHash(instant.msecsSinceEpoch, seed); }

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
template <class T> struct JsonReader<QList<T>>
{
    static QList<T> read(const JsonValue& v)
    {
        const JsonArray array = v.toArray();
        QList<T> out;
        out.reserve(array.size());
        array.forEach([&](qsizetype index, const JsonValue& element) {
            try {
                out.append(JsonReader<T>::read(element));
            } catch (DecodingError& e) {
                e.prependIndex(index);
                throw;
            }
        });
        return out;
    }
};

// A compact JSON writer that emits keys in the order they are written.
class JsonWriter
{
public:
    JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    JsonWriter& key(std::string_view name);

    void null();
    void value(bool b);
    void value(qint64 n);
    void value(int n) { value(qint64(n)); }
    void value(double d); // throws EncodingError when not finite
    void value(const QString& text);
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

    QByteArray take();

private:
    void separate();
    std::string m_out;
    // One flag per open container: whether the next element needs a comma.
    std::string m_needsComma;
    bool m_afterKey = false;
};

namespace JSONCoding {

// Parses `bytes` and hands the root value to `read`; every failure is a DecodingError.
template <class T> T decode(const QByteArray& bytes);

// Writes a value (record, list, optional...) as compact UTF-8 JSON.
template <class T> QByteArray encode(const T& value)
{
    JsonWriter writer;
    writer.value(value);
    return writer.take();
}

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
