#include "Core/JSONCoding.h"
#include "Core/JSONReadingRoom.h"
#include "Core/RunAlongside.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <QVarLengthArray>
#include <QtEndian>

#include <simdjson.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>

using namespace simdjson;

static_assert(sizeof(dom::element) <= 16 && std::is_trivially_copyable_v<dom::element>);
static_assert(sizeof(dom::object) <= 16 && std::is_trivially_copyable_v<dom::object>);
static_assert(sizeof(dom::array) <= 16 && std::is_trivially_copyable_v<dom::array>);

// A handle's two words copied one by one: copied whole, the compiler stores them to the stack as two words and loads
// them back as one, which waits for both stores (a stall on every member of every record read).
template <class To, class From> inline void copyWords(To& to, const From& from)
{
    static_assert(sizeof(To) == 16 && sizeof(From) == 16);
    quint64 first, second;
    std::memcpy(&first, static_cast<const void*>(&from), 8);
    std::memcpy(&second, reinterpret_cast<const char*>(&from) + 8, 8);
    std::memcpy(static_cast<void*>(&to), &first, 8);
    std::memcpy(reinterpret_cast<char*>(&to) + 8, &second, 8);
}

struct JsonCodingAccess
{
    static dom::element element(const JsonValue& v)
    {
        dom::element e;
        std::memcpy(static_cast<void*>(&e), v.m_storage, sizeof e);
        return e;
    }
    static JsonValue wrap(dom::element e)
    {
        JsonValue v;
        copyWords(v.m_storage, e);
        return v;
    }
    static dom::object object(const JsonObject& o)
    {
        dom::object out;
        std::memcpy(static_cast<void*>(&out), o.m_storage, sizeof out);
        return out;
    }
    static JsonObject wrap(dom::object o)
    {
        JsonObject out;
        std::memcpy(out.m_storage, static_cast<const void*>(&o), sizeof o);
        return out;
    }
    static dom::array array(const JsonArray& a)
    {
        dom::array out;
        std::memcpy(static_cast<void*>(&out), a.m_storage, sizeof out);
        return out;
    }
    static JsonArray wrap(dom::array a)
    {
        JsonArray out;
        std::memcpy(out.m_storage, static_cast<const void*>(&a), sizeof a);
        return out;
    }
};

using A = JsonCodingAccess;

// Errors

DecodingError::DecodingError(Kind kind, QString debugDescription, QString codingPath)
    : m_kind(kind)
    , m_debugDescription(std::move(debugDescription))
    , m_codingPath(std::move(codingPath))
{}

void DecodingError::prependPath(std::string_view key)
{
    const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (m_codingPath.isEmpty())
        m_codingPath = k;
    else if (m_codingPath.startsWith(u'['))
        m_codingPath = k + m_codingPath;
    else
        m_codingPath = k + u'.' + m_codingPath;
}

void DecodingError::prependIndex(qsizetype index)
{
    const QString i = u'[' + QString::number(index) + u']';
    if (m_codingPath.isEmpty() || m_codingPath.startsWith(u'['))
        m_codingPath = i + m_codingPath;
    else
        m_codingPath = i + u'.' + m_codingPath;
}

QString DecodingError::message() const
{
    switch (m_kind) {
    case Kind::KeyNotFound:
    case Kind::ValueNotFound:
        return QStringLiteral("The data couldn’t be read because it is missing.");
    case Kind::TypeMismatch:
    case Kind::DataCorrupted:
        break;
    }
    return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

EncodingError::EncodingError(QString debugDescription)
    : KovraError(std::move(debugDescription))
{}

namespace {

const char* typeName(dom::element_type t)
{
    switch (t) {
    case dom::element_type::ARRAY:
        return "an array";
    case dom::element_type::OBJECT:
        return "a dictionary";
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
        return "a number";
    case dom::element_type::STRING:
        return "a string";
    case dom::element_type::BOOL:
        return "a boolean";
    case dom::element_type::NULL_VALUE:
        return "null";
    }
    return "a value";
}

[[noreturn]] void mismatch(const char* expected, dom::element e)
{
    throw DecodingError(DecodingError::Kind::TypeMismatch,
                        QStringLiteral("Expected to decode %1 but found %2 instead.")
                            .arg(QLatin1String(expected), QLatin1String(typeName(e.type()))));
}

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

// Values

JsonValue::Type JsonValue::type() const
{
    switch (A::element(*this).type()) {
    case dom::element_type::ARRAY:
        return Type::Array;
    case dom::element_type::OBJECT:
        return Type::Object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
        return Type::Integer;
    case dom::element_type::DOUBLE:
        return Type::Double;
    case dom::element_type::STRING:
        return Type::String;
    case dom::element_type::BOOL:
        return Type::Bool;
    case dom::element_type::NULL_VALUE:
        break;
    }
    return Type::Null;
}

qint64 JsonValue::toInt64() const
{
    const dom::element e = A::element(*this);
    int64_t n;
    if (e.get_int64().get(n) != SUCCESS)
        mismatch("Int64", e);
    return n;
}

double JsonValue::toDouble() const
{
    const dom::element e = A::element(*this);
    double d;
    if (e.get_double().get(d) != SUCCESS)
        mismatch("Double", e);
    return d;
}

bool JsonValue::toBool() const
{
    const dom::element e = A::element(*this);
    bool b;
    if (e.get_bool().get(b) != SUCCESS)
        mismatch("Bool", e);
    return b;
}

std::string_view JsonValue::toStringView() const
{
    const dom::element e = A::element(*this);
    std::string_view s;
    if (e.get_string().get(s) != SUCCESS)
        mismatch("String", e);
    return s;
}

namespace {

// Short texts recur all over a document (colours, names, label titles, mime types, relation kinds). Each thread keeps
// the last short text read into each of a few slots, so that a repeated one shares that text's buffer instead of
// allocating its own: fewer allocations to read, less memory to hold. A text is kept only when it comes a second time
// in a row to its slot: one that never repeats (most titles) then costs no more than a text of its own, as keeping
// and sharing it would cost two atomic counts for nothing.
class RecentShortTexts
{
public:
    static constexpr size_t kMaxBytes = 24;

    // `utf8` lies in a parser's string buffer, which has room to spare past its last text: the words of a short
    // text are read whole (kMaxBytes from its start) and the bytes past its end masked away.
    static QString text(std::string_view utf8)
    {
        if (utf8.empty() || utf8.size() > kMaxBytes)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        thread_local RecentShortTexts recent;
        const Key key = keyOf(utf8);
        const quint64 hash = hashOf(key);
        Slot& slot = recent.m_slots[size_t(hash >> 54) & (kSlots - 1)];
        if (slot.kept == key)
            return slot.text;
        if (slot.seen == hash) {
            slot.kept = key;
            slot.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            return slot.text;
        }
        slot.seen = hash;
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

private:
    struct Key
    {
        quint64 words[3] = {0, 0, 0};
        quint64 size = 0;
        bool operator==(const Key&) const = default;
    };
    struct Slot
    {
        Key kept;
        // The hash of the text that came last and is not kept: enough to tell a second coming from a first.
        quint64 seen = 0;
        QString text;
    };
    static constexpr size_t kSlots = 1024;

    static Key keyOf(std::string_view utf8)
    {
        static_assert(kMaxBytes == 24);
        Key key;
        std::memcpy(key.words, utf8.data(), kMaxBytes);
        const size_t n = utf8.size();
        for (size_t i = 0; i < 3; ++i) {
            const size_t valid = n > 8 * i ? std::min<size_t>(n - 8 * i, 8) : 0;
            const quint64 mask = valid == 8 ? ~quint64(0) : (quint64(1) << (8 * valid)) - 1;
            key.words[i] = qFromLittleEndian(key.words[i]) & mask;
        }
        key.size = n;
        return key;
    }

    // Its top bits choose the slot.
    static quint64 hashOf(const Key& key)
    {
        quint64 h = key.words[0] * 0x9E3779B97F4A7C15ULL ^ key.words[1] * 0xC2B2AE3D27D4EB4FULL ^
                    key.words[2] * 0x165667B19E3779F9ULL ^ key.size;
        h ^= h >> 31;
        return h * 0xBF58476D1CE4E5B9ULL;
    }

    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

} // namespace

QString JsonValue::toString() const
{
    return RecentShortTexts::text(toStringView());
}

Instant JsonValue::toInstant() const
{
    const std::string_view s = toStringView();
    if (auto instant = JSONCoding::parseInstant(s))
        return *instant;
    throw DecodingError(DecodingError::Kind::DataCorrupted,
                        QStringLiteral("Invalid ISO-8601 date: ") + QString::fromUtf8(s.data(), qsizetype(s.size())));
}

JsonObject JsonValue::toObject() const
{
    const dom::element e = A::element(*this);
    dom::object o;
    if (e.get_object().get(o) != SUCCESS)
        mismatch("Dictionary", e);
    return A::wrap(o);
}

JsonArray JsonValue::toArray() const
{
    const dom::element e = A::element(*this);
    dom::array a;
    if (e.get_array().get(a) != SUCCESS)
        mismatch("Array", e);
    return A::wrap(a);
}

QByteArray JsonValue::toJsonText() const
{
    const std::string text = simdjson::minify(A::element(*this));
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Objects

std::optional<JsonValue> JsonObject::value(std::string_view key) const
{
    dom::element e;
    if (A::object(*this).at_key(key).get(e) != SUCCESS)
        return std::nullopt;
    return A::wrap(e);
}

std::optional<JsonValue> JsonObject::nonNull(std::string_view key) const
{
    auto v = value(key);
    if (v && v->isNull())
        return std::nullopt;
    return v;
}

template <class T, class F> static T readOr(const JsonObject& o, std::string_view key, T fallback, F get)
{
    auto v = o.nonNull(key);
    if (!v)
        return fallback;
    try {
        return get(*v);
    } catch (DecodingError& e) {
        e.prependPath(key);
        throw;
    }
}

QString JsonObject::string(std::string_view key, const QString& fallback) const
{
    return readOr<QString>(*this, key, fallback, [](const JsonValue& v) { return v.toString(); });
}

qint64 JsonObject::int64(std::string_view key, qint64 fallback) const
{
    return readOr<qint64>(*this, key, fallback, [](const JsonValue& v) { return v.toInt64(); });
}

double JsonObject::number(std::string_view key, double fallback) const
{
    return readOr<double>(*this, key, fallback, [](const JsonValue& v) { return v.toDouble(); });
}

bool JsonObject::boolean(std::string_view key, bool fallback) const
{
    return readOr<bool>(*this, key, fallback, [](const JsonValue& v) { return v.toBool(); });
}

std::optional<qint64> JsonObject::optionalInt64(std::string_view key) const
{
    return readOr<std::optional<qint64>>(*this, key, std::nullopt, [](const JsonValue& v) { return v.toInt64(); });
}

std::optional<QString> JsonObject::optionalString(std::string_view key) const
{
    return readOr<std::optional<QString>>(*this, key, std::nullopt, [](const JsonValue& v) { return v.toString(); });
}

std::optional<Instant> JsonObject::optionalInstant(std::string_view key) const
{
    return readOr<std::optional<Instant>>(*this, key, std::nullopt, [](const JsonValue& v) { return v.toInstant(); });
}

JsonValue JsonObject::required(std::string_view key) const
{
    auto v = value(key);
    if (!v)
        JsonFieldKeys::throwMissing(key);
    if (v->isNull())
        JsonFieldKeys::throwNull(key);
    return *v;
}

qint64 JsonObject::requiredInt64(std::string_view key) const
{
    return read<qint64>(key, required(key));
}
QString JsonObject::requiredString(std::string_view key) const
{
    return read<QString>(key, required(key));
}
Instant JsonObject::requiredInstant(std::string_view key) const
{
    return read<Instant>(key, required(key));
}

qsizetype JsonObject::size() const
{
    return qsizetype(A::object(*this).size());
}

qsizetype JsonArray::size() const
{
    return qsizetype(A::array(*this).size());
}

void JSONCodingDetail::forEachMember(const JsonObject& object, void (*visit)(std::string_view, const JsonValue&, void*),
                                     void* ctx)
{
    for (dom::key_value_pair member : A::object(object)) {
        const JsonValue v = A::wrap(member.value);
        visit(member.key, v, ctx);
    }
}

namespace {

// Where an element lies in its document: the parser's own handle, read through its bytes (see JsonCodingAccess).
struct TapePlace
{
    const dom::document* doc;
    size_t index;
};
static_assert(sizeof(TapePlace) == sizeof(dom::element) && sizeof(internal::tape_ref) == sizeof(dom::element));
static_assert(offsetof(internal::tape_ref, doc) == offsetof(TapePlace, doc) &&
              offsetof(internal::tape_ref, json_index) == offsetof(TapePlace, index));

TapePlace placeOf(dom::element e)
{
    TapePlace place;
    std::memcpy(static_cast<void*>(&place), static_cast<const void*>(&e), sizeof place);
    return place;
}

constexpr size_t kNoKey = ~size_t(0);

// The offset in the document's string buffer of an object's first key, or kNoKey for anything else.
size_t firstKeyOffset(TapePlace place)
{
    constexpr uint64_t valueMask = 0x00FF'FFFF'FFFF'FFFFULL;
    const uint64_t* tape = place.doc->tape.get();
    if (char(tape[place.index] >> 56) != '{' || char(tape[place.index + 1] >> 56) != '"')
        return kNoKey;
    return size_t(tape[place.index + 1] & valueMask);
}

// Reading a list of records after the parse walks the parser's tape and string buffer, tens of megabytes for a large
// reply, long out of the cache: much of the time went to waiting for each record's keys. While one record is read,
// the next one's keys and texts are fetched ahead: they lie in one stretch of the string buffer that ends where the
// record after it begins. (The tape is read in order, which the processor foresees by itself.)
class ReadAhead
{
public:
    // Fetches the stretch of `next`, an element followed by `afterNext` in the same array.
    void fetch(dom::element next, dom::element afterNext)
    {
        const TapePlace place = placeOf(next);
        const TapePlace after = placeOf(afterNext);
        const size_t start = m_nextIndex == place.index ? m_nextStart : firstKeyOffset(place);
        m_nextIndex = after.index;
        m_nextStart = firstKeyOffset(after);
        if (start == kNoKey || m_nextStart == kNoKey || m_nextStart <= start)
            return;
        constexpr size_t kLine = 64, kMostBytes = 16 * 1024;
        const size_t end = std::min(m_nextStart, start + kMostBytes);
        const uint8_t* strings = place.doc->string_buf.get();
        for (size_t at = start; at < end; at += kLine)
            __builtin_prefetch(strings + at, 0, 2);
    }

private:
    size_t m_nextIndex = kNoKey;
    size_t m_nextStart = kNoKey;
};

// Visits up to `count` elements from `it` on, numbered from `first`, fetching the next one's keys ahead.
template <class Visit>
void visitInOrder(dom::array::iterator it, dom::array::iterator end, qsizetype first, qsizetype count, Visit visit)
{
    ReadAhead ahead;
    for (qsizetype index = first; it != end && index - first < count; ++index) {
        const dom::element e = *it;
        ++it;
        if (it != end) {
            auto after = it;
            ++after;
            if (after != end)
                ahead.fetch(*it, *after);
        }
        visit(index, A::wrap(e));
    }
}

} // namespace

void JSONCodingDetail::forEachElement(const JsonArray& array, void (*visit)(qsizetype, const JsonValue&, void*),
                                      void* ctx)
{
    const dom::array elements = A::array(array);
    visitInOrder(elements.begin(), elements.end(), 0, std::numeric_limits<qsizetype>::max(),
                 [&](qsizetype index, const JsonValue& v) { visit(index, v, ctx); });
}

namespace {

// Arrays shorter than this on the tape are read in turn: a thread costs more to start than they take to read.
constexpr size_t kRunsFromTapeWords = size_t(1) << 15;
// About this much of the tape per run, so that a thread that lags (on a busy machine) leaves its share to the
// others rather than holding them all up.
constexpr size_t kTapeWordsPerRun = size_t(1) << 13;
constexpr qsizetype kMostRuns = 64;

// Set while a run is read: an array within the elements of a run is read in turn, on that run's thread.
thread_local bool t_readingRun = false;

unsigned threadsForRuns()
{
    return RunAlongside::threads();
}

} // namespace

qsizetype JSONCodingDetail::runsFor(const JsonArray& array)
{
    if (t_readingRun)
        return 1;
    const dom::array elements = A::array(array);
    TapePlace place;
    static_assert(sizeof place == sizeof elements);
    std::memcpy(static_cast<void*>(&place), static_cast<const void*>(&elements), sizeof place);
    // An array's first tape word holds the index just past its last.
    const size_t words = size_t(uint32_t(place.doc->tape[place.index])) - place.index;
    if (words < kRunsFromTapeWords || threadsForRuns() < 2)
        return 1;
    const qsizetype size = qsizetype(elements.size());
    return std::min({qsizetype(words / kTapeWordsPerRun), kMostRuns, size / 2});
}

void JSONCodingDetail::forEachElementInRuns(const JsonArray& array, qsizetype runs,
                                            void (*visit)(qsizetype run, qsizetype index, const JsonValue&, void*),
                                            void* ctx)
{
    const dom::array elements = A::array(array);
    const auto end = elements.end();
    const qsizetype size = qsizetype(elements.size());
    runs = std::clamp<qsizetype>(runs, 1, std::max<qsizetype>(size, 1));
    const qsizetype length = (size + runs - 1) / runs;
    // Where each run starts: one walk over the array's elements, which only steps from one to the next.
    std::vector<dom::array::iterator> starts;
    starts.reserve(size_t(runs));
    qsizetype index = 0;
    for (auto it = elements.begin(); it != end; ++it, ++index) {
        if (index % length == 0)
            starts.push_back(it);
    }
    runs = qsizetype(starts.size());

    std::atomic<qsizetype> nextRun{0};
    // Runs are taken in order, so once one failed, every later one can be left: its failure would not be reported.
    std::atomic<qsizetype> firstFailed{runs};
    std::vector<std::exception_ptr> failures(static_cast<size_t>(runs));
    const auto readRuns = [&] {
        t_readingRun = true;
        for (qsizetype run = nextRun++; run < runs && run < firstFailed.load(); run = nextRun++) {
            try {
                visitInOrder(starts[size_t(run)], end, run * length, length,
                             [&](qsizetype index, const JsonValue& v) { visit(run, index, v, ctx); });
            } catch (...) {
                failures[size_t(run)] = std::current_exception();
                qsizetype earliest = firstFailed.load();
                while (run < earliest && !firstFailed.compare_exchange_weak(earliest, run)) {
                }
            }
        }
        t_readingRun = false;
    };
    // A helper that cannot start leaves its runs to the others; this thread reads until none is left.
    RunAlongside::run(std::min<qsizetype>(threadsForRuns() - 1, runs - 1), readRuns);
    if (const qsizetype failed = firstFailed.load(); failed < runs)
        std::rethrow_exception(failures[size_t(failed)]);
}

// Field tables

JsonFieldKeys::JsonFieldKeys(std::vector<std::string_view> keys)
    : m_keys(std::move(keys))
{
    if (qsizetype(m_keys.size()) > maxFields)
        qFatal("A JSON field table holds more than %lld fields", static_cast<long long>(maxFields));
    m_quoted.reserve(m_keys.size());
    for (std::string_view key : m_keys) {
        JsonWriter writer;
        writer.key(key);
        const QByteArray quoted = writer.take();
        m_quoted.emplace_back(quoted.constData(), size_t(quoted.size()));
    }

    size_t size = 8;
    while (size < 2 * m_keys.size())
        size *= 2;
    m_mask = size - 1;
    m_shift = 64 - std::countr_zero(size);
    // Of a few multipliers, the one that leaves the fewest keys away from their first slot (mostly none).
    const auto place = [&](quint64 multiplier) {
        m_multiplier = multiplier;
        m_slots.assign(size, Slot{});
        m_emptyKey = -1;
        size_t displaced = 0;
        for (size_t field = 0; field < m_keys.size(); ++field) {
            const std::string_view key = m_keys[field];
            if (key.empty()) {
                if (m_emptyKey < 0)
                    m_emptyKey = qsizetype(field);
                continue;
            }
            // A key given twice is found as its first field.
            if (indexOf(key) >= 0)
                continue;
            const Words words = wordsOf(key);
            size_t slot = slotOf(words, key.size());
            for (; m_slots[slot].field >= 0; slot = (slot + 1) & m_mask)
                ++displaced;
            m_slots[slot] = Slot{key.data(), key.size(), words, qsizetype(field)};
        }
        return displaced;
    };
    quint64 best = 0x9E3779B97F4A7C15ULL;
    size_t fewest = place(best);
    quint64 candidate = best;
    for (int attempt = 0; attempt < 64 && fewest > 0; ++attempt) {
        candidate = (candidate ^ (candidate >> 29)) * 0xBF58476D1CE4E5B9ULL | 1;
        if (const size_t displaced = place(candidate); displaced < fewest) {
            fewest = displaced;
            best = candidate;
        }
    }
    if (m_multiplier != best)
        place(best);
}

quint64 JsonFieldKeys::collect(const JsonObject& object, JsonValue* values) const
{
    // Once every field has its value, the members left can only be unknown keys or later copies, which are skipped:
    // a record nested in a reply (a user, a label) is left before the keys the client does not read.
    const quint64 all = m_keys.size() == 64 ? ~quint64(0) : (quint64(1) << m_keys.size()) - 1;
    quint64 found = 0;
    for (dom::key_value_pair member : A::object(object)) {
        const qsizetype index = indexOf(member.key);
        if (index < 0)
            continue;
        const quint64 bit = quint64(1) << index;
        if (found & bit)
            continue;
        found |= bit;
        values[index] = A::wrap(member.value);
        if (found == all)
            break;
    }
    return found;
}

void JsonFieldKeys::throwMissing(std::string_view key)
{
    throw DecodingError(DecodingError::Kind::KeyNotFound,
                        QStringLiteral("No value associated with key \"%1\".").arg(keyText(key)), keyText(key));
}

void JsonFieldKeys::throwNull(std::string_view key)
{
    throw DecodingError(DecodingError::Kind::ValueNotFound,
                        QStringLiteral("Expected a value for key \"%1\" but found null instead.").arg(keyText(key)),
                        keyText(key));
}

void JsonCodec<QMap<QString, qint64>>::read(const JsonValue& value, QMap<QString, qint64>& out)
{
    QMap<QString, qint64> map;
    for (dom::key_value_pair member : A::object(value.toObject())) {
        const qint64 number = A::wrap(member.value).toInt64();
        const QString key = QString::fromUtf8(member.key.data(), qsizetype(member.key.size()));
        // A key written twice counts once, the first time, as a lookup in the document would find it.
        if (!map.contains(key))
            map.insert(key, number);
    }
    out = std::move(map);
}

void JsonCodec<QMap<QString, qint64>>::write(JsonWriter& writer, const QMap<QString, qint64>& map)
{
    writer.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray key = Utf8Text::utf8Of(it.key());
        writer.field(std::string_view(key.constData(), size_t(key.size())), it.value());
    }
    writer.endObject();
}

void JsonCodec<SmallIDList>::read(const JsonValue& value, SmallIDList& out)
{
    QVarLengthArray<qint64, 8> ids;
    value.toArray().forEach([&](qsizetype index, const JsonValue& element) {
        try {
            ids.append(element.toInt64());
        } catch (DecodingError& e) {
            e.prependIndex(index);
            throw;
        }
    });
    out = SmallIDList::of(ids.constData(), ids.size());
}

void JsonCodec<SmallIDList>::write(JsonWriter& writer, const SmallIDList& list)
{
    writer.beginArray();
    for (const qint64 id : list)
        writer.value(id);
    writer.endArray();
}

// Documents

namespace {

constexpr size_t kMaxDepth = 512;
static_assert(size_t(JSONCoding::parserReadsPastEnd) >= SIMDJSON_PADDING);

// Asks for large pages over the whole 2 MiB pages within [data, data + size), before the memory is first touched. A
// large document's parse and reading walk tens of megabytes of parser buffers, which small pages spread over
// thousands of address translations.
void adviseLargePages([[maybe_unused]] const void* data, [[maybe_unused]] size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t page = 2 * 1024 * 1024;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Memory new to the process is the dearest part of reading or writing a large document, so each thread keeps the
// room its large documents took: the parser's buffers and the writer's output buffer. The room is given back after a
// while without a large document: at the next smaller one, or (on a thread with an event loop) when that while has
// passed without any. The store's worker thread ends when it has long been idle, and its room with it. For small
// documents the parser takes room as they come, doubling, so that a thread that reads one short file holds little.
class KeptRoom
{
public:
    static constexpr size_t kSmallCapacity = 64 * 1024;
    static constexpr size_t kLeastCapacity = 1024;
    static constexpr std::chrono::seconds kKeepFor{30};

    static KeptRoom& current()
    {
        thread_local KeptRoom room;
        return room;
    }

    dom::parser parser;
    bool parserBusy = false;

    // A document of `size` bytes was read or written on this thread.
    void used(size_t size)
    {
        const auto now = std::chrono::steady_clock::now();
        if (size > kSmallCapacity) {
            m_lastLarge = now;
            m_holdsLarge = true;
            scheduleRelease();
        } else if (m_holdsLarge && now - m_lastLarge >= kKeepFor) {
            release();
        }
    }

    // The kept output buffer when it has room for `size` bytes and nobody still reads the document it held.
    QByteArray takeOutput(qsizetype size)
    {
        QByteArray buffer = std::exchange(m_output, QByteArray());
        if (buffer.isDetached() && buffer.capacity() >= size)
            return buffer;
        return {};
    }
    // A large document's output, shared with its owner: once the owner lets it go, the next document reuses it.
    void keepOutput(const QByteArray& output)
    {
        if (size_t(output.capacity()) > kSmallCapacity)
            m_output = output;
    }

    // The parser's room alone; the output buffer stays for the next write.
    void releaseParser()
    {
        if (!parserBusy)
            parser = dom::parser();
        m_input.reset();
        m_inputCapacity = 0;
    }

    void releaseOutput() { m_output = QByteArray(); }

    qsizetype keptOutput() const { return m_output.capacity(); }

    // `bytes` in the kept input buffer, with the room past its end that the parser reads; allocated (with some
    // headroom) only when a larger document comes, as is the parser's room for it. A copy into fresh memory for
    // each document would cost more than the parse.
    const char* paddedCopy(const QByteArray& bytes)
    {
        const size_t size = size_t(bytes.size());
        if (m_inputCapacity < size) {
            const size_t capacity = size + size / 8;
            m_input.reset();
            m_input.reset(new char[capacity + SIMDJSON_PADDING]);
            adviseLargePages(m_input.get(), capacity + SIMDJSON_PADDING);
            m_inputCapacity = capacity;
            makeRoom(capacity);
        }
        std::memcpy(m_input.get(), bytes.constData(), size);
        std::memset(m_input.get() + size, 0, SIMDJSON_PADDING);
        return m_input.get();
    }

    // The parser's room for a document of `size` bytes read where it is (see parserReadsPastEnd).
    void roomFor(size_t size)
    {
        if (parser.capacity() < size)
            makeRoom(size + size / 8);
    }

    // The parser's room for a small document of `size` bytes. Should it fail, the parse reports it.
    void smallRoomFor(size_t size)
    {
        if (parser.capacity() >= size && parser.doc.capacity() >= size)
            return;
        const size_t capacity = std::bit_ceil(std::max(size, kLeastCapacity));
        // Related tasks nest recursively: a hostile document must not exhaust the stack.
        if (parser.allocate(capacity, kMaxDepth) != SUCCESS)
            return;
        [[maybe_unused]] const error_code ignored = parser.doc.allocate(capacity);
    }

private:
    KeptRoom() = default;

    void makeRoom(size_t capacity)
    {
        if (parser.capacity() < capacity && parser.allocate(capacity, kMaxDepth) == SUCCESS) {
            // Their least sizes (the parser may take more): one tape word and four index bytes per input byte, and
            // five string bytes for every three.
            adviseLargePages(parser.doc.tape.get(), capacity * sizeof(uint64_t));
            adviseLargePages(parser.doc.string_buf.get(), capacity / 3 * 5);
            adviseLargePages(parser.implementation->structural_indexes.get(), capacity * sizeof(uint32_t));
        }
    }

    void release()
    {
        m_holdsLarge = false;
        m_output = QByteArray();
        releaseParser();
    }

    void scheduleRelease()
    {
        if (m_releaseScheduled || !QAbstractEventDispatcher::instance())
            return;
        m_releaseScheduled = true;
        QTimer::singleShot(kKeepFor, [] {
            KeptRoom& room = KeptRoom::current();
            room.m_releaseScheduled = false;
            if (!room.m_holdsLarge)
                return;
            if (std::chrono::steady_clock::now() - room.m_lastLarge >= kKeepFor)
                room.release();
            else
                room.scheduleRelease();
        });
    }

    std::chrono::steady_clock::time_point m_lastLarge;
    bool m_holdsLarge = false;
    bool m_releaseScheduled = false;
    QByteArray m_output;
    std::unique_ptr<char[]> m_input;
    size_t m_inputCapacity = 0;
};

// The text with every integer beyond the 64-bit ranges turned into a decimal ("1e20" written out in full gains
// ".0"), or an empty array when there is none. The parser fails a whole document for such an integer, while a
// server writes large doubles that way and a number field must read them.
QByteArray widenOversizedIntegers(const QByteArray& bytes)
{
    QByteArray out;
    qsizetype copied = 0;
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    bool inString = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9'))
            continue;
        qsizetype end = i + 1;
        bool integer = true;
        while (end < size) {
            const char d = data[end];
            if (d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-')
                integer = false;
            else if (d < '0' || d > '9')
                break;
            ++end;
        }
        if (integer) {
            bool outOfRange;
            if (c == '-') {
                int64_t n;
                outOfRange = std::from_chars(data + i, data + end, n).ec == std::errc::result_out_of_range;
            } else {
                uint64_t n;
                outOfRange = std::from_chars(data + i, data + end, n).ec == std::errc::result_out_of_range;
            }
            if (outOfRange) {
                out.append(data + copied, end - copied);
                out.append(".0");
                copied = end;
            }
        }
        i = end - 1;
    }
    if (copied == 0)
        return {};
    out.append(data + copied, size - copied);
    return out;
}

// `padded`: the bytes already copied with the room the parser reads past their end; otherwise the parser copies them.
void parseAndRead(dom::parser& parser, const QByteArray& bytes, const char* padded,
                  void (*reader)(const JsonValue&, void*), void* context)
{
    dom::element root;
    error_code error = padded ? parser.parse(padded, size_t(bytes.size()), false).get(root)
                              : parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root);
    if (error == NUMBER_ERROR) {
        const QByteArray widened = widenOversizedIntegers(bytes);
        if (!widened.isEmpty())
            error = parser.parse(widened.constData(), size_t(widened.size()), true).get(root);
    }
    if (error != SUCCESS) {
        throw DecodingError(
            DecodingError::Kind::DataCorrupted,
            QStringLiteral("The given data was not valid JSON. (%1)").arg(QString::fromUtf8(error_message(error))));
    }
    reader(A::wrap(root), context);
}

} // namespace

void JSONCoding::detail::withRoot(const QByteArray& bytes, void (*reader)(const JsonValue&, void*), void* context)
{
    // One parser per thread: a parser is not thread-safe and reuses its document.
    KeptRoom& shared = KeptRoom::current();
    if (shared.parserBusy) {
        dom::parser nested;
        if (nested.allocate(size_t(bytes.size()) + 64, kMaxDepth) != SUCCESS)
            throw DecodingError(DecodingError::Kind::DataCorrupted,
                                QStringLiteral("The given data was not valid JSON."));
        parseAndRead(nested, bytes, nullptr, reader, context);
        return;
    }
    shared.parserBusy = true;
    try {
        const bool large = size_t(bytes.size()) > KeptRoom::kSmallCapacity;
        const char* padded = nullptr;
        if (large && bytes.capacity() - bytes.size() >= JSONCoding::parserReadsPastEnd) {
            shared.roomFor(size_t(bytes.size()));
            padded = bytes.constData();
        } else if (large) {
            padded = shared.paddedCopy(bytes);
        } else {
            shared.smallRoomFor(size_t(bytes.size()));
        }
        parseAndRead(shared.parser, bytes, padded, reader, context);
    } catch (...) {
        shared.parserBusy = false;
        shared.used(size_t(bytes.size()));
        throw;
    }
    shared.parserBusy = false;
    shared.used(size_t(bytes.size()));
}

void JSONCoding::releaseReadingRoom()
{
    KeptRoom::current().releaseParser();
}

void JSONCoding::releaseWritingRoom()
{
    KeptRoom::current().releaseOutput();
}

JSONCoding::KeptRoomSize JSONCoding::keptRoom()
{
    const KeptRoom& room = KeptRoom::current();
    return {qsizetype(room.parser.capacity()), room.keptOutput()};
}

// Instants

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil
{
    qint64 year;
    unsigned month, day;
};

constexpr Civil civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(qint64 y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool digits(std::string_view s, size_t at, size_t count, unsigned& out)
{
    if (at + count > s.size())
        return false;
    unsigned v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + unsigned(s[i] - '0');
    }
    out = v;
    return true;
}

// Whether every byte of `word` that `mask` selects is an ASCII digit: its high half 3, and adding 6 keeps it so
// (0x3A to 0x3F carry over). A byte of 0xFA or more, whose addition carries, already fails the first test.
bool allDigits(quint64 word, quint64 mask)
{
    constexpr quint64 highs = 0xF0F0'F0F0'F0F0'F0F0ULL, threes = 0x3030'3030'3030'3030ULL,
                      sixes = 0x0606'0606'0606'0606ULL;
    return (word & mask & highs) == (threes & mask) && ((word + (sixes & mask)) & mask & highs) == (threes & mask);
}

} // namespace

std::optional<Instant> JSONCoding::parseInstant(std::string_view s)
{
    // yyyy-MM-ddTHH:mm:ss[.f{1,9}](Z|±HH:mm|±HHmm)
    if (s.size() < 20)
        return std::nullopt;
    // A reply holds a dozen dates per task: the fixed part is read eight bytes at a time, "yyyy-MM-" and "ddTHH:mm".
    const quint64 head = qFromLittleEndian<quint64>(s.data());
    const quint64 middle = qFromLittleEndian<quint64>(s.data() + 8);
    constexpr quint64 headDigits = 0x00FF'FF00'FFFF'FFFFULL, headMarks = 0x2D00'002D'0000'0000ULL;
    constexpr quint64 middleDigits = 0xFFFF'00FF'FF00'FFFFULL, middleMarks = 0x0000'3A00'0054'0000ULL;
    unsigned second;
    if (!allDigits(head, headDigits) || (head & ~headDigits) != headMarks || !allDigits(middle, middleDigits) ||
        (middle & ~middleDigits) != middleMarks || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    const auto at = [](quint64 word, int byte) { return unsigned(word >> (8 * byte) & 0xFF) - '0'; };
    const unsigned year = at(head, 0) * 1000 + at(head, 1) * 100 + at(head, 2) * 10 + at(head, 3);
    const unsigned month = at(head, 5) * 10 + at(head, 6);
    const unsigned day = at(middle, 0) * 10 + at(middle, 1);
    const unsigned hour = at(middle, 3) * 10 + at(middle, 4);
    const unsigned minute = at(middle, 6) * 10 + at(middle, 7);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    size_t pos = 19;
    qint64 millis = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            if (count < 3)
                millis = millis * 10 + (s[pos] - '0');
            ++count;
            ++pos;
        }
        if (count < 1 || count > 9)
            return std::nullopt;
        for (size_t i = count; i < 3; ++i)
            millis *= 10;
    }
    if (pos >= s.size())
        return std::nullopt;
    qint64 offsetSeconds = 0;
    if (s[pos] == 'Z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        const int sign = s[pos] == '-' ? -1 : 1;
        unsigned oh, om;
        if (!digits(s, pos + 1, 2, oh))
            return std::nullopt;
        pos += 3;
        if (pos < s.size() && s[pos] == ':')
            ++pos;
        if (!digits(s, pos, 2, om))
            return std::nullopt;
        pos += 2;
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = sign * qint64(oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    const qint64 days = daysFromCivil(year, month, day);
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    // An offset can carry a date just outside the years 1 to 9999, which the writer cannot write back: take the
    // nearest instant it can, so that one odd date neither fails a reply nor makes a saved file unreadable.
    constexpr qint64 first = -62135596800000; // 0001-01-01T00:00:00.000Z
    constexpr qint64 last = 253402300799999;  // 9999-12-31T23:59:59.999Z
    return instantFromMSecs(std::clamp(seconds * 1000 + millis, first, last));
}

namespace {

// The text of an instant in `out` (room for 48 characters); returns its length. Written digit by digit within the
// years 0 to 9999: the writer formats every date of a file.
int formatInstantInto(Instant instant, char* out)
{
    const qint64 ms = msecsOf(instant);
    qint64 days = ms / 86400000;
    qint64 rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const Civil c = civilFromDays(days);
    const int h = int(rest / 3600000), m = int(rest / 60000 % 60), s = int(rest / 1000 % 60), f = int(rest % 1000);
    if (c.year >= 0 && c.year <= 9999) {
        // yyyy-MM-ddTHH:mm:ss.fffZ
        std::memcpy(out, "0000-00-00T00:00:00.000Z", 24);
        const auto put = [&](int at, int value, int width) {
            for (int i = at + width - 1; i >= at; --i, value /= 10)
                out[i] = char('0' + value % 10);
        };
        put(0, int(c.year), 4);
        put(5, int(c.month), 2);
        put(8, int(c.day), 2);
        put(11, h, 2);
        put(14, m, 2);
        put(17, s, 2);
        put(20, f, 3);
        return 24;
    }
    return std::snprintf(out, 48, "%s%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", c.year < 0 ? "-" : "",
                         static_cast<long long>(c.year < 0 ? -c.year : c.year), c.month, c.day, h, m, s, f);
}

} // namespace

std::string JSONCoding::formatInstantUtf8(Instant instant)
{
    char buffer[48];
    return std::string(buffer, size_t(formatInstantInto(instant, buffer)));
}

QString JSONCoding::formatInstant(Instant instant)
{
    return QString::fromStdString(formatInstantUtf8(instant));
}

// Writer

JsonWriter::JsonWriter(qsizetype expectedSize)
{
    if (size_t(expectedSize) > KeptRoom::kSmallCapacity)
        m_buffer = KeptRoom::current().takeOutput(expectedSize);
    m_buffer.resize(std::max<qsizetype>({expectedSize, m_buffer.capacity(), 64}));
    m_data = m_buffer.data();
}

void JsonWriter::reserveMore(qsizetype extra)
{
    // Only the first m_size bytes are output; QByteArray::resize leaves the new room uninitialised.
    m_buffer.resize(std::max(m_buffer.size() * 2, m_size + extra));
    m_data = m_buffer.data();
}

void JsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_needsComma.empty()) {
        if (m_needsComma.back())
            put(',');
        m_needsComma.back() = 1;
    }
}

void JsonWriter::beginObject()
{
    separate();
    put('{');
    m_needsComma.push_back(0);
}

void JsonWriter::endObject()
{
    m_needsComma.pop_back();
    put('}');
}

void JsonWriter::beginArray()
{
    separate();
    put('[');
    m_needsComma.push_back(0);
}

void JsonWriter::endArray()
{
    m_needsComma.pop_back();
    put(']');
}

namespace {

inline bool needsEscape(char32_t c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Whether the four UTF-16 units in `units` (eight bytes read from a text) are all ASCII that needs no escape. A
// lane below n shows as its top bit after subtracting n; only a lane that is itself below n borrows from the next.
inline bool plainAscii4(quint64 units)
{
    constexpr quint64 ones = 0x0001'0001'0001'0001ULL, tops = 0x8000'8000'8000'8000ULL;
    if (units & 0xFF80'FF80'FF80'FF80ULL)
        return false;
    const auto anyBelow = [](quint64 x, quint64 n) { return ((x - n * ones) & ~x & tops) != 0; };
    return !anyBelow(units, 0x20) && !anyBelow(units ^ ('"' * ones), 1) && !anyBelow(units ^ ('\\' * ones), 1);
}

// The escape of an ASCII character for which needsEscape holds; returns its length.
int escapeOf(unsigned char c, char* out)
{
    static constexpr char hex[] = "0123456789abcdef";
    out[0] = '\\';
    switch (c) {
    case '"':
    case '\\':
        out[1] = char(c);
        return 2;
    case '\n':
        out[1] = 'n';
        return 2;
    case '\r':
        out[1] = 'r';
        return 2;
    case '\t':
        out[1] = 't';
        return 2;
    case '\b':
        out[1] = 'b';
        return 2;
    case '\f':
        out[1] = 'f';
        return 2;
    default:
        out[1] = 'u';
        out[2] = '0';
        out[3] = '0';
        out[4] = hex[c >> 4];
        out[5] = hex[c & 0xF];
        return 6;
    }
}

} // namespace

void JsonWriter::putEscaped(std::string_view utf8)
{
    put('"');
    const char* run = utf8.data();
    const char* const end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!needsEscape(c))
            continue;
        put(run, p - run);
        run = p + 1;
        char escape[6];
        put(escape, escapeOf(c, escape));
    }
    put(run, end - run);
    put('"');
}

void JsonWriter::putEscaped(QStringView text)
{
    // UTF-16 straight to escaped UTF-8, without a UTF-8 copy of the text first. A lone surrogate becomes
    // U+FFFD, as in a `Utf8Text`, so the output is always valid UTF-8.
    put('"');
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        // Room for a run of ASCII as long as the rest of the text.
        if (m_buffer.size() - m_size < end - p)
            reserveMore(end - p);
        char* out = m_data + m_size;
        const char16_t* const start = p;
        while (end - p >= 4) {
            quint64 units;
            std::memcpy(&units, p, sizeof units);
            if (!plainAscii4(units))
                break;
            out[0] = char(p[0]);
            out[1] = char(p[1]);
            out[2] = char(p[2]);
            out[3] = char(p[3]);
            p += 4;
            out += 4;
        }
        while (p != end && *p < 0x80 && !needsEscape(*p))
            *out++ = char(*p++);
        m_size += p - start;
        if (p == end)
            break;
        char32_t code = *p++;
        if (QChar::isHighSurrogate(code) && p != end && QChar::isLowSurrogate(*p))
            code = QChar::surrogateToUcs4(char16_t(code), *p++);
        else if (QChar::isSurrogate(code))
            code = 0xFFFD;
        char bytes[6];
        int count;
        if (code < 0x80) {
            count = escapeOf(static_cast<unsigned char>(code), bytes);
        } else if (code < 0x800) {
            bytes[0] = char(0xC0 | (code >> 6));
            bytes[1] = char(0x80 | (code & 0x3F));
            count = 2;
        } else if (code < 0x10000) {
            bytes[0] = char(0xE0 | (code >> 12));
            bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = char(0x80 | (code & 0x3F));
            count = 3;
        } else {
            bytes[0] = char(0xF0 | (code >> 18));
            bytes[1] = char(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = char(0x80 | (code & 0x3F));
            count = 4;
        }
        put(bytes, count);
    }
    put('"');
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    putEscaped(name);
    put(':');
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::quotedKey(std::string_view quoted)
{
    separate();
    put(quoted);
    m_afterKey = true;
    return *this;
}

void JsonWriter::null()
{
    separate();
    put("null");
}

void JsonWriter::value(bool b)
{
    separate();
    put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::value(qint64 n)
{
    separate();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    put(buffer, result.ptr - buffer);
}

void JsonWriter::value(double d)
{
    if (!std::isfinite(d))
        throw EncodingError(QStringLiteral("Unable to encode %1 directly in JSON.").arg(d));
    separate();
    char buffer[32];
    // Shortest text that reads back as the same double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    // A whole number beyond the 64-bit integer ranges written without an exponent would be an integer the parser
    // refuses: write it with one.
    constexpr double twoTo64 = 18446744073709551616.0, minusTwoTo63 = -9223372036854775808.0;
    if ((d >= twoTo64 || d < minusTwoTo63) && std::find(buffer, result.ptr, 'e') == result.ptr)
        result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    put(buffer, result.ptr - buffer);
}

void JsonWriter::value(const QString& text)
{
    separate();
    putEscaped(QStringView(text));
}

void JsonWriter::value(std::string_view utf8)
{
    separate();
    putEscaped(utf8);
}

void JsonWriter::value(const Utf8Text& text)
{
    const Utf8Text::Source* source = text.source();
    if (!source || text.isLoaded()) {
        value(text.view());
        return;
    }
    separate();
    // The stored form is copied here first: the source appends to a QByteArray, and texts are short.
    thread_local QByteArray stored;
    stored.resize(0);
    source->appendStored(text.place(), stored);
    put('"');
    put(stored.constData(), stored.size());
    put('"');
}

void DeferredTextCodec::write(JsonWriter& writer, const Utf8Text& text)
{
    writer.value(text);
}

// Deferred texts

namespace {
thread_local DeferredTextScope* currentTextScope = nullptr;
} // namespace

DeferredTextScope::DeferredTextScope(const DeferredTextPlaces* places, qsizetype index)
    : m_places(places)
    , m_outer(currentTextScope)
{
    if (places && index >= 0 && size_t(index) < places->stored.size())
        m_stored = places->stored[size_t(index)];
    currentTextScope = this;
}

DeferredTextScope::~DeferredTextScope()
{
    currentTextScope = m_outer;
}

Utf8Text DeferredTextScope::read(const JsonValue& value)
{
    const std::string_view text = value.toStringView();
    DeferredTextScope* scope = currentTextScope;
    // Once per element: a nested record's text of the same name is not the one the places name.
    if (scope && scope->m_stored.data() && !text.empty() && scope->m_stored.size() <= Utf8Text::maxLength &&
        scope->m_stored.data() - scope->m_places->origin <= Utf8Text::maxOffset &&
        JSONCoding::isEscapedForm(text, scope->m_stored)) {
        const Utf8Text::Place place{qint64(scope->m_stored.data() - scope->m_places->origin),
                                    quint32(scope->m_stored.size()), quint32(text.size()), Utf8Text::hashOf(text)};
        scope->m_stored = {};
        return Utf8Text::deferred(*scope->m_places->source, place);
    }
    return Utf8Text::fromUtf8(text);
}

bool JSONCoding::isEscapedForm(std::string_view text, std::string_view escaped)
{
    if (escaped.size() < text.size())
        return false;
    const char* e = escaped.data();
    const char* const end = e + escaped.size();
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!needsEscape(u)) {
            if (e == end || *e != c)
                return false;
            ++e;
            continue;
        }
        char escape[6];
        const int length = escapeOf(u, escape);
        if (end - e < length || std::memcmp(e, escape, size_t(length)) != 0)
            return false;
        e += length;
    }
    return e == end;
}

bool JSONCoding::unescapeWritten(std::string_view escaped, std::string& text)
{
    text.clear();
    text.reserve(escaped.size());
    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '\\') {
            if (needsEscape(static_cast<unsigned char>(c)))
                return false;
            text.push_back(c);
            continue;
        }
        if (++i == escaped.size())
            return false;
        char decoded = 0;
        switch (escaped[i]) {
        case '"':
        case '\\':
            decoded = escaped[i];
            break;
        case 'n':
            decoded = '\n';
            break;
        case 'r':
            decoded = '\r';
            break;
        case 't':
            decoded = '\t';
            break;
        case 'b':
            decoded = '\b';
            break;
        case 'f':
            decoded = '\f';
            break;
        case 'u': {
            if (escaped.size() - i < 5 || escaped[i + 1] != '0' || escaped[i + 2] != '0')
                return false;
            const int high = hexDigit(escaped[i + 3]);
            const int low = hexDigit(escaped[i + 4]);
            if (high < 0 || low < 0)
                return false;
            decoded = char(high * 16 + low);
            i += 4;
            break;
        }
        default:
            return false;
        }
        // Only what the writer escapes comes back from an escape.
        if (!needsEscape(static_cast<unsigned char>(decoded)))
            return false;
        text.push_back(decoded);
    }
    return true;
}

namespace {

// A walk over JSON text that only finds where things are: strings are skipped to their closing quote and keys
// compared as written. It stays inside the bytes it is given whatever they hold, and gives up on what is not JSON.
class TextLocator
{
public:
    explicit TextLocator(QByteArrayView document)
        : m_at(document.data())
        , m_end(document.data() + document.size())
    {}

    std::vector<std::vector<std::string_view>> locate(const std::vector<JSONCoding::TextsToLocate>& wanted)
    {
        std::vector<std::vector<std::string_view>> found(wanted.size());
        const bool ok = members([&](std::string_view key) {
            for (size_t i = 0; i < wanted.size(); ++i) {
                if (key == wanted[i].listKey && found[i].empty())
                    return elements([&] { return element(wanted[i], found[i]); });
            }
            return skipValue(0);
        });
        if (!ok) {
            for (std::vector<std::string_view>& texts : found)
                texts.clear();
        }
        return found;
    }

private:
    // One element of a list: its text noted in `found` (a null view when it has none).
    bool element(const JSONCoding::TextsToLocate& wanted, std::vector<std::string_view>& found)
    {
        std::string_view stored;
        const auto member = [&](std::string_view key) {
            if (key != wanted.textKey || stored.data() || !peek('"'))
                return skipValue(2);
            ++m_at;
            std::string_view text;
            if (!string(text))
                return false;
            // An empty text keeps no place: it is never deferred.
            stored = text.empty() ? std::string_view() : text;
            return true;
        };
        const bool read = wanted.recordKey.empty() ? members(member) : members([&](std::string_view key) {
            return key == wanted.recordKey ? members(member) : skipValue(1);
        });
        found.push_back(stored);
        return read;
    }

    void space()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool peek(char c)
    {
        space();
        return m_at < m_end && *m_at == c;
    }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++m_at;
        return true;
    }
    // After the opening quote: the text up to the closing one, which is passed.
    bool string(std::string_view& text)
    {
        const char* const start = m_at;
        while (m_at < m_end) {
            const auto* quote = static_cast<const char*>(std::memchr(m_at, '"', size_t(m_end - m_at)));
            if (!quote)
                return false;
            const char* escapes = quote;
            while (escapes > start && escapes[-1] == '\\')
                --escapes;
            m_at = quote + 1;
            if ((quote - escapes) % 2 == 0) {
                text = std::string_view(start, size_t(quote - start));
                return true;
            }
        }
        return false;
    }
    // Calls `item()` for each comma-separated item between `open` and `close`; each must pass its item.
    template <class Item> bool sequence(char open, char close, Item&& item)
    {
        if (!take(open))
            return false;
        if (take(close))
            return true;
        for (;;) {
            if (!item())
                return false;
            if (!take(','))
                return take(close);
        }
    }
    // Calls `member(key)` with the walk at each member's value, which it must pass.
    template <class Member> bool members(Member&& member)
    {
        return sequence('{', '}', [&] {
            std::string_view key;
            return take('"') && string(key) && take(':') && member(key);
        });
    }
    // Calls `element()` with the walk at each element, which it must pass.
    template <class Element> bool elements(Element&& element) { return sequence('[', ']', element); }
    bool skipValue(int depth)
    {
        // Deeper than any record of ours; a guard for the stack on text that is not.
        if (depth > 256)
            return false;
        space();
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"': {
            ++m_at;
            std::string_view text;
            return string(text);
        }
        case '{':
            return members([&](std::string_view) { return skipValue(depth + 1); });
        case '[':
            return elements([&] { return skipValue(depth + 1); });
        default: {
            const char* const start = m_at;
            while (m_at < m_end && *m_at != ',' && *m_at != '}' && *m_at != ']' && *m_at != ' ' && *m_at != '\n' &&
                   *m_at != '\r' && *m_at != '\t')
                ++m_at;
            return m_at != start;
        }
        }
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

std::vector<std::vector<std::string_view>> JSONCoding::locateTexts(QByteArrayView document,
                                                                   const std::vector<TextsToLocate>& wanted)
{
    return TextLocator(document).locate(wanted);
}

void JsonWriter::value(Instant instant)
{
    separate();
    char buffer[50];
    buffer[0] = '"';
    const int length = formatInstantInto(instant, buffer + 1);
    buffer[length + 1] = '"';
    put(buffer, length + 2);
}

void JsonWriter::rawValue(const QByteArray& json)
{
    separate();
    put(json.constData(), json.size());
}

QByteArray JsonWriter::take()
{
    m_buffer.truncate(m_size);
    if (size_t(m_size) > KeptRoom::kSmallCapacity) {
        KeptRoom& room = KeptRoom::current();
        room.keepOutput(m_buffer);
        room.used(size_t(m_size));
    }
    QByteArray out = std::move(m_buffer);
    m_buffer = QByteArray();
    m_data = nullptr;
    m_size = 0;
    return out;
}
